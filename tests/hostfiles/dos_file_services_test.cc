// The file services in memory answer as the real ones over a folder do: the same host
// names, the same error numbers and the same bytes for the same calls, so that a test on
// the fake shows what the program does on a disk.
#include "hostfiles/dos_file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hostfiles/dos_files.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

// What a series of calls gave, one line each.
std::vector<std::string> Exercise(DosFileServices& dos) {
  std::vector<std::string> log;
  // Only the error number goes into the log, so the two services may word an error's detail
  // differently and still compare equal.
  auto note = [&](const std::string& what, const DosError& error) {
    log.push_back(what + " -> " + std::to_string(error.number));
  };
  // "both.TXT" matches two files by letters alone and neither exactly, so it shows whether both
  // services break the tie alike.
  for (const char* name : {"filtyps.dat", "DISK2.IDX", "new.fil", "both.TXT", "SUB\\INNER.TXT",
                           "sub/new.txt", "..\\x", "nodir\\x.txt"}) {
    log.push_back(std::string(name) + " = " + dos.HostName(name));
  }
  DosHandle handle;
  note("open missing", dos.Open("MISSING.TXT", DosOpen::kReadExisting, handle));
  note("open in a missing folder", dos.Open("NODIR\\X.TXT", DosOpen::kAppend, handle));
  note("open a folder", dos.Open("sub", DosOpen::kReadExisting, handle));
  note("append", dos.Open("filtyps.dat", DosOpen::kAppend, handle));
  note("write", dos.Write(handle, "more"));
  note("write at", dos.WriteAt(handle, 0, "ABC"));
  uint64_t length = 0;
  // The comma operator makes the call finish before `length` is read; the call's own error is
  // dropped.
  note("length " + std::to_string((dos.Length(handle, length), length)), {});
  note("close", dos.Close(handle));
  note("read", dos.Open("FILTYPS.DAT", DosOpen::kReadExisting, handle));
  char buffer[16] = {};
  size_t got = 0;
  // "records" plus "more" is 11 bytes, with ABC over the first three, so 16 bytes of buffer hold
  // the whole file.
  note("read " + std::string(buffer, (dos.Read(handle, buffer, sizeof buffer, got), got)), {});
  note("read at " + std::string(buffer, (dos.ReadAt(handle, 2, buffer, 3, got), got)), {});
  note("close", dos.Close(handle));
  note("truncate", dos.Open("disk2.idx", DosOpen::kWriteTruncate, handle));
  note("close", dos.Close(handle));
  // With no exact match, byte order picks BOTH.TXT over Both.txt, which must stay untouched for
  // the caller's comparison.
  note("fresh", dos.Open("both.txt", DosOpen::kCreateFresh, handle));
  note("write", dos.Write(handle, "new"));
  note("close", dos.Close(handle));
  // The file was emptied above and now leaves its old name, so the next removal must fail.
  note("rename", dos.Rename("disk2.idx", "Sub/moved.idx"));
  note("remove missing", dos.Remove("disk2.idx"));
  note("remove", dos.Remove("BOTH.TXT"));
  std::vector<DosEntry> entries;
  note("list", dos.List("", entries));
  // Entries are logged in the order returned, so a different order also fails the comparison.
  for (const DosEntry& entry : entries) log.push_back(entry.name + (entry.is_regular ? "" : "/"));
  note("list sub", dos.List("SUB", entries));
  for (const DosEntry& entry : entries) log.push_back(entry.name);
  note("list missing", dos.List("NONE", entries));
  return log;
}

TEST(DosFileServices, TheFakeAnswersAsTheFolderDoes) {
  TempDir dir;
  // Only the real folder needs this; in memory, Sub comes from the name "Sub/inner.txt".
  mkdir(dir.PathOf("Sub").c_str(), 0755);
  MemoryDosFiles memory;
  // Both.txt and BOTH.TXT stay two files only on a case-sensitive host file system.
  for (const char* name :
       {"FILTYPS.DAT", "disk2.idx", "Both.txt", "BOTH.TXT", "Sub/inner.txt", ".hidden"}) {
    dir.Write(name, "records");
    memory.Put(name, "records");
  }
  DosFiles real(dir.Path());
  const std::vector<std::string> expected = Exercise(real);
  EXPECT_EQ(Exercise(memory), expected);
  for (const char* name : {"FILTYPS.DAT", "Both.txt"}) {
    EXPECT_EQ(memory.Contents(name), dir.Read(name)) << name;
  }
  EXPECT_EQ(memory.Contents("Sub/moved.idx"), "");
  EXPECT_TRUE(memory.Has("Sub/moved.idx"));
  // Four opens in the series are closed again, and the failed ones must leave no handle behind.
  EXPECT_EQ(memory.OpenCount(), 0u);
}

}  // namespace
}  // namespace dz
