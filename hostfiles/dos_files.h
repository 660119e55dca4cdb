// The files of the working directory under DOS name rules: a name reaches an existing file
// whatever the ASCII case of either, a new file gets the upper-case name, and every failure
// of the host comes back as the error number of the DOS file services.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dz {

// The outcome of one call: 0 on success, otherwise the error number and the host's account
// of the failure ("open(DISK1.IDX): No such file or directory").
struct DosError {
  int number = 0;
  std::string detail;
  explicit operator bool() const { return number != 0; }
};

enum class DosOpen {
  kReadExisting,     // read only, at the start; a missing file fails with 53
  kWriteTruncate,    // write only, created or emptied
  kAppend,           // write only, created when missing, positioned at its end
  kReadWriteCreate,  // read and write, created when missing, at the start
};

// An open file: the host descriptor and the host name it was opened under.
struct DosHandle {
  int fd = -1;
  std::string name;
};

struct DosEntry {
  std::string name;  // the host name
  bool is_regular = false;
};

// The host calls a test can make fail.
enum class DosOp { kOpen, kRead, kWrite, kClose, kRemove };

// The error number of the DOS file services for a host errno, by meaning.
int ErrorForErrno(int errno_value);

class DosFiles {
 public:
  explicit DosFiles(std::string directory);
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // The host name (relative to the directory) that a DOS name reaches: each part of the path
  // ('\' or '/' between parts) is the existing entry equal to it without regard to ASCII case
  // (an exact match first, then the first in byte order), or else the part in upper case.
  std::string HostName(std::string_view name) const;
  std::string HostPath(std::string_view name) const;
  const std::string& Directory() const { return directory_; }

  DosError Open(std::string_view name, DosOpen how, DosHandle& handle);
  // An unnamed scratch file in the directory (gone when closed), read and write.
  DosError OpenScratch(DosHandle& handle);
  // Closes the handle; it is invalid afterwards even when the host reports a failure.
  DosError Close(DosHandle& handle);

  // Reads up to `size` bytes from the file position, fewer only at the end of the file.
  DosError Read(const DosHandle& handle, char* buffer, size_t size, size_t& got);
  DosError ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size, size_t& got);
  // Writes all the bytes at the file position, or none: after a short write the file is cut
  // back to its former length, the position set back, and 61 (or the mapped error) returned.
  DosError Write(const DosHandle& handle, std::string_view bytes);
  DosError WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes);
  DosError Length(const DosHandle& handle, uint64_t& length) const;

  // The entries of a directory part of a DOS name ("" for the directory itself), in byte
  // order of their names, without those beginning with a dot.
  DosError List(std::string_view directory_part, std::vector<DosEntry>& entries) const;
  // Deletes a file by host name. A file without write permission is read-only, as the DOS
  // attribute was, and is refused with 75 even where the host would let it go.
  DosError Remove(const std::string& host_name);
  // Gives the file `from` the name `to`, replacing a file of that name at once.
  DosError Rename(const std::string& from_host_name, const std::string& to_host_name);

  // Test hook: the next `times` calls of `op` fail with `errno_value`; a write first writes
  // `keep_bytes` of its bytes for real, as a disk that fills up in the middle would.
  void InjectFault(DosOp op, int errno_value, int times = 1, size_t keep_bytes = 0);

 private:
  struct Fault {
    DosOp op = DosOp::kOpen;
    int errno_value = 0;
    int times = 0;
    size_t keep_bytes = 0;
  };
  // Takes one injected failure of `op`, if any is armed.
  bool TakeFault(DosOp op, Fault& fault);
  DosError WriteWhole(const DosHandle& handle, uint64_t start, bool at_offset,
                      std::string_view bytes);

  std::string directory_;
  std::mutex faults_mutex_;  // the calls may come from several threads, on different handles
  std::atomic<bool> armed_{false};
  std::vector<Fault> faults_;
};

}  // namespace dz
