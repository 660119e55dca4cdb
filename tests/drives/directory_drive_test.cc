/*
 * Checks how host file names become DOS 8.3 names, and how a host folder looks when it is read as
 * drive A:. A folder's names go to ShortNames together, because an alias depends on the other
 * names there. The drive tests fill a temporary folder, give its path to DirectoryDrive and check
 * the error code and listing from ReadRoot.
 */
#include "drives/directory_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "drives/short_names.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

TEST(ShortNames, VfatAliases) {
  struct Case {
    const char* host;
    const char* alias;  // name.ext as listed
  };
  // One directory, in the order listed.
  const Case cases[] = {
      {"AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"My Documents", "MYDOCU~2"},    // ~1 is the real name of an entry below
      {"my-file.txt", "MY-FILE.TXT"},  // only the case differs: no tail
      {"MYDOCU~1", "MYDOCU~1"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"a+b=c.txt", "A_B_C~1.TXT"},
      {"caf\xc3\xa9.txt", "CAF_~1.TXT"},  // one '_' for a character of several bytes
      {"longfilename.text", "LONGFI~1.TEX"},
      {"LongFileName.text2", "LONGFI~2.TEX"},
      {"autoexec.bat", "AUTOEX~1.BAT"},  // its short form is taken
  };
  std::vector<std::string> hosts;
  for (const Case& c : cases) hosts.push_back(c.host);
  std::vector<ShortName> names = ShortNames(hosts);
  // The loop below pairs names[i] with hosts[i], so a differing count must stop the test here.
  ASSERT_EQ(names.size(), hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::string got =
        names[i].extension.empty() ? names[i].name : names[i].name + "." + names[i].extension;
    EXPECT_EQ(got, cases[i].alias) << cases[i].host;
  }
}

TEST(ShortNames, ValidNames) {
  for (const char* name : {"A", "COMMAND.COM", "12345678.123", "MY-FILE.$$$", "~1"}) {
    EXPECT_TRUE(IsValidShortName(name)) << name;
  }
  for (const char* name : {"", "lower.txt", "TOOLONGNAME", "A.BCDE", "A.", "A.B.C", "A B"}) {
    EXPECT_FALSE(IsValidShortName(name)) << name;
  }
}

TEST(DirectoryDrive, MissingSourceIsADriveNotReady) {
  TempDir dir;
  dir.Write("FILE", "x");
  // A path to a plain file gives the same error 71 as a path that does not exist.
  for (const std::string& path : {dir.PathOf("gone"), dir.PathOf("FILE")}) {
    DirectoryDrive drive(path);
    DirectoryListing listing;
    EXPECT_EQ(drive.ReadRoot(listing), 71) << path;
  }
}

TEST(DirectoryDrive, ListsFilesAndSubdirectoriesInHostOrder) {
  TempDir dir;
  dir.Write("b.txt", "12345");
  dir.Write("A.TXT", "");
  dir.Write(".profile", "");
  mkdir(dir.PathOf("Games").c_str(), 0755);
  DirectoryDrive drive(dir.Path());
  DirectoryListing listing;
  ASSERT_EQ(drive.ReadRoot(listing), 0);
  // Four entries were made, but .profile is not listed.
  ASSERT_EQ(listing.entries.size(), 3u);
  // Host names are ordered by their bytes, capitals first: "A.TXT", "Games", "b.txt". Sorting the
  // DOS names instead would put B.TXT before GAMES.
  EXPECT_EQ(listing.entries[0].name, "A");
  EXPECT_EQ(listing.entries[1].name, "GAMES");
  EXPECT_TRUE(listing.entries[1].is_directory);
  EXPECT_EQ(listing.entries[2].name + "." + listing.entries[2].extension, "B.TXT");
  EXPECT_EQ(listing.entries[2].size, 5u);
  EXPECT_FALSE(listing.volume_label.has_value());
  EXPECT_LE(listing.free_bytes, DirectoryDrive::kMaxFreeBytes);
}

}  // namespace
}  // namespace dz
