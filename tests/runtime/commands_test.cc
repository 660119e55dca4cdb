/*
 * Runs DOS-style DIR and SORT command lines through a runner and checks where the result ends up:
 * in the redirected file, in the texts handed to a callback, or in a raised error number. Most
 * tests share a fixture with real temporary folders, so host names, sizes and times go through the
 * file system. The fault test uses in-memory doubles instead, where a chosen operation can be made
 * to fail. A number of 0 from `ErrorOf` stands for a command that raised nothing.
 */
#include "runtime/commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "drives/directory_drive.h"
#include "hostfiles/dos_files.h"
#include "tests/support/error_of.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/memory_drive.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

void SetLocalTime(const std::string& path, int year, int month, int day, int hour, int minute) {
  std::tm local{};
  // `tm` counts years from 1900 and months from 0, so January 2005 is stored as 105 and 0.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // A negative value lets `mktime` find out whether daylight saving applies; a fixed 0 could move
  // a July time by an hour and break the listing's clock column.
  local.tm_isdst = -1;
  timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Members are built in the order of declaration: the folders come before the objects given their
// paths, and the runner comes last because it is given `dos_`, `drive_` and a callback that fills
// `shown_`.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : drive_(diskette_.Path()) {}

  TempDir work_;
  TempDir diskette_;
  DosFiles dos_{work_.Path()};
  DirectoryDrive drive_;
  std::vector<std::string> shown_;
  CommandRunner runner_{dos_, drive_, [this](std::string_view text) { shown_.emplace_back(text); }};
};

TEST_F(CommandsTest, DirWritesTheDos33Listing) {
  struct File {
    const char* host_name;
    off_t size;  // -1: a subdirectory
    int year, month, day, hour, minute;
  };
  // The rows stand in the order the listing must have, byte order of the host names, with capitals
  // before small letters. That order also decides the short names: "Long File Name.text" becomes
  // LONGFI~1 and "longfilename2.text" LONGFI~2, while readme.txt, coming after README.TXT, becomes
  // README~1. The subdirectory counts among the 7 files and .hidden does not.
  const File files[] = {
      {"COMMAND.COM", 25307, 1987, 3, 17, 12, 0},
      {"DOS", -1, 1990, 11, 30, 9, 41},
      {"Long File Name.text", 0, 2001, 7, 4, 23, 59},
      {"README.TXT", 21, 2005, 1, 1, 0, 5},
      {"longfilename2.text", 4000000000, 1999, 12, 31, 13, 1},
      {"my-notes.doc", 1234, 2024, 10, 9, 12, 30},
      {"readme.txt", 7, 1975, 6, 1, 8, 0},  // before 1980: the earliest DOS date
      {".hidden", 5, 2000, 1, 1, 0, 0},
  };
  for (const File& f : files) {
    std::string path = diskette_.PathOf(f.host_name);
    if (f.size < 0) {
      mkdir(path.c_str(), 0755);
    } else {
      // The file is created empty and then stretched with `truncate`, so the size of 4000000000
      // needs no such amount of data written. Its ten digits fill the size field and touch the
      // extension in the listing.
      diskette_.Write(f.host_name, "");
      ASSERT_EQ(truncate(path.c_str(), f.size), 0);
    }
    // The time is set last, because creating and resizing a file change its modification time.
    SetLocalTime(path, f.year, f.month, f.day, f.hour, f.minute);
  }
  runner_.Run("DIR A: >TEMP.FIL");
  const std::string expected =
      "\r\n"
      " Volume in drive A has no label\r\n"
      " Directory of  A:\\\r\n"
      "\r\n"
      "COMMAND  COM     25307  3-17-87  12:00p\r\n"
      "DOS          <DIR>     11-30-90   9:41a\r\n"
      "LONGFI~1 TEX         0  7-04-01  11:59p\r\n"
      "README   TXT        21  1-01-05  12:05a\r\n"
      "LONGFI~2 TEX4000000000 12-31-99   1:01p\r\n"
      "MY-NOTES DOC      1234 10-09-24  12:30p\r\n"
      "README~1 TXT         7  1-01-80  12:00a\r\n"
      "        7 File(s) ";
  std::string listing = work_.Read("TEMP.FIL");
  EXPECT_EQ(listing.substr(0, expected.size()), expected);
  // The free bytes depend on the disk of the test; the field keeps its nine digits.
  std::string summary = listing.substr(std::min(expected.size(), listing.size()));
  // Nine digits of free space and the 13 characters of " bytes free\r\n"; the assertion also keeps
  // `substr(9)` from throwing on a short listing.
  ASSERT_EQ(summary.size(), 9u + 13u);
  EXPECT_EQ(summary.substr(9), " bytes free\r\n");
  EXPECT_EQ(summary.substr(0, 9).find_first_not_of(" 0123456789"), std::string::npos);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(CommandsTest, ADriveNotReadyIsRaisedAfterTheCommandAndLeavesTheFileEmpty) {
  DirectoryDrive missing(diskette_.PathOf("no-diskette"));
  CommandRunner runner(dos_, missing, [this](std::string_view text) { shown_.emplace_back(text); });
  // Old contents show that the output file is emptied even though the drive then fails.
  work_.Write("TEMP.FIL", "old listing");
  EXPECT_EQ(ErrorOf([&] { runner.Run("DIR A: >TEMP.FIL"); }), 71);
  EXPECT_TRUE(work_.Exists("TEMP.FIL"));
  EXPECT_EQ(work_.Read("TEMP.FIL"), "");
  // The retry, once the diskette is in, writes the whole listing.
  mkdir(diskette_.PathOf("no-diskette").c_str(), 0755);
  EXPECT_EQ(ErrorOf([&] { runner.Run("DIR A: >TEMP.FIL"); }), 0);
  // The 33 characters are the line end (2) and the volume line (31).
  EXPECT_EQ(work_.Read("TEMP.FIL").substr(0, 33), "\r\n Volume in drive A has no label");
}

TEST_F(CommandsTest, CommandLinesAreMatchedLeniently) {
  const char* accepted[] = {"DIR A: >TEMP.FIL", "dir a:>temp.fil", "  Dir   A:\\  >  Temp.Fil  "};
  for (const char* line : accepted) {
    SCOPED_TRACE(line);
    runner_.Run(line);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(work_.Exists("TEMP.FIL"));
    // However the name is typed, the host file gets it in capitals.
    EXPECT_FALSE(work_.Exists("temp.fil"));
    EXPECT_FALSE(work_.Exists("Temp.Fil"));
  }
  // Another drive, a switch on DIR, a missing input or output name and a sort column of 0 all get
  // the same single message, and none raises an error.
  const char* refused[] = {"COPY A:*.* B:",
                           "DIR B: >TEMP.FIL",
                           "DIR A: /W >TEMP.FIL",
                           "sort /+13 >disk2.idx",
                           "sort /+0 <DISK1.IDX >disk2.idx",
                           "sort /R <DISK1.IDX >disk2.idx",
                           "DIR A: >",
                           "format a:"};
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    shown_.clear();
    EXPECT_EQ(ErrorOf([&] { runner_.Run(line); }), 0);
    EXPECT_EQ(shown_, std::vector<std::string>{"Bad command or file name"});
  }
  shown_.clear();
  runner_.Run("   ");
  EXPECT_TRUE(shown_.empty());
}

