#include "hostfiles/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/ascii.h"

namespace dz {

namespace {

struct ErrnoNumber {
  int errno_value;
  int number;
};

// Host failures by meaning onto the numbers of the DOS file services. Everything else: 51.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOENT, 53}, {ENOTDIR, 76}, {ENAMETOOLONG, 76}, {EACCES, 75}, {EPERM, 75},
    {EISDIR, 75}, {EBUSY, 75},   {EMFILE, 67},       {ENFILE, 67}, {ENOSPC, 61},
    {EDQUOT, 61}, {EFBIG, 61},   {EROFS, 70},        {EIO, 72},    {ENOMEDIUM, 71},
    {ENXIO, 71},  {ENODEV, 71},  {ENOMEM, 7},        {EXDEV, 74},
};

DosError Failure(const char* op, const std::string& name, int errno_value) {
  return DosError{ErrorForErrno(errno_value),
                  std::string(op) + "(" + name + "): " + std::strerror(errno_value)};
}

// The entry of `directory` equal to `part` without regard to case: an exact match first,
// then the first in byte order; the upper-case part when there is none.
std::string MatchPart(const std::string& directory, std::string_view part) {
  std::string exact = directory + "/" + std::string(part);
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return std::string(part);
  std::string best;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string_view candidate = entry->d_name;
      if (SameIgnoringAsciiCase(candidate, part) && (best.empty() || candidate < best)) {
        best = candidate;
      }
    }
    closedir(dir);
  }
  return best.empty() ? UpperAsciiText(part) : best;
}

}  // namespace

int ErrorForErrno(int errno_value) {
  for (const ErrnoNumber& entry : kErrnoNumbers) {
    if (entry.errno_value == errno_value) return entry.number;
  }
  return 51;
}

DosFiles::DosFiles(std::string directory) : directory_(std::move(directory)) {
  if (directory_.empty()) directory_ = ".";
}

std::string DosFiles::HostName(std::string_view name) const {
  std::string result;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (end < name.size() || !part.empty()) {
      if (part.empty() || part == "." || part == "..") {
        result += part;
      } else {
        result += MatchPart(result.empty() ? directory_ : directory_ + "/" + result, part);
      }
      if (end < name.size()) result += '/';
    }
    start = end + 1;
  }
  return result;
}

std::string DosFiles::HostPath(std::string_view name) const {
  return directory_ + "/" + HostName(name);
}

void DosFiles::InjectFault(DosOp op, int errno_value, int times, size_t keep_bytes) {
  std::lock_guard lock(faults_mutex_);
  faults_.push_back(Fault{op, errno_value, times, keep_bytes});
  armed_.store(true, std::memory_order_release);
}

bool DosFiles::TakeFault(DosOp op, Fault& fault) {
  if (!armed_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(faults_mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op) continue;
    fault = *it;
    if (--it->times <= 0) faults_.erase(it);
    armed_.store(!faults_.empty(), std::memory_order_release);
    return true;
  }
  return false;
}

DosError DosFiles::Open(std::string_view name, DosOpen how, DosHandle& handle) {
  handle = DosHandle{-1, HostName(name)};
  Fault fault;
  if (TakeFault(DosOp::kOpen, fault)) return Failure("open", handle.name, fault.errno_value);
  int flags = O_CLOEXEC;
  switch (how) {
    case DosOpen::kReadExisting:
      flags |= O_RDONLY;
      break;
    case DosOpen::kWriteTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case DosOpen::kAppend:
      flags |= O_WRONLY | O_CREAT;
      break;
    case DosOpen::kReadWriteCreate:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  std::string path = directory_ + "/" + handle.name;
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    int error = errno;
    // DOS told a missing directory on the way ("path not found") from a missing file.
    size_t slash = handle.name.rfind('/');
    struct stat parent {};
    if (error == ENOENT && slash != std::string::npos &&
        stat((directory_ + "/" + handle.name.substr(0, slash)).c_str(), &parent) != 0) {
      error = ENOTDIR;
    }
    return Failure("open", handle.name, error);
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return Failure("open", handle.name, EISDIR);
  }
  if (how == DosOpen::kAppend && lseek(fd, 0, SEEK_END) < 0) {
    int error = errno;
    close(fd);
    return Failure("lseek", handle.name, error);
  }
  handle.fd = fd;
  return {};
}

DosError DosFiles::OpenScratch(DosHandle& handle) {
  handle = DosHandle{-1, "(scratch)"};
  Fault fault;
  if (TakeFault(DosOp::kOpen, fault)) return Failure("open", handle.name, fault.errno_value);
  int fd = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Not every file system has unnamed files: a named one, gone at once.
    std::string pattern = directory_ + "/.dizoruz-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Failure("open", handle.name, errno);
    unlink(pattern.c_str());
  }
  handle.fd = fd;
  return {};
}

