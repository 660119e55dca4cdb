// The seam between the program and its files: the DOS file services by DOS name, every
// failure given as the error number DOS would give. DosFiles (hostfiles/dos_files.h) is the
// one over the working directory; a test puts one of its own in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dz {

// The outcome of one call: 0 on success, otherwise the error number and the account of the
// failure ("open(DISK1.IDX): No such file or directory").
struct DosError {
  int number = 0;
  std::string detail;
  explicit operator bool() const { return number != 0; }
};

enum class DosOpen {
  kReadExisting,     // read only, at the start; a missing file fails with 53
  kWriteTruncate,    // write only, created or emptied
  kAppend,           // write only, created when missing; every write lands at the end
  kReadWriteCreate,  // read and write, created when missing, at the start
  // Write only, always a new file: whatever had the name (a stale scratch file left by a
  // kill, or a link planted there) is removed first, and the file is created exclusively,
  // so no write ever goes through an existing link.
  kCreateFresh,
};

// An open file: the number the file services gave it (-1 when closed) and the host name it
// was opened under.
struct DosHandle {
  int fd = -1;
  std::string name;
};

// What is known of a file by name, without opening it.
struct DosStatus {
  bool exists = false;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // the last change of its bytes, nanoseconds since 1970
};

struct DosEntry {
  std::string name;  // the host name
  bool is_regular = false;
};

// The host name of a DOS name, part by part ('\' or '/' between parts): `match` gives the
// entry that `part` reaches in the directory of the host name made so far ("" at the top,
// else ending in '/'); ".", ".." and empty parts stay as they are.
std::string HostNameOf(
    std::string_view name,
    const std::function<std::string(const std::string& made, std::string_view part)>& match);

class DosFileServices {
 public:
  virtual ~DosFileServices() = default;

  // Whether calls may come from several threads at once on different handles (and on one
  // handle at different offsets); otherwise they must come one at a time.
  virtual bool TakesCallsFromSeveralThreads() const { return false; }

  // The host name that a DOS name reaches: each part of the path ('\' or '/' between parts)
  // is the existing entry equal to it without regard to ASCII case (an exact match first,
  // then the first in byte order), or else the part in upper case.
  virtual std::string HostName(std::string_view name) const = 0;

  virtual DosError Open(std::string_view name, DosOpen how, DosHandle& handle) = 0;
  // An unnamed scratch file (gone when closed), read and write.
  virtual DosError OpenScratch(DosHandle& handle) = 0;
  // Closes the handle; it is invalid afterwards even when a failure is reported.
  virtual DosError Close(DosHandle& handle) = 0;

  // Reads up to `size` bytes from the file position, fewer only at the end of the file.
  virtual DosError Read(const DosHandle& handle, char* buffer, size_t size, size_t& got) = 0;
  virtual DosError ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size,
                          size_t& got) = 0;
  // Writes all the bytes at the file position, or none: a write that fails leaves the file
  // and its position as they were.
  virtual DosError Write(const DosHandle& handle, std::string_view bytes) = 0;
  virtual DosError WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes) = 0;
  virtual DosError Length(const DosHandle& handle, uint64_t& length) const = 0;
  // The offset of the first `byte` of the file in `at`, `found` false when it holds none.
  // Read a block at a time; file services that can look at a file without copying it do.
  virtual DosError FindFirstByte(const DosHandle& handle, char byte, bool& found, uint64_t& at);
  // The size and time of the file a DOS name reaches; a missing one is no failure.
  virtual DosError Status(std::string_view name, DosStatus& status) const = 0;

  // The entries of a directory part of a DOS name ("" for the directory itself), in byte
  // order of their names, without those beginning with a dot.
  virtual DosError List(std::string_view directory_part, std::vector<DosEntry>& entries) const = 0;
  // Deletes a file by host name; a read-only file is refused with 75.
  virtual DosError Remove(const std::string& host_name) = 0;
  // Gives the file `from` the name `to`, replacing a file of that name at once.
  virtual DosError Rename(const std::string& from_host_name, const std::string& to_host_name) = 0;
};

}  // namespace dz
