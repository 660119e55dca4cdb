/*
 * Images are made by outside tools, read through ImageDrive, and the listing is compared with the
 * one mdir gives for the same volume. Diskette and Fill build a known FAT volume, shell commands
 * then convert, pack, partition or damage it, and Listed turns whatever the drive answers into one
 * string. A listing and an error therefore go through the same string comparisons. Within a test
 * the files pile up in one temporary folder, and later commands read what earlier ones left there.
 */
#include "drives/image_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drives/image_drive.h"
#include "tests/drives/fat_image_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

namespace fs = std::filesystem;
using testing::HaveImageTools;
using testing::MdirSummary;
using testing::Quote;
using testing::Summary;
using testing::Tool;

// The shell is asked once and the answer kept in a static, so each test can call this cheaply.
// HaveImageTools comes first: without mkfs.fat, mcopy or mdir the second shell command is not run
// at all.
bool HaveFormatTools() {
  static const bool have =
      HaveImageTools() &&
      std::system((std::string(testing::kToolEnvironment) +
                   "sh -c 'command -v dsktrans && command -v zip && command -v 7z && "
                   "command -v sfdisk && command -v qemu-img' >/dev/null 2>&1")
                      .c_str()) == 0;
  return have;
}

// What the drive lists for `name`, or the problem when it lists nothing.
std::string Listed(const std::string& name) {
  // A failed read becomes the error number, a space and the problem text, such as "72 read(PATH):
  // no partition 7". ReadRoot gives only the number, so the volume is opened once more to get the
  // words.
  ImageDrive drive(name);
  DirectoryListing listing;
  if (int error = drive.ReadRoot(listing); error != 0) {
    std::string problem;
    drive.OpenVolume(problem);
    return std::to_string(error) + " " + problem;
  }
  return Summary(listing);
}

// Fills the volume of `image` (mtools' IMAGE@@OFFSET names a partition) with a few files, a
// subdirectory and `label`.
void Fill(const TempDir& folder, const std::string& image, const std::string& label) {
  fs::path readme = folder.PathOf("readme.txt");
  testing::WriteBytes(readme, std::vector<uint8_t>(17, 'r'));
  // The fixed time reaches the image because mcopy -m keeps it. SERVICES is copied without -m and
  // so carries the time of the run, which is why expected listings are taken from mdir and not
  // written out in the tests.
  Tool("touch -d '1991-03-04 15:07:20' " + Quote(readme));
  std::string i = " -i " + Quote(image) + " ";
  // The commands are joined with &&, so a failure in the middle gives a nonzero status and Tool
  // reports it, instead of a half-filled volume going on into the comparison.
  Tool("mcopy -m" + i + Quote(readme) + " ::README.TXT && mcopy" + i + "/etc/services ::SERVICES" +
       " && mmd" + i + "::SUB && mlabel" + i + "::" + label);
}

// A 1.44 MB diskette made by mkfs.fat and filled by mtools.
fs::path Diskette(const TempDir& folder, const std::string& name = "disk.img") {
  fs::path image = folder.PathOf(name);
  // The size is in blocks of 1024 bytes. The -C option creates the file and refuses one that
  // exists, so `name` must be new in the folder.
  Tool("mkfs.fat -C " + Quote(image) + " 1440 >/dev/null");
  Fill(folder, image.string(), "FLOPPY");
  return image;
}

