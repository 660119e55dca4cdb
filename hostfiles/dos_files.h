// The DOS file services over a directory of the host (the working directory of the
// program): a name reaches an existing file whatever the ASCII case of either, a new file
// gets the upper-case name, and every failure of the host comes back as the error number of
// the DOS file services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/dos_file_services.h"

namespace dz {

// The error number of the DOS file services for a host errno, by meaning.
int ErrorForErrno(int errno_value);
// The failure of the host call `op` on `name` with `errno_value`: its number and the account
// "op(name): reason".
DosError HostFailure(const char* op, const std::string& name, int errno_value);

class DosFiles final : public DosFileServices {
 public:
  explicit DosFiles(std::string directory);
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // No state but the directory: calls from several threads at once are taken.
  bool TakesCallsFromSeveralThreads() const override { return true; }

  // Host names are relative to the directory.
  std::string HostName(std::string_view name) const override;
  std::string HostPath(std::string_view name) const;
  const std::string& Directory() const { return directory_; }

  DosError Open(std::string_view name, DosOpen how, DosHandle& handle) override;
  // The scratch file is in the directory, unnamed where the file system allows.
  DosError OpenScratch(DosHandle& handle) override;
  DosError Close(DosHandle& handle) override;

  DosError Read(const DosHandle& handle, char* buffer, size_t size, size_t& got) override;
  DosError ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size,
                  size_t& got) override;
  // After a short write the file is cut back to its former length, the position set back,
  // and 61 (or the mapped error) returned.
  DosError Write(const DosHandle& handle, std::string_view bytes) override;
  DosError WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes) override;
  DosError Length(const DosHandle& handle, uint64_t& length) const override;
  // Looks at the file through a mapping of 256 KiB at a time, without copying it; a file that
  // cannot be mapped is read.
  DosError FindFirstByte(const DosHandle& handle, char byte, bool& found, uint64_t& at) override;
  DosError Status(std::string_view name, DosStatus& status) const override;

  DosError List(std::string_view directory_part, std::vector<DosEntry>& entries) const override;
  // A file without write permission is read-only, as the DOS attribute was, and is refused
  // with 75 even where the host would let it go.
  DosError Remove(const std::string& host_name) override;
  DosError Rename(const std::string& from_host_name, const std::string& to_host_name) override;

 private:
  DosError WriteWhole(const DosHandle& handle, uint64_t start, bool at_offset,
                      std::string_view bytes);

  std::string directory_;
};

}  // namespace dz