DosError DosFiles::Close(DosHandle& handle) {
  int fd = std::exchange(handle.fd, -1);
  Fault fault;
  if (TakeFault(DosOp::kClose, fault)) {
    close(fd);
    return Failure("close", handle.name, fault.errno_value);
  }
  if (close(fd) != 0 && errno != EINTR) return Failure("close", handle.name, errno);
  return {};
}

DosError DosFiles::Read(const DosHandle& handle, char* buffer, size_t size, size_t& got) {
  got = 0;
  Fault fault;
  if (TakeFault(DosOp::kRead, fault)) return Failure("read", handle.name, fault.errno_value);
  while (got < size) {
    ssize_t n = read(handle.fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("read", handle.name, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

DosError DosFiles::ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size,
                          size_t& got) {
  got = 0;
  Fault fault;
  if (TakeFault(DosOp::kRead, fault)) return Failure("read", handle.name, fault.errno_value);
  while (got < size) {
    ssize_t n = pread(handle.fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("read", handle.name, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

DosError DosFiles::Write(const DosHandle& handle, std::string_view bytes) {
  off_t start = lseek(handle.fd, 0, SEEK_CUR);
  if (start < 0) return Failure("lseek", handle.name, errno);
  return WriteWhole(handle, static_cast<uint64_t>(start), false, bytes);
}

DosError DosFiles::WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes) {
  return WriteWhole(handle, offset, true, bytes);
}

DosError DosFiles::WriteWhole(const DosHandle& handle, uint64_t start, bool at_offset,
                              std::string_view bytes) {
  struct stat before {};
  if (fstat(handle.fd, &before) != 0) return Failure("write", handle.name, errno);
  size_t limit = bytes.size();
  int forced_errno = 0;
  Fault fault;
  if (TakeFault(DosOp::kWrite, fault)) {
    limit = std::min(limit, fault.keep_bytes);
    forced_errno = fault.errno_value;
  }
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    if (done == limit) {
      error = forced_errno;
      break;
    }
    const char* from = bytes.data() + done;
    size_t count = limit - done;
    ssize_t n = at_offset ? pwrite(handle.fd, from, count, static_cast<off_t>(start + done))
                          : write(handle.fd, from, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == bytes.size()) return {};
  // All or nothing: what reached the file of this write is taken away again.
  struct stat after {};
  if (fstat(handle.fd, &after) == 0 && after.st_size > before.st_size) {
    if (ftruncate(handle.fd, before.st_size) != 0) return Failure("ftruncate", handle.name, errno);
  }
  if (!at_offset) lseek(handle.fd, static_cast<off_t>(start), SEEK_SET);
  return Failure("write", handle.name, error);
}

DosError DosFiles::Length(const DosHandle& handle, uint64_t& length) const {
  struct stat st {};
  if (fstat(handle.fd, &st) != 0) return Failure("fstat", handle.name, errno);
  length = static_cast<uint64_t>(st.st_size);
  return {};
}

DosError DosFiles::List(std::string_view directory_part, std::vector<DosEntry>& entries) const {
  entries.clear();
  std::string host = directory_part.empty() ? std::string() : HostName(directory_part);
  std::string path = host.empty() ? directory_ : directory_ + "/" + host;
  DIR* dir = opendir(path.c_str());
  if (!dir) return Failure("opendir", host.empty() ? "." : host, errno);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    bool regular = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    std::string name = host.empty() ? std::string(entry->d_name) : host + "/" + entry->d_name;
    entries.push_back(DosEntry{std::move(name), regular});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.name < b.name; });
  return {};
}

DosError DosFiles::Remove(const std::string& host_name) {
  Fault fault;
  if (TakeFault(DosOp::kRemove, fault)) return Failure("unlink", host_name, fault.errno_value);
  std::string path = directory_ + "/" + host_name;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Failure("unlink", host_name, errno);
  if ((st.st_mode & 0222) == 0) return Failure("unlink", host_name, EACCES);
  if (unlink(path.c_str()) != 0) return Failure("unlink", host_name, errno);
  return {};
}

DosError DosFiles::Rename(const std::string& from_host_name, const std::string& to_host_name) {
  const std::string from = directory_ + "/" + from_host_name;
  const std::string to = directory_ + "/" + to_host_name;
  if (rename(from.c_str(), to.c_str()) != 0) return Failure("rename", from_host_name, errno);
  return {};
}

}  // namespace dz