TEST(ImageSource, ListsSectorImagesAndArchivesAsMdirListsTheDiskette) {
  if (!HaveFormatTools()) {
    GTEST_SKIP() << "dsktrans, zip, 7z, sfdisk or qemu-img is not installed";
  }
  TempDir folder;
  fs::path raw = Diskette(folder);
  const std::string expected = MdirSummary(raw);
  // Proves that mdir ran and its output was understood before every case is measured against it.
  // The size 17 and the minute 15:07 come from Fill; the seconds are not part of the summary.
  ASSERT_NE(expected.find("README TXT 17 1991-03-04 15:07"), std::string::npos) << expected;
  auto f = [&](const std::string& name) { return Quote(folder.PathOf(name)); };
  struct Case {
    const char* name;
    std::string make;  // the outside tool's command
  };
  // The order of the cases matters: imd.zip and disk.bin are made from the disk.imd that the first
  // case leaves in the folder. The commands leave disk.img in place, as the later ones need it
  // too.
  const Case cases[] = {
      {"disk.imd", "dsktrans -itype raw -otype imd " + Quote(raw) + " " + f("disk.imd")},
      {"disk.td0", "dsktrans -itype raw -otype tele " + Quote(raw) + " " + f("disk.td0")},
      {"disk.cqm", "dsktrans -itype raw -otype copyqm " + Quote(raw) + " " + f("disk.cqm")},
      {"disk.cfi", "dsktrans -itype raw -otype cfi " + Quote(raw) + " " + f("disk.cfi")},
      {"disk.zip", "cd " + Quote(folder.Path()) + " && zip -q disk.zip disk.img"},
      {"disk.imz", "cd " + Quote(folder.Path()) + " && zip -q -9 disk.imz disk.img"},
      {"disk.7z", "cd " + Quote(folder.Path()) + " && 7z a -bd disk.7z disk.img >/dev/null"},
      {"disk.img.gz", "gzip -k -c " + Quote(raw) + " > " + f("disk.img.gz")},
      {"imd.zip", "cd " + Quote(folder.Path()) + " && zip -q imd.zip disk.imd"},
      {"disk.vhd", "qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on " + Quote(raw) +
                       " " + f("disk.vhd")},
      // A file of no image extension is told by its contents alone.
      {"disk.bin", "cp " + f("disk.imd") + " " + f("disk.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parentheses make the redirections hold for the whole command, including those that begin
    // with cd. A tool that asks a question reads end of file and does not hang the test.
    Tool("(" + c.make + ") </dev/null >/dev/null");
    EXPECT_EQ(Listed(folder.PathOf(c.name)), expected);
  }
  // An early 160 KB diskette without a parameter block: its IMD image gives the geometry
  // its tracks recorded, and the volume is known by its media byte as on a raw image.
  fs::path early = folder.PathOf("early.img");
  // One head with 8 sectors a track: 40 tracks x 8 sectors x 512 bytes = 163840 bytes, the 160 KB
  // asked for.
  Tool("mkfs.fat -C -F 12 -g 1/8 -s 1 -r 64 -M 0xFE " + Quote(early) + " 160 >/dev/null");
  Fill(folder, early.string(), "EARLY");
  std::vector<uint8_t> bytes = testing::ReadBytes(early);
  // Clears bytes 11 to 61 of the boot sector, the parameter block and the extended fields after
  // it. The jump and name before them, the boot code from 62 and the media byte 0xFE at the start
  // of the FAT stay. Fill has already run, while the block was still there.
  std::fill(bytes.begin() + 11, bytes.begin() + 62, 0);
  testing::WriteBytes(early, bytes);
  Tool("dsktrans -itype raw -otype imd -format ibm160 " + Quote(early) + " " + f("early.imd") +
       " </dev/null >/dev/null");
  // The yardstick here is the drive's own reading of the raw image and not mdir's, so it must
  // first be shown to be a real listing.
  const std::string early_listing = Listed(early.string());
  ASSERT_NE(early_listing.find("README TXT 17"), std::string::npos) << early_listing;
  EXPECT_EQ(Listed(folder.PathOf("early.imd")), early_listing);

  // A member named in an archive of several.
  Tool("cd " + Quote(folder.Path()) + " && cp disk.img other.ima && zip -q two.zip disk.img " +
       "other.ima readme.txt");
  // The archive holds two images and a text file, so the part after "!" has to choose. other.ima
  // is a copy of disk.img, hence the same expected listing.
  EXPECT_EQ(Listed(folder.PathOf("two.zip!other.ima")), expected);
  // The combined name must count as an image source even though no file of that name exists on the
  // disk.
  EXPECT_TRUE(IsImageSource(folder.PathOf("two.zip!other.ima")));
}

TEST(ImageSource, ListsPartitionsOfHardDiskImagesAsMdirListsThem) {
  if (!HaveFormatTools()) {
    GTEST_SKIP() << "dsktrans, zip, 7z, sfdisk or qemu-img is not installed";
  }
  TempDir folder;
  fs::path disk = folder.PathOf("disk.hdd");
  // A Linux partition first, then FAT16, and an extended partition with a FAT32 logical one.
  const uint64_t second_start = 18432 * 512, fifth_start = 61440 * 512;
  // sfdisk counts in sectors of 512 bytes. The second partition ends at 18432 + 40960 = 59392,
  // where the extended one begins; the logical one starts 2048 sectors further on, leaving room
  // for the table that describes it.
  Tool("truncate -s 120M " + Quote(disk) + " && printf 'label: dos\\n" +
       "disk.hdd1 : start=2048, size=16384, type=83\\n" +
       "disk.hdd2 : start=18432, size=40960, type=6\\n" +
       "disk.hdd3 : start=59392, size=163840, type=5\\n" +
       "disk.hdd5 : start=61440, size=143360, type=c\\n' | sfdisk -q " + Quote(disk));
  for (uint64_t start : {second_start, fifth_start}) {
    // Here the offset is in sectors but the size in blocks of 1024 bytes, half the sector counts
    // above: 143360 / 2 = 71680 and 40960 / 2 = 20480. One sector per cluster gives the logical
    // volume far more than the 65525 clusters FAT32 needs.
    Tool("mkfs.fat " + std::string(start == fifth_start ? "-F 32 -s 1" : "-F 16") + " --offset " +
         std::to_string(start / 512) + " " + Quote(disk) + " " +
         (start == fifth_start ? "71680" : "20480") + " >/dev/null");
    // mtools takes the offset after "@@" in bytes, unlike mkfs.fat above; the drive takes a
    // partition number after a single "@".
    Fill(folder, disk.string() + "@@" + std::to_string(start),
         start == fifth_start ? "LOGICAL" : "PRIMARY");
  }
  const std::string second = MdirSummary(disk.string() + "@@" + std::to_string(second_start));
  const std::string fifth = MdirSummary(disk.string() + "@@" + std::to_string(fifth_start));
  ASSERT_NE(fifth.find("label LOGICAL"), std::string::npos) << fifth;
  // With no number given, the Linux partition in the first place is passed over and number 2 is
  // read.
  EXPECT_EQ(Listed(disk.string()), second) << "the first FAT partition";
  EXPECT_EQ(Listed(disk.string() + "@2"), second);
  EXPECT_EQ(Listed(disk.string() + "@5"), fifth);
  // A number means the place in the partition table, not a count of FAT partitions: 1 is refused
  // for its type and does not fall through to the next one.
  EXPECT_EQ(Listed(disk.string() + "@1"),
            "72 read(" + disk.string() + "@1): partition 1 is of type 0x83, not FAT");
  EXPECT_EQ(Listed(disk.string() + "@7"), "72 read(" + disk.string() + "@7): no partition 7");

  // The same disk as a fixed virtual hard disk, and zipped.
  Tool("qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on " + Quote(disk) + " " +
       Quote(folder.PathOf("disk.vhd")));
  EXPECT_EQ(Listed(folder.PathOf("disk.vhd") + "@5"), fifth);
  Tool("cd " + Quote(folder.Path()) + " && zip -q hdd.zip disk.hdd");
  // An archive with a single image takes "@2" directly; when the member is named, the partition
  // number follows the member.
  EXPECT_EQ(Listed(folder.PathOf("hdd.zip") + "@2"), second);
  EXPECT_EQ(Listed(folder.PathOf("hdd.zip!disk.hdd") + "@5"), fifth);
}

TEST(ImageSource, SaysWhyADamagedImageCannotBeRead) {
  if (!HaveFormatTools()) {
    GTEST_SKIP() << "dsktrans, zip, 7z, sfdisk or qemu-img is not installed";
  }
  TempDir folder;
  fs::path raw = Diskette(folder);
  const std::string d = Quote(folder.Path());
  // The readme.txt packed into text.zip was left in the folder by Fill. Cutting stored.zip to
  // 100000 bytes loses the directory a ZIP file keeps at its end. With -0 the member's bytes stand
  // in the archive as they are, which the CRC case below relies on.
  Tool("cd " + d + " && dsktrans -itype raw -otype imd disk.img disk.imd </dev/null >/dev/null" +
       " && head -c 3000 disk.imd > cut.imd && zip -q -0 stored.zip disk.img" +
       " && zip -q two.zip disk.img disk.imd && zip -q text.zip readme.txt && cp disk.img a.ima" +
       " && zip -q both.zip disk.img a.ima && zip -q nested.zip stored.zip" +
       " && head -c 100000 stored.zip > cut.zip && gzip -c disk.img | head -c 5000 > cut.img.gz" +
       " && qemu-img convert -f raw -O vpc -o subformat=dynamic disk.img dynamic.vhd");
  // A stored (uncompressed) member with one byte changed fails its CRC.
  std::vector<uint8_t> zip = testing::ReadBytes(folder.PathOf("stored.zip"));
  // Offset 30000 is well past the short header at the front and far from the directory at the end,
  // so only the member's data changes and the archive still opens.
  zip[30000] ^= 0x40;
  testing::WriteBytes(folder.PathOf("badcrc.zip"), zip);
  // A partition table whose one partition runs past the end of the disk.
  Tool("cd " + d + " && truncate -s 4M past.hdd && printf 'size=3M, type=6\\n' | sfdisk -q " +
       "past.hdd && truncate -s 2M past.hdd");
  struct Case {
    const char* name;
    const char* problem;
  };
  // In past.hdd the partition starts at sfdisk's default of 1 MiB and is 3 MiB long, so it ends at
  // 4 MiB. The table is written while the file is that large, and the file is then cut to 2 MiB.
  const Case cases[] = {
      {"cut.imd", "not a readable imd image: damaged or cut short"},
      {"badcrc.zip", "damaged archive member disk.img: ZIP bad CRC"},
      {"cut.zip", "damaged archive"},
      {"cut.img.gz", "truncated gzip input"},
      {"text.zip", "not a FAT volume"},
      {"both.zip", "2 diskette images in the archive; name one as"},
      {"two.zip!missing.img", "no member missing.img in the archive"},
      {"disk.img!inner.img", "not an archive, so it has no member inner.img"},
      {"nested.zip", "an archive inside the archive"},
      {"past.hdd", "partition 1 runs past the end of the disk"},
      {"dynamic.vhd", "a dynamic or differencing VHD: only fixed ones are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string listed = Listed(folder.PathOf(c.name));
    // Every failure must carry error 72 and the full name as it was asked for, member part
    // included. The reason is only searched for, since a message may go on after the quoted part.
    EXPECT_TRUE(listed.starts_with("72 read(" + folder.PathOf(c.name) + "): ")) << listed;
    EXPECT_NE(listed.find(c.problem), std::string::npos) << listed;
  }
}

}  // namespace
}  // namespace dz
