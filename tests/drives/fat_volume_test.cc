/*
 * Checks the FAT reader against volumes whose contents are known beforehand, taken from three
 * sources: images built byte by byte, a stored sample that is damaged at random, and volumes
 * written by mkfs.fat and mtools. Hand-built bytes go through ReadRoot and Show, so one string
 * comparison covers the label, the free space and the order of entries. Tool-made volumes are
 * opened as a FatVolume, walked directory by directory, and compared with what mdir prints and
 * with the bytes first written. A volume that cannot be used must give error 72 with a text naming
 * the cause. Every test builds its own images, so they can run in any order.
 */
#include "drives/fat_volume.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "tests/drives/fat_image_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::AllFree;
using testing::HaveImageTools;
using testing::k1440K;
using testing::k160K;
using testing::k16M;
using testing::k360K;
using testing::MdirSummary;
using testing::Quote;
using testing::Summary;
using testing::TestImage;
using testing::Tool;

// Packs a date as a directory entry stores it: years since 1980 from bit 9, the month from bit 5,
// the day from bit 0. 1991-3-4 gives 11 << 9 | 3 << 5 | 4 = 0x1664, and 2107 (year 127) is the
// last that seven bits hold. Nothing is range-checked, so a test can store month 15 or day 0.
constexpr uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are halved because five bits are left for them: 15:07:20 gives 15 << 11 | 7 << 5 | 10 =
// 0x78EA. Hour 31 and minute 63, the most their fields hold, are packed as they are.
constexpr uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

FatReadResult ReadRoot(const std::vector<uint8_t>& bytes, DirectoryListing& listing) {
  MemoryBytes reader(bytes);
  return ReadFatRoot(reader, listing);
}

// Puts the whole listing into one string, so a missing, extra or misplaced entry fails a single
// comparison. A missing label prints as "(none)", which tells it from an empty one, and brackets
// around name and extension make stray blanks visible.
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
  // Attribute 0x0F includes the label bit 0x08. Placed before the real label, this entry would be
  // taken for it by a reader that tested that bit alone.
  image.SetEntry(i++, "Ab", 0x0F);                             // part of a long name
  image.SetEntry(i++, "MY-DISK    ", 0x08);                    // the label
  image.SetEntry(i++, "README  TXT", 0x20, 1234, time, date);  // listed
  image.SetEntry(i++, "\xE5OST    TXT", 0x20, 10);             // deleted
  image.SetEntry(i++, "IO      SYS", 0x07, 22000);             // hidden, system, read-only
  image.SetEntry(i++, "HIDDEN     ", 0x02, 5);
  image.SetEntry(i++, "SYSTEM  DAT", 0x04, 5);
  // The stored size of 4096 must not come through: the expected line for SUB shows 0 after
  // "<DIR>". Its date and time are the latest the packed fields hold within the calendar.
  image.SetEntry(i++, "SUB        ", 0x10, 4096, DosTime(23, 59, 58), DosDate(2107, 12, 31));
  image.SetEntry(i++, "\005BC     X  ", 0x21, 7);              // really begins with 0xE5
  image.SetEntry(i++, "OTHER   LBL", 0x28);                    // a second label: ignored
  // The largest 32-bit size must print as 4294967295, which a signed size would turn negative.
  // Zero date and time fields come out as 1980-0-0 0:0, not as a missing date.
  image.SetEntry(i++, "A       B C", 0x00, 0xFFFFFFFF, 0, 0);  // inner blanks stay
  image.SetEntry(i++, "ODD     ", 0x01, 1, DosTime(31, 63, 0), DosDate(1980, 15, 0));
  // Twelve entries are in place, so `i` is 12: slot 12 begins with the 0 byte that ends a
  // directory, and slot 13 holds a well-formed entry that must stay unread.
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
  // Fills slots 0 to 63, so no first byte of 0 is left to stop the reader; the count of root
  // entries in the parameter block has to.
  for (uint32_t i = 0; i < k160K.root_entries; ++i) {
    full.SetEntry(i, "F" + std::to_string(i), 0);
  }
  // The first byte after the root belongs to the data area. Were it read as a 65th slot, it would
  // begin an entry named "X" and the count below would be 65.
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
    // FAT12 packs two entries into three bytes, so the bits land in different half-bytes. Cluster
    // 2 starts at FAT byte 3, and 0x001 sets the low half of that byte; cluster 3 starts at byte
    // 4, and the same value sets its high half. A reader that mixes up even and odd clusters sees
    // the marked one as free.
    image.SetFat(c.cluster, c.value);
    // The second FAT is not counted, nor are the unused entries past the last cluster.
    uint64_t second_fat = c.layout.FatOffset() + uint64_t{c.layout.sectors_per_fat} * 512;
    // FAT12 clusters 6 and 7, or FAT16 cluster 5, become used in the second copy alone. A count
    // that took in both copies would then miss the expected total.
    image.bytes[second_fat + 10] = 0xFF;
    DirectoryListing listing;
    FatReadResult result = ReadRoot(image.bytes, listing);
    ASSERT_EQ(result.error, 0) << result.problem;
    // Just one cluster is missing from the total, whatever its value: 0xFF7, the bad-cluster mark,
    // takes away as much space as a link or an end mark.
    EXPECT_EQ(listing.free_bytes, AllFree(c.layout) - c.layout.ClusterBytes());
  }
}

