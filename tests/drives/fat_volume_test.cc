#include "drives/fat_volume.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/drives/fat_image_fixture.h"

namespace dz {
namespace {

using testing::AllFree;
using testing::k1440K;
using testing::k160K;
using testing::k16M;
using testing::k360K;
using testing::TestImage;

constexpr uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

FatReadResult ReadRoot(const std::vector<uint8_t>& bytes, DirectoryListing& listing) {
  MemoryBytes reader(bytes);
  return ReadFatRoot(reader, listing);
}

std::string Show(const DirectoryListing& listing) {
  std::ostringstream out;
  out << "label=" << listing.volume_label.value_or("(none)") << " free=" << listing.free_bytes;
  for (const DirectoryEntry& e : listing.entries) {
    out << "\n[" << e.name << "][" << e.extension << "] " << (e.is_directory ? "<DIR>" : "")
        << e.size << " " << e.year << "-" << e.month << "-" << e.day << " " << e.hour << ":"
        << e.minute;
  }
  return out.str();
}

TEST(FatRoot, ListsWhatDosListed) {
  TestImage image(k1440K);
  uint16_t date = DosDate(1991, 3, 4), time = DosTime(15, 7, 20);
  int i = 0;
  image.SetEntry(i++, "Ab", 0x0F);                             // part of a long name
  image.SetEntry(i++, "MY-DISK    ", 0x08);                    // the label
  image.SetEntry(i++, "README  TXT", 0x20, 1234, time, date);  // listed
  image.SetEntry(i++, "\xE5OST    TXT", 0x20, 10);             // deleted
  image.SetEntry(i++, "IO      SYS", 0x07, 22000);             // hidden, system, read-only
  image.SetEntry(i++, "HIDDEN     ", 0x02, 5);
  image.SetEntry(i++, "SYSTEM  DAT", 0x04, 5);
  image.SetEntry(i++, "SUB        ", 0x10, 4096, DosTime(23, 59, 58), DosDate(2107, 12, 31));
  image.SetEntry(i++, "\005BC     X  ", 0x21, 7);              // really begins with 0xE5
  image.SetEntry(i++, "OTHER   LBL", 0x28);                    // a second label: ignored
  image.SetEntry(i++, "A       B C", 0x00, 0xFFFFFFFF, 0, 0);  // inner blanks stay
  image.SetEntry(i++, "ODD     ", 0x01, 1, DosTime(31, 63, 0), DosDate(1980, 15, 0));
  image.bytes[image.layout.RootOffset() + 32 * i] = 0;  // the end of the listing
  image.SetEntry(i + 1, "AFTER   END", 0x20, 1);

  DirectoryListing listing;
  FatReadResult result = ReadRoot(image.bytes, listing);
  ASSERT_EQ(result.error, 0) << result.problem;
  EXPECT_EQ(Show(listing), "label=MY-DISK free=" + std::to_string(AllFree(k1440K)) +
                               "\n[README][TXT] 1234 1991-3-4 15:7"
                               "\n[SUB][] <DIR>0 2107-12-31 23:59"
                               "\n[\345BC][X] 7 1980-0-0 0:0"
                               "\n[A][B C] 4294967295 1980-0-0 0:0"
                               "\n[ODD][] 1 1980-15-0 31:63");
}

TEST(FatRoot, ListsNothingOnAnEmptyRootAndFillsEveryEntryOfAFullOne) {
  TestImage empty(k160K);
  DirectoryListing listing;
  ASSERT_EQ(ReadRoot(empty.bytes, listing).error, 0);
  EXPECT_FALSE(listing.volume_label);
  EXPECT_TRUE(listing.entries.empty());

  // No end marker: the root ends with its last slot, and nothing past it is read as an entry.
  TestImage full(k160K);
  for (uint32_t i = 0; i < k160K.root_entries; ++i) {
    full.SetEntry(i, "F" + std::to_string(i), 0);
  }
  full.bytes[k160K.RootOffset() + k160K.RootBytes()] = 'X';
  ASSERT_EQ(ReadRoot(full.bytes, listing).error, 0);
  ASSERT_EQ(listing.entries.size(), k160K.root_entries);
  EXPECT_EQ(listing.entries.back().name, "F63");
}

TEST(FatRoot, CountsFreeClustersOfTheFirstFat) {
  struct Case {
    const char* what;
    FatLayout layout;
    uint32_t cluster;
    uint16_t value;
  };
  // Each case uses one cluster; a value whose only bits lie in one half-byte shows a FAT12
  // entry read from the wrong nibbles.
  const Case cases[] = {
      {"FAT12 even cluster, low bits", k1440K, 2, 0x001},
      {"FAT12 even cluster, high bits", k1440K, 4, 0x800},
      {"FAT12 odd cluster, low bits", k1440K, 3, 0x001},
      {"FAT12 odd cluster, high bits", k1440K, 5, 0x800},
      {"FAT12 last cluster", k1440K, 2848, 0xFFF},
      {"FAT12 two sectors a cluster", k360K, 355, 0xFF7},
      {"FAT16 first cluster", k16M, 2, 0x0100},
      {"FAT16 last cluster", k16M, 8168, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage image(c.layout);
    image.SetFat(c.cluster, c.value);
    // The second FAT is not counted, nor are the unused entries past the last cluster.
    uint64_t second_fat = c.layout.FatOffset() + uint64_t{c.layout.sectors_per_fat} * 512;
    image.bytes[second_fat + 10] = 0xFF;
    DirectoryListing listing;
    FatReadResult result = ReadRoot(image.bytes, listing);
    ASSERT_EQ(result.error, 0) << result.problem;
    EXPECT_EQ(listing.free_bytes, AllFree(c.layout) - c.layout.ClusterBytes());
  }
}

TEST(FatRoot, FindsTheEarlyFormatsWithoutParameterBlockByMediaByteAndSize) {
  struct Case {
    uint32_t kilobytes;
    FatLayout layout;
  };
  const Case cases[] = {
      {160, {512, 1, 1, 2, 64, 1, 320, 0xFE}},
      {180, {512, 1, 1, 2, 64, 2, 360, 0xFC}},
      {320, {512, 2, 1, 2, 112, 1, 640, 0xFF}},
      {360, {512, 2, 1, 2, 112, 2, 720, 0xFD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kilobytes) + " KB");
    TestImage image(c.layout);
    image.SetEntry(0, "COMMAND COM", 0x20, 4959);
    ASSERT_EQ(image.bytes.size(), c.kilobytes * 1024);
    // Where a later DOS put the parameter block: nothing, or bytes that read as a block too
    // large for the diskette.
    DirectoryListing listing;
    for (bool oversized : {true, false}) {
      if (oversized) {
        image.Put16(17, 0xFFFF);
      } else {
        std::fill(image.bytes.begin(), image.bytes.begin() + 64, 0);
      }
      FatReadResult result = ReadRoot(image.bytes, listing);
      ASSERT_EQ(result.error, 0) << result.problem;
      EXPECT_EQ(Show(listing), "label=(none) free=" + std::to_string(AllFree(c.layout)) +
                                   "\n[COMMAND][COM] 4959 1980-0-0 0:0");
    }

    // Another media byte, or another size, is no volume.
    std::vector<uint8_t> other_media = image.bytes;
    other_media[512] = 0xF9;
    EXPECT_EQ(ReadRoot(other_media, listing).error, 72);
    std::vector<uint8_t> other_size = image.bytes;
    other_size.resize(other_size.size() + 512);
    EXPECT_EQ(ReadRoot(other_size, listing).error, 72);
  }
}

TEST(FatRoot, RefusesWhatIsNoSoundVolume) {
  struct Case {
    const char* what;
    void (*spoil)(TestImage&);
    const char* problem;
  };
  const Case cases[] = {
      {"bytes per sector 0", [](TestImage& i) { i.Put16(11, 0); }, "bytes per sector 0"},
      {"bytes per sector 513", [](TestImage& i) { i.Put16(11, 513); }, "bytes per sector"},
      {"bytes per sector 8192", [](TestImage& i) { i.Put16(11, 8192); }, "bytes per sector"},
      {"no sectors per cluster", [](TestImage& i) { i.bytes[13] = 0; }, "sectors per cluster"},
      {"3 sectors per cluster", [](TestImage& i) { i.bytes[13] = 3; }, "sectors per cluster"},
      {"no reserved sector", [](TestImage& i) { i.Put16(14, 0); }, "reserved"},
      {"no FAT", [](TestImage& i) { i.bytes[16] = 0; }, "no FAT"},
      {"no root entries", [](TestImage& i) { i.Put16(17, 0); }, "root"},
      {"no sectors", [](TestImage& i) { i.Put16(19, 0); }, "no sectors"},
      {"media byte 0x12", [](TestImage& i) { i.bytes[21] = 0x12; }, "media"},
      {"no sectors per FAT", [](TestImage& i) { i.Put16(22, 0); }, "per FAT"},
      {"root past the volume", [](TestImage& i) { i.Put16(17, 0xFFFF); }, "fill all"},
      {"FATs past the volume", [](TestImage& i) { i.Put16(22, 2000); }, "fill all"},
      {"FAT too small", [](TestImage& i) { i.Put16(22, 1); }, "a FAT of 1 sectors"},
      {"FAT32 cluster count",
       [](TestImage& i) { i.Put16(19, 0), i.Put32(32, 70000), i.Put16(22, 0x200); },
       "68961 clusters"},
      {"volume larger than the image", [](TestImage& i) { i.bytes.resize(1400 * 1024); },
       "truncated"},
      {"shorter than a sector", [](TestImage& i) { i.bytes.resize(511); }, "511 bytes"},
      {"empty", [](TestImage& i) { i.bytes.clear(); }, "0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage image(k1440K);
    image.SetEntry(0, "README  TXT", 0x20, 1);
    c.spoil(image);
    DirectoryListing listing;
    listing.entries.resize(1);
    FatReadResult result = ReadRoot(image.bytes, listing);
    EXPECT_EQ(result.error, 72);
    EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
    EXPECT_TRUE(listing.entries.empty());
  }
}

// A reader whose `fail_at`-th read fails with `error`.
class FailingBytes : public MemoryBytes {
 public:
  FailingBytes(std::span<const uint8_t> bytes, int fail_at, int error)
      : MemoryBytes(bytes), fail_at_(fail_at), error_(error) {}
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override {
    if (reads_++ == fail_at_) {
      problem = "gone";
      return error_;
    }
    return MemoryBytes::Read(offset, out, problem);
  }

 private:
  int fail_at_ = 0;
  int error_ = 0;
  int reads_ = 0;
};

TEST(FatRoot, PassesOnTheFailureOfAnyRead) {
  TestImage image(k1440K);
  image.SetEntry(0, "README  TXT", 0x20, 1);
  TestImage early(k360K);
  std::fill(early.bytes.begin(), early.bytes.begin() + 64, 0);
  // The boot sector, the FAT and the root; the early formats also read the media byte.
  for (const TestImage* source : {&image, &early}) {
    int reads = source == &early ? 4 : 3;
    for (int fail_at = 0; fail_at < reads; ++fail_at) {
      for (int error : {71, 72}) {
        SCOPED_TRACE("read " + std::to_string(fail_at) + " fails with " + std::to_string(error));
        FailingBytes bytes(source->bytes, fail_at, error);
        DirectoryListing listing;
        FatReadResult result = ReadFatRoot(bytes, listing);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.problem, "gone");
        EXPECT_TRUE(listing.entries.empty());
      }
    }
  }
}

// Random damage to a real image (made by mkfs.fat and filled by mtools): whatever the bytes,
// the reader ends, reads only inside the image (the sanitizers watch), and what it lists
// stays within what such an image can hold.
TEST(FatRoot, SurvivesDamagedImages) {
  std::vector<uint8_t> seed = testing::ReadBytes(std::string(DIZORUZ_SOURCE_DIR) +
                                                 "/tests/fuzz/corpus/fat_volume/files.img");
  ASSERT_GT(seed.size(), 4096u);
  std::mt19937 random(20240521);
  int listed = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = seed;
    // Most of the reading happens in the first sectors: the boot sector, FAT and root.
    int changes = 1 + static_cast<int>(random() % 16);
    for (int k = 0; k < changes; ++k) {
      size_t span = random() % 4 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 4096);
      bytes[random() % span] = static_cast<uint8_t>(random());
    }
    if (random() % 8 == 0) {
      bytes.resize(random() % bytes.size());
    }
    DirectoryListing listing;
    FatReadResult result = ReadRoot(bytes, listing);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(result.error == 0 || result.error == 72) << result.error;
    if (result.error != 0) {
      EXPECT_FALSE(result.problem.empty());
      continue;
    }
    ++listed;
    EXPECT_LE(listing.entries.size() * 32, bytes.size());
    EXPECT_LE(listing.free_bytes, bytes.size());
    EXPECT_LE(listing.volume_label.value_or("").size(), 11u);
    for (const DirectoryEntry& entry : listing.entries) {
      EXPECT_LE(entry.name.size(), 8u);
      EXPECT_LE(entry.extension.size(), 3u);
    }
  }
  // Damage that misses the parameter block leaves a readable volume.
  EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace dz
