#include "hostfiles/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace dz {
namespace {

TEST(DosFiles, ErrnoByMeaning) {
  struct Case {
    int errno_value;
    int number;
  };
  const Case cases[] = {{ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 75}, {EPERM, 75}, {EMFILE, 67},
                        {ENOSPC, 61}, {EROFS, 70},   {EIO, 72},    {ENXIO, 71}, {ENOMEDIUM, 71},
                        {ENODEV, 71}, {EINVAL, 51},  {EXDEV, 74},  {0, 51}};
  for (const Case& c : cases) EXPECT_EQ(ErrorForErrno(c.errno_value), c.number) << c.errno_value;
}

TEST(DosFiles, NamesMatchWithoutRegardToCase) {
  TempDir dir;
  dir.Write("FILTYPS.DAT", "");
  dir.Write("disk2.idx", "");
  dir.Write("Both.txt", "");
  dir.Write("BOTH.TXT", "");
  mkdir(dir.PathOf("Sub").c_str(), 0755);
  dir.Write("Sub/inner.txt", "");
  DosFiles dos(dir.Path());
  struct Case {
    const char* name;
    const char* host;
  };
  const Case cases[] = {
      {"filtyps.dat", "FILTYPS.DAT"},
      {"DISK2.IDX", "disk2.idx"},
      {"new.fil", "NEW.FIL"},
      {"Both.txt", "Both.txt"},
      {"both.TXT", "BOTH.TXT"},  // exact first, then byte order
      {"SUB\\INNER.TXT", "Sub/inner.txt"},
      {"sub/new.txt", "Sub/NEW.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos.HostName(c.name), c.host) << c.name;
}

TEST(DosFiles, OpenFailuresAreMapped) {
  TempDir dir;
  dir.Write("FILE.TXT", "x");
  mkdir(dir.PathOf("DIR").c_str(), 0755);
  DosFiles dos(dir.Path());
  struct Case {
    const char* name;
    DosOpen how;
    int number;
  };
  const Case cases[] = {
      {"MISSING.TXT", DosOpen::kReadExisting, 53},
      {"NODIR\\X.TXT", DosOpen::kAppend, 76},
      {"FILE.TXT\\X", DosOpen::kReadExisting, 76},
      {"DIR", DosOpen::kReadExisting, 75},
      {"DIR", DosOpen::kAppend, 75},
  };
  for (const Case& c : cases) {
    DosHandle handle;
    DosError error = dos.Open(c.name, c.how, handle);
    EXPECT_EQ(error.number, c.number) << c.name << ": " << error.detail;
    EXPECT_EQ(handle.fd, -1);
  }
  DosHandle handle;
  EXPECT_EQ(dos.Open("missing.txt", DosOpen::kReadExisting, handle).detail,
            "open(MISSING.TXT): No such file or directory");
}

// The host's limit on the size of the files this process writes, while it lives: a write
// across it is cut short and the next one fails with EFBIG, as on a disk that fills up.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

TEST(DosFiles, AShortWriteTakesBackWhatItWrote) {
  TempDir dir;
  DosFiles dos(dir.Path());
  DosHandle handle;
  ASSERT_FALSE(dos.Open("OUT.TXT", DosOpen::kAppend, handle));
  ASSERT_FALSE(dos.Write(handle, "first "));
  {
    FileSizeLimit limit(9);  // room for 3 bytes of the next 6
    DosError error = dos.Write(handle, "second");
    EXPECT_EQ(error.number, 61);
    EXPECT_EQ(error.detail, "write(OUT.TXT): File too large");
  }
  EXPECT_EQ(dir.Read("OUT.TXT"), "first ");
  ASSERT_FALSE(dos.Write(handle, "third"));
  EXPECT_EQ(dir.Read("OUT.TXT"), "first third");
  {
    // A write that runs past the end and fails gives the file its old length back.
    FileSizeLimit limit(14);
    EXPECT_EQ(dos.WriteAt(handle, 6, "0123456789").number, 61);
  }
  EXPECT_EQ(dir.Read("OUT.TXT").size(), 11u);
  EXPECT_FALSE(dos.Close(handle));
}

TEST(DosFiles, ScratchFilesLeaveNothingBehind) {
  TempDir dir;
  DosFiles dos(dir.Path());
  DosHandle handle;
  ASSERT_FALSE(dos.OpenScratch(handle));
  ASSERT_FALSE(dos.Write(handle, "run"));
  std::vector<DosEntry> entries;
  ASSERT_FALSE(dos.List("", entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(dos.Close(handle));
}

}  // namespace
}  // namespace dz

namespace dz {
namespace {

// The first byte 26 found through the mapping windows is the one a read of the file finds:
// none, at the start, on either side of a window's edge, the last byte, an empty file.
TEST(DosFiles, FindsTheFirstByteAsAReadDoes) {
  TempDir dir;
  DosFiles dos(dir.Path());
  const size_t window = 256u << 10;
  const struct {
    size_t size;
    std::vector<size_t> at;  // where bytes 26 stand
  } kCases[] = {{0, {}},
                {100, {}},
                {100, {0, 5}},
                {window + 9, {window - 1, window}},
                {window + 9, {window}},
                {2 * window, {2 * window - 1}},
                {3 * window + 1, {}}};
  for (const auto& c : kCases) {
    std::string bytes(c.size, 'x');
    for (size_t at : c.at) bytes[at] = 26;
    dir.Write("DATA.BIN", bytes);
    DosHandle handle;
    ASSERT_FALSE(dos.Open("DATA.BIN", DosOpen::kReadExisting, handle));
    bool found = false, read_found = true;
    uint64_t at = 0, read_at = 0;
    EXPECT_FALSE(dos.FindFirstByte(handle, 26, found, at));
    EXPECT_FALSE(dos.DosFileServices::FindFirstByte(handle, 26, read_found, read_at));
    EXPECT_EQ(found, !c.at.empty()) << c.size;
    EXPECT_EQ(read_found, found) << c.size;
    if (found) {
      EXPECT_EQ(at, c.at.front());
      EXPECT_EQ(read_at, at);
    }
    dos.Close(handle);
  }
}

}  // namespace
}  // namespace dz
