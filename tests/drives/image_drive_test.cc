/*
 * Reads FAT images through ImageDrive and compares the root listing with what mdir shows, or with
 * fixed names, labels and error codes. The images are made by mkfs.fat and mtools, in tests that
 * are skipped where those are missing, or built in memory by TestImage. The last test opens no
 * volume: it checks how a path is judged to be an image or not.
 */
#include "drives/image_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/drives/fat_image_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::HaveImageTools;
using testing::MdirSummary;
using testing::Quote;
using testing::Summary;
using testing::TestImage;
using testing::Tool;

// Uses EXPECT_EQ because ASSERT_EQ can't be used in a function that returns a value; after a
// failed read the caller still gets a summary to compare.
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
  // Fixed times make the listing predictable: mcopy -m below keeps them, and 15:07:20 is listed as
  // 15:07.
  Tool("touch -d '1991-03-04 15:07:20' " + Quote(readme) + " && touch -d '2003-12-31 23:59:00' " +
       Quote(data));
  std::string i = " -i " + Quote(image) + " ";
  // With -C mkfs.fat creates the image itself and will not overwrite one, so each call needs a
  // fresh folder.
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
  // In the options -g is heads/sectors per track, -s sectors per cluster, -r root entries, -M the
  // media byte and -f the number of FATs. For 360K, 2/9 makes 18 sectors a cylinder, and 720
  // sectors make 40 cylinders. The FAT32 cases matter because their root directory is a cluster
  // chain, not a fixed area.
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
      {"FAT32 34 MB stick, 512-byte clusters", 34000, "-F 32 -s 1", false},
      {"FAT32 68 MB stick, 1 KB clusters, one FAT", 68000, "-F 32 -s 2 -f 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    std::filesystem::path image = MadeImage(folder, c.options, c.kb);
    std::string listed = ListingOf(image);
    EXPECT_EQ(listed, MdirSummary(image));
    // Guards against both summaries being wrong in the same way, such as both empty.
    EXPECT_NE(listed.find("README TXT 17 1991-03-04 15:07\n"), std::string::npos) << listed;
    if (!c.early) {
      continue;
    }
    // Without its parameter block the volume is known by its size and media byte.
    std::vector<uint8_t> bytes = testing::ReadBytes(image);
    // Clears offsets 11 to 61, keeping the jump and OEM name before them and the boot code after.
    // The media byte at offset 21 goes too, so the one that remains is at the start of the FAT.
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
  // The last name needs the quotes for its spaces, and is stored as long-name entries beside the
  // short name ALONGN~1.TXT.
  for (const char* name : {"HIDDEN.TXT", "SYSTEM.TXT", "GONE.TXT", "a long name.txt"}) {
    Tool("mcopy" + i + Quote(file) + " '::" + name + "'");
  }
  // GONE.TXT is deleted after the last copy into the root, so no later file takes over its entry.
  // INNER.TXT must not show up, being in SUB, and the new label replaces VOLUME-1.
  Tool("mattrib" + i + "+h ::HIDDEN.TXT && mattrib" + i + "+s ::SYSTEM.TXT && mdel" + i +
       "::GONE.TXT && mcopy" + i + Quote(file) + " ::SUB/INNER.TXT && mlabel" + i + "::MY-DISK");

  ImageDrive drive(image.string());
  DirectoryListing listing;
  ASSERT_EQ(drive.ReadRoot(listing), 0);
  std::string names;
  for (const DirectoryEntry& e : listing.entries) {
    names += "[" + e.name + "." + e.extension + "]";
  }
  // Names come in directory order, not sorted; SUB has an empty extension.
  EXPECT_EQ(names, "[README.TXT][DATA.BIN][SUB.][ALONGN~1.TXT]");
  EXPECT_EQ(listing.volume_label, "MY-DISK");
  EXPECT_EQ(Summary(listing), MdirSummary(image));
}