TEST_F(CommandsTest, DirWithoutRedirectionShowsItsLines) {
  diskette_.Write("A.TXT", "abc");
  runner_.Run("DIR A:");
  // Blank, volume, directory, blank, one file and the summary make six texts, so the file is at
  // index 4. They arrive without their line ends.
  ASSERT_EQ(shown_.size(), 6u);
  EXPECT_EQ(shown_[1], " Volume in drive A has no label");
  EXPECT_EQ(shown_[4].substr(0, 22), "A        TXT         3");
}

// A missing input is the command's own message; an output that cannot be written, a
// write-protected disk and media failures are raised once the command has ended, with
// nothing on the screen that the next one would overwrite.
TEST_F(CommandsTest, FailuresTheCommandHandlesAreShownTheOthersRaised) {
  EXPECT_EQ(ErrorOf([&] { runner_.Run("sort /+13 <disk1.idx >disk2.idx"); }), 0);
  EXPECT_EQ(shown_, std::vector<std::string>{"File not found"});
  // The missing input is noticed before the output file is created.
  EXPECT_FALSE(work_.Exists("DISK2.IDX"));
}

// A missing input is the command's own message (above); an output that cannot be written,
// a write-protected disk and media failures are raised once the command has ended, with
// nothing on the screen that the next one would overwrite.
TEST(CommandFaults, FailuresToWriteReadOrOpenAreRaisedAfterTheCommand) {
  MemoryDosFiles dos;
  testing::MemoryDrive drive;
  std::vector<std::string> shown;
  CommandRunner runner{dos, drive, [&](std::string_view text) { shown.emplace_back(text); }};
  dos.Put("DISK1.IDX", "line\r\n");
  // The host's error decides the number raised: ENOSPC gives 61, EIO on a read 72 and EROFS on an
  // open 70.
  dos.InjectFault(DosOp::kWrite, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { runner.Run("sort /+13 <disk1.idx >disk2.idx"); }), 61);
  dos.InjectFault(DosOp::kWrite, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { runner.Run("DIR A: >TEMP.FIL"); }), 61);
  EXPECT_EQ(dos.Contents("TEMP.FIL"), "") << "no part of a listing";
  dos.InjectFault(DosOp::kRead, EIO);
  EXPECT_EQ(ErrorOf([&] { runner.Run("sort /+13 <disk1.idx >disk2.idx"); }), 72);
  dos.InjectFault(DosOp::kOpen, EROFS);
  EXPECT_EQ(ErrorOf([&] { runner.Run("DIR A: >TEMP.FIL"); }), 70);
  EXPECT_TRUE(shown.empty());
  // Each failed command must still have closed what it opened.
  EXPECT_EQ(dos.OpenCount(), 0u);
}

// Unlike the listing's dates, this form pads the month and has a four-digit year.
TEST(DateText, MonthDayYearWithLeadingZeros) {
  EXPECT_EQ(DateText(1989, 3, 7), "03-07-1989");
  EXPECT_EQ(DateText(2024, 12, 31), "12-31-2024");
}

}  // namespace
}  // namespace dz
