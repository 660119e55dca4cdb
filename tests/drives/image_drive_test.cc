#include "drives/image_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/drives/fat_image_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::TestImage;

// The image tools (dosfstools, mtools) are run through the shell; mkfs.fat lives in sbin.
const char kToolEnvironment[] = "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 ";

bool HaveImageTools() {
  static const bool have =
      std::system((std::string(kToolEnvironment) +
                   "sh -c 'command -v mkfs.fat && command -v mcopy && command -v mdir' "
                   ">/dev/null 2>&1")
                      .c_str()) == 0;
  return have;
}

// Runs a tool; returns what it printed, and fails the test when it fails.
std::string Tool(const std::string& command) {
  int status = -1;
  const std::string output = testing::RunShell(kToolEnvironment + command + " 2>&1", &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// One line per listed entry, "NAME EXT SIZE-or-<DIR> YYYY-MM-DD HH:MM", then the label and
// the free bytes: the form both listings below are brought to.
std::string Summary(const DirectoryListing& listing) {
  std::ostringstream out;
  for (const DirectoryEntry& e : listing.entries) {
    out << e.name << " " << e.extension << " "
        << (e.is_directory ? "<DIR>" : std::to_string(e.size)) << " " << e.year << "-"
        << TwoDigits(e.month) << "-" << TwoDigits(e.day) << " " << TwoDigits(e.hour) << ":"
        << TwoDigits(e.minute) << "\n";
  }
  out << "label " << listing.volume_label.value_or("(none)") << "\nfree " << listing.free_bytes;
  return out.str();
}

// What mdir prints for the root of `image`, brought to the form of Summary:
//   " Volume in drive : is MY-DISK    " or " Volume in drive : has no label"
//   "README   TXT      1234 1991-03-04  15:07  long name, if any"
//   "SUB          <DIR>     2024-05-21  14:04 "
//   "                          1 455 616 bytes free"
std::string MdirSummary(const std::filesystem::path& image) {
  std::istringstream lines(Tool("mdir -i " + Quote(image) + " ::"));
  std::ostringstream out;
  std::string label = "(none)", free, line;
  bool in_entries = false;
  while (std::getline(lines, line)) {
    if (line.starts_with(" Volume in drive : is ")) {
      label = line.substr(22);
      label.erase(label.find_last_not_of(' ') + 1);
    } else if (line.starts_with("Directory for")) {
      in_entries = true;
    } else if (line.ends_with(" bytes free")) {
      for (char c : line) {
        if (c >= '0' && c <= '9') {
          free += c;
        }
      }
    } else if (in_entries && line.size() > 12 && line[0] != ' ') {
      auto field = [&](size_t at, size_t width) {
        std::string text = line.substr(at, width);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      };
      std::istringstream rest(line.substr(12));
      std::string size, date, time;
      rest >> size >> date >> time;
      out << field(0, 8) << " " << field(9, 3) << " " << size << " " << date << " " << time << "\n";
    }
  }
  out << "label " << label << "\nfree " << free;
  return out.str();
}

std::string ListingOf(const std::filesystem::path& image) {
  ImageDrive drive(image.string());
  DirectoryListing listing;
  int error = drive.ReadRoot(listing);
  EXPECT_EQ(error, 0);
  return Summary(listing);
}

// An image made by mkfs.fat with `options`, filled by mtools with a few files, a
// subdirectory and a label.
std::filesystem::path MadeImage(const TempDir& folder, const std::string& options, int kb) {
  std::filesystem::path image = folder.PathOf("disk.img");
  std::filesystem::path readme = folder.PathOf("readme.txt");
  std::filesystem::path data = folder.PathOf("data.bin");
  testing::WriteBytes(readme, std::vector<uint8_t>(17, 'r'));
  testing::WriteBytes(data, std::vector<uint8_t>(3000, 'd'));
  Tool("touch -d '1991-03-04 15:07:20' " + Quote(readme) + " && touch -d '2003-12-31 23:59:00' " +
       Quote(data));
  std::string i = " -i " + Quote(image) + " ";
  Tool("mkfs.fat -C " + options + " " + Quote(image) + " " + std::to_string(kb));
  Tool("mcopy -m" + i + Quote(readme) + " ::README.TXT && mcopy -m" + i + Quote(data) +
       " ::DATA.BIN && mmd" + i + "::SUB && mlabel" + i + "::VOLUME-1");
  return image;
}

TEST(ImageDrive, ListsEveryStandardDisketteAsMdirDoes) {
  if (!HaveImageTools()) {
    GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  }
  struct Case {
    const char* what;
    int kb;
    const char* options;
    bool early;  // a format DOS also knew without a parameter block
  };
  const Case cases[] = {
      {"160K", 160, "-F 12 -g 1/8 -s 1 -r 64 -M 0xFE", true},
      {"180K", 180, "-F 12 -g 1/9 -s 1 -r 64 -M 0xFC", true},
      {"320K", 320, "-F 12 -g 2/8 -s 2 -r 112 -M 0xFF", true},
      {"360K", 360, "-F 12 -g 2/9 -s 2 -r 112 -M 0xFD", true},
      {"720K", 720, "-F 12 -g 2/9 -s 2 -r 112 -M 0xF9", false},
      {"1.2M", 1200, "-F 12 -g 2/15 -s 1 -r 224 -M 0xF9", false},
      {"1.44M", 1440, "-F 12 -g 2/18 -s 1 -r 224 -M 0xF0", false},
      {"2.88M", 2880, "-F 12 -g 2/36 -s 2 -r 240 -M 0xF0", false},
      {"FAT16 16 MB", 16384, "-F 16", false},
      {"FAT16 32 MB, a 32-bit sector count", 32768, "-F 16", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    std::filesystem::path image = MadeImage(folder, c.options, c.kb);
    std::string listed = ListingOf(image);
    EXPECT_EQ(listed, MdirSummary(image));
    EXPECT_NE(listed.find("README TXT 17 1991-03-04 15:07\n"), std::string::npos) << listed;
    if (!c.early) {
      continue;
    }
    // Without its parameter block the volume is known by its size and media byte.
    std::vector<uint8_t> bytes = testing::ReadBytes(image);
    std::fill(bytes.begin() + 11, bytes.begin() + 62, 0);
    testing::WriteBytes(image, bytes);
    EXPECT_EQ(ListingOf(image), listed);
  }
}

TEST(ImageDrive, LeavesOutWhatDirLeftOut) {
  if (!HaveImageTools()) {
    GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  }
  TempDir folder;
  std::filesystem::path image = MadeImage(folder, "-F 12 -g 2/18 -s 1 -r 224 -M 0xF0", 1440);
  std::filesystem::path file = folder.PathOf("file");
  testing::WriteBytes(file, std::vector<uint8_t>(5, 'x'));
  std::string i = " -i " + Quote(image) + " ";
  for (const char* name : {"HIDDEN.TXT", "SYSTEM.TXT", "GONE.TXT", "a long name.txt"}) {
    Tool("mcopy" + i + Quote(file) + " '::" + name + "'");
  }
  Tool("mattrib" + i + "+h ::HIDDEN.TXT && mattrib" + i + "+s ::SYSTEM.TXT && mdel" + i +
       "::GONE.TXT && mcopy" + i + Quote(file) + " ::SUB/INNER.TXT && mlabel" + i + "::MY-DISK");

  ImageDrive drive(image.string());
  DirectoryListing listing;
  ASSERT_EQ(drive.ReadRoot(listing), 0);
  std::string names;
  for (const DirectoryEntry& e : listing.entries) {
    names += "[" + e.name + "." + e.extension + "]";
  }
  EXPECT_EQ(names, "[README.TXT][DATA.BIN][SUB.][ALONGN~1.TXT]");
  EXPECT_EQ(listing.volume_label, "MY-DISK");
  EXPECT_EQ(Summary(listing), MdirSummary(image));
}

TEST(ImageDrive, AnswersNotReadyOrMediaFailure) {
  TempDir folder;
  TestImage sound(testing::k360K);
  std::vector<uint8_t> truncated = sound.bytes;
  truncated.resize(300 * 1024);
  testing::WriteBytes(folder.PathOf("truncated.img"), truncated);
  testing::WriteBytes(folder.PathOf("empty.img"), {});
  testing::WriteBytes(folder.PathOf("text.img"), std::vector<uint8_t>(2048, 'a'));
  std::filesystem::create_directory(folder.PathOf("folder.img"));
  ASSERT_EQ(mkfifo(folder.PathOf("pipe.img").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"missing.img", 71}, {"gone/missing.img", 71}, {"truncated.img", 72}, {"empty.img", 72},
      {"text.img", 72},    {"folder.img", 72},       {"pipe.img", 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDrive drive(folder.PathOf(c.name));
    DirectoryListing listing;
    listing.entries.resize(1);
    EXPECT_EQ(drive.ReadRoot(listing), c.error);
    EXPECT_TRUE(listing.entries.empty());
  }
}

TEST(ImageDrive, SeesAnImageChangedBetweenListings) {
  TempDir folder;
  std::string path = folder.PathOf("disk.IMA");
  ImageDrive drive(path);
  DirectoryListing listing;
  EXPECT_EQ(drive.ReadRoot(listing), 71);
  for (const char* label : {"FIRST", "SECOND"}) {
    TestImage image(testing::k160K);
    image.SetEntry(0, label, 0x08);
    testing::WriteBytes(path, image.bytes);
    ASSERT_EQ(drive.ReadRoot(listing), 0);
    EXPECT_EQ(listing.volume_label, label);
  }
  EXPECT_EQ(drive.Describe(), path);
}

TEST(ImageDrive, CapsFreeBytesAtWhatTheListingHolds) {
  // 65000 clusters of 32 KB: a FAT16 volume of 2 GB, stored sparse.
  const FatLayout big{512, 64, 1, 2, 512, 256, 545 + 65000 * 64, 0xF8};
  TempDir folder;
  std::filesystem::path path = folder.PathOf("big.img");
  testing::WriteBytes(path, TestImage(big, true).bytes);
  std::filesystem::resize_file(path, uint64_t{big.total_sectors} * 512);
  ImageDrive drive(path.string());
  DirectoryListing listing;
  ASSERT_EQ(drive.ReadRoot(listing), 0);
  EXPECT_EQ(listing.free_bytes, 999999999u);
}

TEST(ImageSource, TellsImagesFromDirectories) {
  TempDir folder;
  std::filesystem::create_directory(folder.PathOf("mounted.img"));
  testing::WriteBytes(folder.PathOf("raw.bin"), {});
  struct Case {
    std::string source;
    bool extension;
    bool image;
  };
  const std::string f = folder.Path();
  const Case cases[] = {
      {f + "/a.img", true, true},
      {f + "/A.IMA", true, true},
      {f + "/b.DsK", true, true},
      {f + "/c.vfd", true, true},
      {f + "/d.Flp", true, true},
      {f + "/mounted.img", true, false},
      {f + "/raw.bin", false, true},
      {f, false, false},
      {f + "/floppy", false, false},
      {f + "/a.img.txt", false, false},
      {f + "/a.imgx", false, false},
      {f + "/x.img/file", false, false},
      {"/dev/dz-no-such-drive", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(HasImageExtension(c.source), c.extension);
    EXPECT_EQ(IsImageSource(c.source), c.image);
  }
}

}  // namespace
}  // namespace dz
