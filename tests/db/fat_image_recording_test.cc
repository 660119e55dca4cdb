// A FAT12 diskette image made by mkfs.fat and mtools, with subdirectories, dates, hidden,
// system and read-only files and a deleted entry, recorded in the catalogue database and
// compared with what `mdir -/ -a`, `mattrib -/` and sha1sum of the mcopy'd files say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "drives/image_drive.h"
#include "tests/db/db_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::HaveImageTools;
using testing::Quote;
using testing::Rows;
using testing::Tool;

// "UTILS\PKZIP.EXE" from mtools' "::/UTILS/pkzip.exe".
std::string DosPath(std::string mtools) {
  // Only a leading "::/" is cut, so the root, given as "::/" alone, comes out as an empty string.
  // MdirTree relies on that to put no backslash before names in the root.
  if (mtools.starts_with("::/")) mtools.erase(0, 3);
  std::replace(mtools.begin(), mtools.end(), '/', '\\');
  return UpperAsciiText(mtools);
}

// Cuts spaces only, at the end first. For a text of nothing but spaces find_last_not_of gives
// npos, and npos + 1 wraps round to 0, so the whole text is erased.
std::string Trim(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
  return text;
}

// Every entry of `mdir -/ -a` but "." and "..": "PATH SIZE-or-<DIR> YYYY-MM-DD HH:MM", sorted.
std::vector<std::string> MdirTree(const std::filesystem::path& image) {
  std::istringstream lines(Tool("mdir -/ -a -i " + Quote(image) + " ::"));
  std::vector<std::string> tree;
  std::string directory, line;
  while (std::getline(lines, line)) {
    // The words "Directory for " take 14 characters, so the path starts at 14. Each such line sets
    // the prefix for the entries that follow it: "::/UTILS" gives "UTILS\", the root gives none.
    if (line.starts_with("Directory for ")) {
      directory = DosPath(Trim(line.substr(14)));
      if (!directory.empty()) directory += "\\";
      continue;
    }
    // What is left out here: the header and total lines, which are short or start with a space,
    // and the "." and ".." entries. The length is tested first, so an empty line is never indexed.
    if (line.size() < 40 || line[0] == ' ' || line.starts_with(".")) continue;
    // The name is in columns 0 to 7 and the extension in 9 to 11, both padded with spaces.
    const std::string name = Trim(line.substr(0, 8)), extension = Trim(line.substr(9, 3));
    std::istringstream rest(line.substr(12));
    std::string size, date, time;
    rest >> size >> date >> time;
    // A one-digit hour comes as "3:04"; the database writes "03:04", and the two are compared as
    // text.
    if (time.size() == 4) time = "0" + time;
    tree.push_back(directory + UpperAsciiText(name) +
                   (extension.empty() ? "" : "." + UpperAsciiText(extension)) + " " + size + " " +
                   date + " " + time);
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// `mattrib -/`: the path and its letters among R, H, S and A, sorted.
std::map<std::string, std::string> MattribTree(const std::filesystem::path& image) {
  std::istringstream lines(Tool("mattrib -/ -i " + Quote(image) + " ::"));
  std::map<std::string, std::string> attributes;
  std::string line;
  while (std::getline(lines, line)) {
    // A line without a path, or with the root alone, describes no entry and is passed over.
    const size_t path = line.find("::/");
    if (path == std::string::npos || line.size() == path + 3) continue;
    std::string letters;
    for (const char c : line.substr(0, path)) {
      if (c != ' ') letters += c;
    }
    // Sorting puts the letters in the order LettersOf writes them, whatever columns mattrib used.
    std::sort(letters.begin(), letters.end());
    attributes[DosPath(line.substr(path))] = letters;
  }
  return attributes;
}

// Tests the bits in the alphabetical order of their letters, to match MattribTree: 0x26 gives
// "AHS". The directory bit 0x10 has no letter here; the test checks it on its own.
std::string LettersOf(int attributes) {
  std::string letters;
  if (attributes & 0x20) letters += 'A';
  if (attributes & 0x02) letters += 'H';
  if (attributes & 0x01) letters += 'R';
  if (attributes & 0x04) letters += 'S';
  return letters;
}

// Builds the image with outside tools, records it once, then asks the same tools about the same
// image, so no expected listing or checksum is worked out by the code under test.
TEST(FatImageRecording, TheWholeTreeAsMtoolsSeesIt) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  TempDir dir;
  const std::filesystem::path image = dir.PathOf("disk.img");
  const std::string src = dir.PathOf("src");
  std::filesystem::create_directories(src);
  WriteWholeFile(src + "/readme", "hello, world\r\n");
  // 5003 bytes, which is not a whole number of 512-byte sectors, so the recorded size and
  // checksums must stop inside the last one.
  WriteWholeFile(src + "/pkzip", std::string(5000, 'P') + "end");
  WriteWholeFile(src + "/old", std::string(700, 'o'));
  WriteWholeFile(src + "/io", "system");
  WriteWholeFile(src + "/gone", "deleted again");
  const std::string i = " -i " + Quote(image) + " ";
  // FAT keeps times in steps of two seconds, so the seconds are even and survive the copy. The
  // hour 03 makes use of the padding in MdirTree.
  Tool("touch -d '1994-03-12 15:30:42' " + src + "/pkzip; touch -d '1991-01-02 03:04:06' " + src +
       "/readme");
  Tool("mkfs.fat -C -n MYDISK -i 1234ABCD " + Quote(image) + " 1440");
  Tool("mmd" + i + "::UTILS ::UTILS/OLD ::EMPTY");
  // With -m mcopy keeps the source file's modification time; without it the dates set by touch
  // would be lost.
  Tool("mcopy -m" + i + src + "/readme ::README.TXT && mcopy -m" + i + src +
       "/pkzip ::UTILS/PKZIP.EXE && mcopy -m" + i + src + "/old ::UTILS/OLD/OLD.EXE && mcopy -m" +
       i + src + "/io ::IO.SYS && mcopy -m" + i + src + "/gone ::UTILS/GONE.TXT");
  // Deleting after the copy leaves a used directory slot marked as deleted, which the recorder
  // must not take for a file.
  Tool("mdel" + i + "::UTILS/GONE.TXT");
  Tool("mattrib" + i + "+h +s ::IO.SYS && mattrib" + i + "+r ::UTILS/PKZIP.EXE");

  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
  ImageDrive drive(image.string());
  recorder.DisketteListed("DSK100- 1", drive);
  ASSERT_TRUE(recorder.Problems().empty()) << recorder.Problems().front();
  auto db = OpenCatalogForReading(dir.PathOf("DIZORUZ.DB"));
  ASSERT_TRUE(db);

  // The volume and the image.
  const std::string sha1 = Tool("sha1sum " + Quote(image)).substr(0, 40);
  // The sum tools print the digest first and the file name after it: 32 hex digits for MD5, 40 for
  // SHA-1.
  const std::string md5 = Tool("md5sum " + Quote(image)).substr(0, 32);
  // gzip's trailer holds the CRC-32 of the data, low byte first.
  const std::string crc = Trim(Tool("gzip -c " + Quote(image) + " | tail -c 8 | od -An -tu4"));
  // The eight bytes of the trailer come out as two numbers, the CRC-32 and then the length; only
  // the first is read.
  std::istringstream crc_words(crc);
  std::string crc32;
  crc_words >> crc32;
  std::string free = Tool("mdir" + i + ":: | grep 'bytes free'");
  // mdir groups the digits of the number with spaces, so everything but digits is dropped.
  free.erase(std::remove_if(free.begin(), free.end(), [](char c) { return c < '0' || c > '9'; }),
             free.end());
  // The image is 2880 sectors of 512 bytes, 1474560 in all. Taking off 1 boot sector, 18 for two
  // FATs and 14 for the root directory leaves the 2847 that count as total bytes.
  EXPECT_EQ(Rows(*db,
                 "SELECT source, kind, image_size, image_crc32, lower(hex(image_md5)), "
                 "lower(hex(image_sha1)), file_system, label, printf('%08X', serial), free_bytes, "
                 "total_bytes FROM diskette"),
            std::vector<std::string>{image.string() + "|image|1474560|" + crc32 + "|" + md5 + "|" +
                                     sha1 + "|FAT12|MYDISK|1234ABCD|" + free + "|" +
                                     std::to_string(2847 * 512)});

  // Every entry, with its size, date and minute as mdir lists them; the deleted one is gone.
  std::vector<std::string> recorded =
      Rows(*db,
           "SELECT path || ' ' || CASE directory WHEN 1 THEN '<DIR>' ELSE size END || ' ' || "
           "substr(modified, 1, 16) FROM entry");
  // The query has no ORDER BY; both lists are sorted the same way, so only their contents count.
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, MdirTree(image));
  // mdir shows no seconds, so they are checked here for a file whose time is known.
  EXPECT_EQ(Rows(*db, "SELECT modified FROM entry WHERE path = 'UTILS\\PKZIP.EXE'"),
            std::vector<std::string>{"1994-03-12 15:30:42"});

  // The attributes as mattrib gives them; directories with their directory bit.
  std::map<std::string, std::string> attributes;
  Statement entries(*db, "SELECT path, attributes, directory FROM entry");
  while (entries.Step()) {
    EXPECT_EQ((entries.Integer(1) & 0x10) != 0, entries.Integer(2) == 1);
    attributes[std::string(entries.Text(0))] = LettersOf(static_cast<int>(entries.Integer(1)));
  }
  EXPECT_EQ(attributes, MattribTree(image));

  // The checksums of each file's contents as mcopy gives them back.
  Statement files(*db,
                  "SELECT path, lower(hex(sha1)), lower(hex(md5)) FROM entry WHERE directory = 0");
  // Counts the files, so that a query without rows cannot pass for a success: README.TXT, IO.SYS,
  // PKZIP.EXE and OLD.EXE.
  int checked = 0;
  while (files.Step()) {
    std::string mtools = "::" + std::string(files.Text(0));
    std::replace(mtools.begin(), mtools.end(), '\\', '/');
    const std::string copy = dir.PathOf("copy");
    // The same target is used for every file, and -n lets mcopy overwrite it without asking.
    Tool("mcopy -n" + i + "'" + mtools + "' " + copy);
    EXPECT_EQ(files.Text(1), Tool("sha1sum " + copy).substr(0, 40)) << mtools;
    EXPECT_EQ(files.Text(2), Tool("md5sum " + copy).substr(0, 32)) << mtools;
    ++checked;
  }
  EXPECT_EQ(checked, 4);
  EXPECT_EQ(Rows(*db, "SELECT count(*) FROM entry WHERE directory = 1 AND sha1 IS NOT NULL"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace dz