TEST(ImageDrive, AnswersNotReadyOrMediaFailure) {
  TempDir folder;
  TestImage sound(testing::k360K);
  std::vector<uint8_t> truncated = sound.bytes;
  // Cuts the file to 307200 bytes while its parameter block still states 720 sectors, 368640
  // bytes.
  truncated.resize(300 * 1024);
  testing::WriteBytes(folder.PathOf("truncated.img"), truncated);
  testing::WriteBytes(folder.PathOf("empty.img"), {});
  // The sector size is a little-endian word at offset 11; two letters 'a' (0x61) there read as
  // 0x6161, or 24929.
  testing::WriteBytes(folder.PathOf("text.img"), std::vector<uint8_t>(2048, 'a'));
  std::filesystem::create_directory(folder.PathOf("folder.img"));
  // A plain open of a pipe for reading waits for a writer, and none ever comes here, so the drive
  // has to answer without waiting.
  ASSERT_EQ(mkfifo(folder.PathOf("pipe.img").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int error;
    const char* problem;
  };
  // 71 is for a path where nothing exists, 72 for something that is there but can't be read as a
  // volume. The '@' stands for the temporary folder, known only at run time.
  const Case cases[] = {
      {"missing.img", 71, "open(@/missing.img): No such file or directory"},
      {"gone/missing.img", 71, "open(@/gone/missing.img): No such file or directory"},
      {"truncated.img", 72,
       "read(@/truncated.img): not a FAT volume: truncated, "
       "307200 of 368640 bytes"},
      {"empty.img", 72, "read(@/empty.img): not a FAT volume: 0 bytes"},
      {"text.img", 72, "read(@/text.img): not a FAT volume: bytes per sector 24929"},
      {"folder.img", 72, "open(@/folder.img): neither an image file nor a block device"},
      {"pipe.img", 72, "open(@/pipe.img): neither an image file nor a block device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDrive drive(folder.PathOf(c.name));
    DirectoryListing listing;
    // Starts with a stale entry, to show that a failed read empties the listing.
    listing.entries.resize(1);
    EXPECT_EQ(drive.ReadRoot(listing), c.error);
    std::string problem = c.problem;
    problem.replace(problem.find('@'), 1, folder.Path());
    EXPECT_TRUE(listing.entries.empty());
    std::string why;
    // ReadRoot returns just the code; the wording comes from OpenVolume, which returns null and
    // fills in the reason.
    EXPECT_EQ(drive.OpenVolume(why), nullptr);
    EXPECT_EQ(why, problem);
  }
}

TEST(ImageDrive, SeesAnImageChangedBetweenListings) {
  TempDir folder;
  std::string path = folder.PathOf("disk.IMA");
  // One drive serves the whole test, so an image kept from an earlier read would show up as a
  // wrong label or a lasting 71.
  ImageDrive drive(path);
  DirectoryListing listing;
  EXPECT_EQ(drive.ReadRoot(listing), 71);
  for (const char* label : {"FIRST", "SECOND"}) {
    TestImage image(testing::k160K);
    // Attribute 0x08 marks a directory entry as the volume label.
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
  // Brings the file to 4160545 * 512 = 2130199040 bytes; a file shorter than its volume states
  // would fail with 72, as truncated.img does.
  std::filesystem::resize_file(path, uint64_t{big.total_sectors} * 512);
  ImageDrive drive(path.string());
  DirectoryListing listing;
  ASSERT_EQ(drive.ReadRoot(listing), 0);
  // The free clusters come to 65000 * 32768 = 2129920000 bytes, more than the nine digits allowed.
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
  // A known extension, in either case, is enough even if no such file exists, unless the path is a
  // directory, as mounted.img is. Without one, an existing file such as raw.bin counts, and so
  // does a missing name under /dev, but not a missing name elsewhere. Only the end of the path
  // matters: x.img/file has no image extension.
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