TEST(FatRoot, FindsTheEarlyFormatsWithoutParameterBlockByMediaByteAndSize) {
  struct Case {
    uint32_t kilobytes;
    FatLayout layout;
  };
  // The layouts are written out here rather than taken from the fixture's constants, as they are
  // the values the reader has to come up with by itself. The media byte tells these four apart,
  // and the size must agree with it.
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
    // The oversized block has to come first, since the second pass wipes the first 64 bytes and
    // with them the rest of the block. In the first pass 65535 root entries of 32 bytes ask for
    // 2097120 bytes, more than any of these diskettes holds, so the block must be given up and the
    // media byte used.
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
    // Byte 512 is the first byte of the FAT, right after the single reserved sector. The boot
    // sector's own block was wiped by the loop above, so this is the one media byte left to go by.
    other_media[512] = 0xF9;
    EXPECT_EQ(ReadRoot(other_media, listing).error, 72);
    std::vector<uint8_t> other_size = image.bytes;
    // One sector more than the format has: 163840 bytes become 164352, which matches none of the
    // four sizes although the media byte is still right.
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
  // Each spoiler breaks one rule, and `problem` is a part of the message that shows which check
  // refused it. For the FAT32 cluster count, a 16-bit sector count of 0 brings the 32-bit one into
  // use: 70000 sectors less 1 reserved, 2 * 512 for the FATs and 14 for the root leave 68961
  // clusters, too many for FAT16.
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
    // The size matters: 1.44 MB is none of the early formats, so a refused parameter block ends in
    // an error. On a 360 KB image the same 0xFFFF root entries are passed over and the volume is
    // read by its media byte.
    TestImage image(k1440K);
    image.SetEntry(0, "README  TXT", 0x20, 1);
    c.spoil(image);
    DirectoryListing listing;
    // A stale entry is put in beforehand, so that the last check shows a refusal clears the
    // caller's listing rather than leaving it untouched.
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
    // Reads are counted from 0, and the counter moves on even when a read fails. A single read
    // fails, so a reader that ignored the error would go on with good data and be caught by
    // returning 0.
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
    // These numbers must follow the reader. If it came to read fewer times, the last `fail_at`
    // would never be reached and the test would fail with error 0; if it read more often, the
    // added reads would go untested until the number is raised.
    int reads = source == &early ? 4 : 3;
    for (int fail_at = 0; fail_at < reads; ++fail_at) {
      // Both codes are tried because the source's own error has to come through unchanged; turning
      // each failure into 72 would pass with one of them and fail with 71.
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
  // ReadBytes gives an empty vector for a file it cannot open, so this stops the test before the
  // `%` operations below divide by a size of 0.
  ASSERT_GT(seed.size(), 4096u);
  // A fixed seed makes every run damage the same bytes, so a failing round number can be
  // reproduced. Adding or removing a call to `random` changes all the rounds after it.
  std::mt19937 random(20240521);
  int listed = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = seed;
    // Most of the reading happens in the first sectors: the boot sector, FAT and root.
    int changes = 1 + static_cast<int>(random() % 16);
    for (int k = 0; k < changes; ++k) {
      // About a quarter of the changes may land anywhere; the others stay in the first 4096 bytes.
      // Spread evenly, most would hit file contents, which listing the root does not read.
      size_t span = random() % 4 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 4096);
      bytes[random() % span] = static_cast<uint8_t>(random());
    }
    if (random() % 8 == 0) {
      // About one round in eight is also cut short, to anything from 0 bytes to one less than the
      // full size, so the parameter block may promise more than is there or be gone altogether.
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
    // Each listed entry takes 32 bytes of the image, so more entries than this would mean some
    // were read twice or from outside it. In the same way, free clusters cannot add up to more
    // than the image's size.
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

// A volume made by mkfs.fat and filled by mtools: a subdirectory two deep, files of no, one
// and several clusters, one of them in two pieces (a file deleted between two copies leaves
// a hole that the next, larger file fills first).
struct MadeVolume {
  MadeVolume(const TempDir& folder, const std::string& options, int kb)
      : image(folder.PathOf("volume.img")) {
    // Writes a file for mcopy to take, remembers its bytes under its name for the later
    // comparison, and returns its quoted path. All calls within one command string are done before
    // Tool runs it, so the files exist by then.
    auto file = [&](const std::string& name, size_t size, char fill) {
      std::vector<uint8_t> bytes(size);
      // The pattern repeats every 7 bytes, and 512 is 73 * 7 + 1, so each 512-byte cluster starts
      // one step further in the pattern than the one before. Swapping two neighbouring clusters
      // therefore changes the contents, which a repeat that divides 512 would hide.
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i % 7);
      testing::WriteBytes(folder.PathOf(name), bytes);
      contents[name] = bytes;
      return Quote(folder.PathOf(name));
    };
    std::string i = " -i " + Quote(image) + " ";
    Tool("mkfs.fat -C " + options + " -n TREE " + Quote(image) + " " + std::to_string(kb));
    // The order of the commands makes the hole. With 512-byte clusters HOLE.BIN takes two and
    // AFTER.BIN the next two; once HOLE.BIN is deleted, the ten clusters of SPLIT.BIN (5000 bytes)
    // do not fit in the two it left.
    Tool("mmd" + i + "::SUB && mmd" + i + "::SUB/DEEP && mcopy" + i + file("HOLE.BIN", 900, 'h') +
         " :: && mcopy" + i + file("AFTER.BIN", 700, 'a') + " :: && mdel" + i +
         "::HOLE.BIN && mcopy" + i + file("SPLIT.BIN", 5000, 's') + " ::SUB && mcopy" + i +
         file("EMPTY.TXT", 0, 'e') + " ::SUB/DEEP && mcopy" + i + file("ONE.TXT", 1, 'o') +
         " ::SUB/DEEP");
  }
  std::filesystem::path image;
  std::map<std::string, std::vector<uint8_t>> contents;
};

// Compares name and extension apart, as the entry holds them; directories, "." and ".." are found
// with the empty default. The result points into `entries`, so it is good only while that vector
// stays unchanged, and is null when nothing matches.
const FatDirEntry* Find(const std::vector<FatDirEntry>& entries, const std::string& name,
                        const std::string& extension = "") {
  for (const FatDirEntry& entry : entries) {
    if (entry.name == name && entry.extension == extension) return &entry;
  }
  return nullptr;
}

// A directory's entries listed as mdir lists them: every entry but the label, which, like
// the free bytes, is the volume's (the label entry of the root).
DirectoryListing ListingOf(const std::vector<FatDirEntry>& entries,
                           const std::vector<FatDirEntry>& root, FatVolume& volume) {
  DirectoryListing listing;
  for (const FatDirEntry& entry : root) {
    // The first label wins, as in the root listing, where a second one is ignored.
    if (entry.IsVolumeLabel() && !listing.volume_label) listing.volume_label = entry.LabelText();
  }
  for (const FatDirEntry& entry : entries) {
    if (!entry.IsVolumeLabel()) listing.entries.push_back(entry.Listed());
  }
  EXPECT_EQ(volume.FreeBytes(listing.free_bytes).error, 0);
  return listing;
}

TEST(FatVolume, ReadsEveryDirectoryAndFileAsMtoolsWroteThem) {
  if (!HaveImageTools()) {
    GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  }
  struct Case {
    const char* what;
    const char* options;
    int kb;
    int bits;
  };
  const Case cases[] = {
      {"FAT12 1.44M", "-F 12 -g 2/18 -s 1 -r 224 -M 0xF0", 1440, 12},
      {"FAT16 16M", "-F 16 -s 1", 16384, 16},
      {"FAT32 34M", "-F 32 -s 1", 34000, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, because `mkfs.fat -C` creates the image file and refuses one
    // that already exists.
    TempDir folder;
    MadeVolume made(folder, c.options, c.kb);
    std::vector<uint8_t> bytes = testing::ReadBytes(made.image);
    MemoryBytes reader(bytes);
    std::optional<FatVolume> volume;
    FatReadResult opened = FatVolume::Open(reader, volume);
    ASSERT_EQ(opened.error, 0) << opened.problem;
    EXPECT_EQ(volume->Layout().FatBits(), c.bits);

    std::vector<FatDirEntry> root, sub, deep;
    ASSERT_EQ(volume->ReadDirectory(FatVolume::kRoot, root).error, 0);
    const FatDirEntry* sub_entry = Find(root, "SUB");
    ASSERT_TRUE(sub_entry && sub_entry->IsDirectory());
    ASSERT_EQ(volume->ReadDirectory(sub_entry->first_cluster, sub).error, 0);
    const FatDirEntry* deep_entry = Find(sub, "DEEP");
    ASSERT_TRUE(deep_entry);
    ASSERT_EQ(volume->ReadDirectory(deep_entry->first_cluster, deep).error, 0);
    // ".." of a directory in the root leads back to the root.
    ASSERT_TRUE(Find(sub, "..") && Find(deep, ".."));
    // This must hold on FAT32 too, where the root is an ordinary cluster chain with a number of
    // its own: ".." still gives kRoot, which ReadDirectory accepts on all three kinds.
    EXPECT_EQ(Find(sub, "..")->first_cluster, FatVolume::kRoot);
    EXPECT_EQ(Find(deep, "..")->first_cluster, sub_entry->first_cluster);

    EXPECT_EQ(Summary(ListingOf(root, root, *volume)), MdirSummary(made.image));
    EXPECT_EQ(Summary(ListingOf(sub, root, *volume)), MdirSummary(made.image, "::SUB"));
    EXPECT_EQ(Summary(ListingOf(deep, root, *volume)), MdirSummary(made.image, "::SUB/DEEP"));

    const std::pair<const std::vector<FatDirEntry>*, std::string> files[] = {
        {&root, "AFTER.BIN"}, {&sub, "SPLIT.BIN"}, {&deep, "EMPTY.TXT"}, {&deep, "ONE.TXT"}};
    for (const auto& [directory, name] : files) {
      SCOPED_TRACE(name);
      size_t dot = name.find('.');
      const FatDirEntry* entry = Find(*directory, name.substr(0, dot), name.substr(dot + 1));
      ASSERT_TRUE(entry);
      std::vector<uint8_t> contents;
      FatReadResult read = volume->ReadFile(*entry, contents);
      ASSERT_EQ(read.error, 0) << read.problem;
      EXPECT_EQ(contents, made.contents[name]);
    }
    // The split file really is in two pieces, so that both runs were read.
    std::vector<uint32_t> chain;
    ASSERT_EQ(volume->ClusterChain(Find(sub, "SPLIT", "BIN")->first_cluster, 100, chain).error, 0);
    EXPECT_FALSE(std::is_sorted(chain.begin(), chain.end(),
                                [](uint32_t a, uint32_t b) { return b != a + 1; }));
  }
}

// FAT32 image helpers: where the FAT entry of a cluster lies, and the FS information sector.
struct Fat32Image {
  // The layout is read once, from the undamaged bytes, and does not follow later edits. The
  // spoilers depend on that: they find the FAT and the information sector through `layout`
  // whatever they have already overwritten.
  explicit Fat32Image(std::vector<uint8_t> image) : bytes(std::move(image)) {
    MemoryBytes reader(bytes);
    EXPECT_EQ(ReadFatLayout(reader, layout).error, 0);
  }
  // Writes the entry, low byte first, into every copy of the FAT, so the damage is there whichever
  // copy is read. All 32 bits are replaced, including the top four, which are not part of the
  // cluster number.
  void SetFat(uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
      uint64_t at = layout.FatOffset() +
                    uint64_t{copy} * layout.sectors_per_fat * layout.bytes_per_sector +
                    uint64_t{cluster} * 4;
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  uint64_t FsInfo() const { return uint64_t{layout.fsinfo_sector} * layout.bytes_per_sector; }
  std::vector<uint8_t> bytes;
  FatLayout layout;
};

TEST(FatVolume, RefusesDamagedChainsAndCountsTheFatWhenTheInformationSectorIsNotValid) {
  if (!HaveImageTools()) {
    GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  }
  TempDir folder;
  MadeVolume made(folder, "-F 32 -s 1", 34000);
  const Fat32Image sound(testing::ReadBytes(made.image));
  ASSERT_TRUE(sound.layout.fat32);
  ASSERT_NE(sound.layout.fsinfo_sector, 0u);
  DirectoryListing good;
  {
    MemoryBytes reader(sound.bytes);
    ASSERT_EQ(ReadFatRoot(reader, good).error, 0);
  }

  struct Case {
    const char* what;
    void (*spoil)(Fat32Image&);
    const char* problem;  // empty when the root still lists as before
  };
  // Clusters are numbered from 2, so the last is cluster_count + 1 and cluster_count + 2 is the
  // first one outside. The link 500 clusters on hits a free one, since the files and directories
  // made here fill fewer than twenty. In the information sector the free count is at bytes 488 to
  // 491, so 0x7F in byte 491 makes it over two thousand million.
  const Case cases[] = {
      {"a root chain on itself",
       [](Fat32Image& i) { i.SetFat(i.layout.root_cluster, i.layout.root_cluster); }, "loops"},
      {"a root chain into a free cluster",
       [](Fat32Image& i) { i.SetFat(i.layout.root_cluster, i.layout.root_cluster + 500); },
       "free cluster"},
      {"a root chain past the last cluster",
       [](Fat32Image& i) { i.SetFat(i.layout.root_cluster, i.layout.cluster_count + 2); },
       "outside the volume"},
      {"the root at cluster 1", [](Fat32Image& i) { i.bytes[44] = 1, i.bytes[45] = 0; },
       "root directory at cluster 1"},
      {"free count unknown",
       [](Fat32Image& i) { std::memset(&i.bytes[i.FsInfo() + 488], 0xFF, 4); }, ""},
      {"free count above the clusters", [](Fat32Image& i) { i.bytes[i.FsInfo() + 491] = 0x7F; },
       ""},
      {"no information signature", [](Fat32Image& i) { i.bytes[i.FsInfo()] = 0; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy, so the faults do not add up.
    Fat32Image image = sound;
    c.spoil(image);
    MemoryBytes reader(image.bytes);
    DirectoryListing listing;
    FatReadResult result = ReadFatRoot(reader, listing);
    // An empty `problem` marks damage to a mere hint: the free count can be worked out from the
    // FAT, so the listing must equal the one taken before, free bytes included.
    if (*c.problem) {
      EXPECT_EQ(result.error, 72);
      EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
    } else {
      ASSERT_EQ(result.error, 0) << result.problem;
      EXPECT_EQ(Summary(listing), Summary(good));
    }
  }

  // A file whose chain ends early gives what it has, and says so; one that loops gives nothing.
  Fat32Image image = sound;
  MemoryBytes reader(image.bytes);
  std::optional<FatVolume> volume;
  ASSERT_EQ(FatVolume::Open(reader, volume).error, 0);
  std::vector<FatDirEntry> root_entries, sub;
  ASSERT_EQ(volume->ReadDirectory(FatVolume::kRoot, root_entries).error, 0);
  ASSERT_EQ(volume->ReadDirectory(Find(root_entries, "SUB")->first_cluster, sub).error, 0);
  const FatDirEntry split = *Find(sub, "SPLIT", "BIN");
  // 0x0FFFFFFF marks the end of a chain, so the file now has one cluster, while its entry still
  // claims 5000 bytes, that is 10 clusters of 512.
  image.SetFat(split.first_cluster, 0x0FFFFFFF);
  // A new volume is opened after each change to the FAT, so the result cannot depend on anything
  // `volume` took in earlier. The reader itself can stay, as it looks at `image.bytes` in place.
  std::optional<FatVolume> cut;
  ASSERT_EQ(FatVolume::Open(reader, cut).error, 0);
  std::vector<uint8_t> contents;
  FatReadResult read = cut->ReadFile(split, contents);
  EXPECT_EQ(read.error, 72);
  EXPECT_NE(read.problem.find("ends after 1 of 10 clusters"), std::string::npos) << read.problem;
  // Error 72 comes together with data here: the 512 bytes of the one cluster reached are kept,
  // neither dropped nor padded to the size in the entry.
  EXPECT_EQ(contents, std::vector<uint8_t>(made.contents["SPLIT.BIN"].begin(),
                                           made.contents["SPLIT.BIN"].begin() + 512));
  // With the first cluster linked to itself, following links would never end, so the chain has to
  // be recognised as a loop for this call to return.
  image.SetFat(split.first_cluster, split.first_cluster);
  std::optional<FatVolume> looped;
  ASSERT_EQ(FatVolume::Open(reader, looped).error, 0);
  read = looped->ReadFile(split, contents);
  EXPECT_NE(read.problem.find("loops"), std::string::npos) << read.problem;
}
}  // namespace
}  // namespace dz
