/*
 * Carries out the DOS file services with host calls below one directory. A DOS name is first
 * matched part by part against the existing entries; Open keeps the resulting host name and the
 * descriptor in the handle, and later reads and writes go by that handle alone. Remove and Rename
 * take host names, such as List gives, and match nothing. Reported failures pass through
 * HostFailure, which turns errno into a DOS number. The object keeps only the directory; the file
 * position lives in the descriptor.
 */
#include "hostfiles/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/run_error.h"

namespace dz {

namespace {

struct ErrnoNumber {
  int errno_value;
  int number;
};

// Host failures by meaning onto the numbers of the DOS file services; any other is
// kErrPlatform.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOENT, kErrFileNotFound},  {ENOTDIR, kErrPathNotFound}, {ENAMETOOLONG, kErrPathNotFound},
    {EACCES, kErrAccessDenied},  {EPERM, kErrAccessDenied},   {EISDIR, kErrAccessDenied},
    {EBUSY, kErrAccessDenied},   {EMFILE, kErrTooManyFiles},  {ENFILE, kErrTooManyFiles},
    {ENOSPC, kErrDiskFull},      {EDQUOT, kErrDiskFull},      {EFBIG, kErrDiskFull},
    {EROFS, kErrWriteProtected}, {EIO, kErrMediaFailure},     {ENOMEDIUM, kErrDriveNotReady},
    {ENXIO, kErrDriveNotReady},  {ENODEV, kErrDriveNotReady}, {ENOMEM, kErrOutOfMemory},
    {EXDEV, kErrNotSameDevice},
};

// The entry of `directory` equal to `part` without regard to case: an exact match first,
// then the first in byte order; the upper-case part when there is none.
std::string MatchPart(const std::string& directory, std::string_view part) {
  std::string exact = directory + "/" + std::string(part);
  struct stat st {};
  // lstat looks at the entry itself, so a link whose target is gone still counts as an exact
  // match.
  if (lstat(exact.c_str(), &st) == 0) return std::string(part);
  std::string best;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string_view candidate = entry->d_name;
      // readdir gives no useful order, so the least name is kept: of "Disk1.idx" and "disk1.idx"
      // the first wins, as capitals come before small letters in ASCII.
      if (SameIgnoringAsciiCase(candidate, part) && (best.empty() || candidate < best)) {
        best = candidate;
      }
    }
    closedir(dir);
  }
  // A directory that cannot be opened also ends here, and the caller's own host call then reports
  // the failure.
  return best.empty() ? UpperAsciiText(part) : best;
}

}  // namespace

int ErrorForErrno(int errno_value) {
  for (const ErrnoNumber& entry : kErrnoNumbers) {
    if (entry.errno_value == errno_value) return entry.number;
  }
  return kErrPlatform;
}

DosError HostFailure(const char* op, const std::string& name, int errno_value) {
  return DosError{ErrorForErrno(errno_value),
                  std::string(op) + "(" + name + "): " + std::strerror(errno_value)};
}

DosFiles::DosFiles(std::string directory) : directory_(std::move(directory)) {
  // An empty directory would make paths start with "/" and so reach the root of the host.
  if (directory_.empty()) directory_ = ".";
}

std::string DosFiles::HostName(std::string_view name) const {
  return HostNameOf(name, [this](const std::string& made, std::string_view part) {
    // Each part is looked up in the directory matched so far: for "sub\a.dat" below ".", first
    // "sub" in "." and then "a.dat" in "./SUB/", if that is the name found.
    return MatchPart(made.empty() ? directory_ : directory_ + "/" + made, part);
  });
}

std::string DosFiles::HostPath(std::string_view name) const {
  return directory_ + "/" + HostName(name);
}

DosError DosFiles::Open(std::string_view name, DosOpen how, DosHandle& handle) {
  // The handle is closed and named before anything can fail, so a failed open leaves -1 in it and
  // the messages can use the host name.
  handle = DosHandle{-1, HostName(name)};
  int flags = O_CLOEXEC;
  switch (how) {
    case DosOpen::kReadExisting:
      flags |= O_RDONLY;
      break;
    case DosOpen::kWriteTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case DosOpen::kAppend:
      // Every write lands at the end the file has at that moment, whoever else appends.
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case DosOpen::kReadWriteCreate:
      flags |= O_RDWR | O_CREAT;
      break;
    case DosOpen::kCreateFresh:
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  std::string path = directory_ + "/" + handle.name;
  // unlink removes a link, not the file it points to. A name that was not there is fine; should
  // one appear again before the open, O_EXCL makes that open fail.
  if (how == DosOpen::kCreateFresh && unlink(path.c_str()) != 0 && errno != ENOENT) {
    return HostFailure("unlink", handle.name, errno);
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    int error = errno;
    // DOS told a missing directory on the way ("path not found") from a missing file.
    size_t slash = handle.name.rfind('/');
    // The host gives ENOENT for both cases, so the parent is looked up: for "SUB/A.DAT" with no
    // SUB the error becomes ENOTDIR, which maps to path not found.
    struct stat parent {};
    if (error == ENOENT && slash != std::string::npos &&
        stat((directory_ + "/" + handle.name.substr(0, slash)).c_str(), &parent) != 0) {
      error = ENOTDIR;
    }
    return HostFailure("open", handle.name, error);
  }
  struct stat st {};
  // The host lets a directory be opened for reading, and only a later read would fail. It is
  // refused here, with the number for access denied.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return HostFailure("open", handle.name, EISDIR);
  }
  // O_APPEND leaves the position at 0 until the first write, while Write takes the position as its
  // start; moving it to the end now makes the two agree.
  if (how == DosOpen::kAppend && lseek(fd, 0, SEEK_END) < 0) {
    int error = errno;
    close(fd);
    return HostFailure("lseek", handle.name, error);
  }
  handle.fd = fd;
  return {};
}

DosError DosFiles::OpenScratch(DosHandle& handle) {
  handle = DosHandle{-1, "(scratch)"};
  // O_TMPFILE takes the directory, not a file name, and makes a file without an entry in it.
  int fd = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Not every file system has unnamed files: a named one, gone at once.
    std::string pattern = directory_ + "/.dizoruz-XXXXXX";
    // mkostemp writes the name it chose over the X's in the string, and the unlink below needs
    // that name.
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return HostFailure("open", handle.name, errno);
    unlink(pattern.c_str());
  }
  handle.fd = fd;
  return {};
}

DosError DosFiles::Close(DosHandle& handle) {
  // The handle gives up its number before the close, so a second close cannot hit another file
  // that has been given the same number since.
  int fd = std::exchange(handle.fd, -1);
  // Linux has released the descriptor even when close reports EINTR, so this counts as closed and
  // is not tried again.
  if (close(fd) != 0 && errno != EINTR) return HostFailure("close", handle.name, errno);
  return {};
}

DosError DosFiles::Read(const DosHandle& handle, char* buffer, size_t size, size_t& got) {
  got = 0;
  // The host may return fewer bytes than asked for before the end of the file, so reading goes on
  // until the buffer is full or a read gives 0. After a failure, `got` still tells how much
  // arrived.
  while (got < size) {
    ssize_t n = read(handle.fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFailure("read", handle.name, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

DosError DosFiles::ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size,
                          size_t& got) {
  got = 0;
  while (got < size) {
    // pread neither uses nor moves the file position, which lets several threads read one handle
    // at different offsets.
    ssize_t n = pread(handle.fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFailure("read", handle.name, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

DosError DosFiles::FindFirstByte(const DosHandle& handle, char byte, bool& found, uint64_t& at) {
  // A multiple of every page size; small, as the pages of the window count as the program's
  // memory while it is mapped.
  constexpr uint64_t kWindow = 256u << 10;
  struct stat st {};
  if (fstat(handle.fd, &st) != 0) return HostFailure("read", handle.name, errno);
  // The windows below are counted from the file size, which says nothing useful for a pipe or a
  // device.
  if (!S_ISREG(st.st_mode)) return DosFileServices::FindFirstByte(handle, byte, found, at);
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  found = false;
  for (uint64_t offset = 0; offset < length; offset += kWindow) {
    // The last window covers just the rest: a file of 300 KiB is mapped as 256 KiB and then 44
    // KiB. An empty file never gets here, as a mapping of length 0 is an error.
    const size_t size = static_cast<size_t>(std::min(kWindow, length - offset));
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle.fd,
                      static_cast<off_t>(offset));
    // The search by reading starts again at offset 0. The windows before this one held no match,
    // so the answer is the same.
    if (view == MAP_FAILED) return DosFileServices::FindFirstByte(handle, byte, found, at);
    const void* hit = std::memchr(view, byte, size);
    if (hit) {
      found = true;
      // Kept as an offset in the file, not a pointer, because the window is unmapped before
      // returning.
      at = offset +
           static_cast<uint64_t>(static_cast<const char*>(hit) - static_cast<const char*>(view));
    }
    munmap(view, size);
    if (found) return {};
  }
  return {};
}

DosError DosFiles::Write(const DosHandle& handle, std::string_view bytes) {
  // The position is noted before writing, so that WriteWhole can set it back after a failure.
  off_t start = lseek(handle.fd, 0, SEEK_CUR);
  if (start < 0) return HostFailure("lseek", handle.name, errno);
  return WriteWhole(handle, static_cast<uint64_t>(start), false, bytes);
}

DosError DosFiles::WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes) {
  return WriteWhole(handle, offset, true, bytes);
}

DosError DosFiles::WriteWhole(const DosHandle& handle, uint64_t start, bool at_offset,
                              std::string_view bytes) {
  // The length before the first byte goes out is what a failed write is cut back to.
  struct stat before {};
  if (fstat(handle.fd, &before) != 0) return HostFailure("write", handle.name, errno);
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const char* from = bytes.data() + done;
    size_t count = bytes.size() - done;
    ssize_t n = at_offset ? pwrite(handle.fd, from, count, static_cast<off_t>(start + done))
                          : write(handle.fd, from, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes no bytes sets no errno and is treated as a full disk. The error is kept
      // in a variable, since the calls that follow may change errno.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == bytes.size()) return {};
  // All or nothing: what reached the file of this write is taken away again.
  struct stat after {};
  // If 200 of 500 bytes reach the end of a file of 1000 before the disk is full, the file is cut
  // from 1200 back to 1000.
  if (fstat(handle.fd, &after) == 0 && after.st_size > before.st_size) {
    if (ftruncate(handle.fd, before.st_size) != 0)
      return HostFailure("ftruncate", handle.name, errno);
  }
  // pwrite does not move the position, so only a write at the position has one to restore.
  if (!at_offset) lseek(handle.fd, static_cast<off_t>(start), SEEK_SET);
  return HostFailure("write", handle.name, error);
}

DosError DosFiles::Length(const DosHandle& handle, uint64_t& length) const {
  struct stat st {};
  if (fstat(handle.fd, &st) != 0) return HostFailure("fstat", handle.name, errno);
  length = static_cast<uint64_t>(st.st_size);
  return {};
}

DosError DosFiles::Status(std::string_view name, DosStatus& status) const {
  status = DosStatus{};
  const std::string host = HostName(name);
  struct stat st {};
  if (stat((directory_ + "/" + host).c_str(), &st) != 0) {
    // A missing file is a success with `exists` false and size 0, as set above; other failures are
    // reported.
    return errno == ENOENT ? DosError{} : HostFailure("stat", host, errno);
  }
  status.exists = true;
  status.size = static_cast<uint64_t>(st.st_size);
  status.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return {};
}

DosError DosFiles::List(std::string_view directory_part, std::vector<DosEntry>& entries) const {
  entries.clear();
  std::string host = directory_part.empty() ? std::string() : HostName(directory_part);
  std::string path = host.empty() ? directory_ : directory_ + "/" + host;
  DIR* dir = opendir(path.c_str());
  if (!dir) return HostFailure("opendir", host.empty() ? "." : host, errno);
  while (dirent* entry = readdir(dir)) {
    // Besides hidden files this drops "." and "..", and the named scratch files of OpenScratch.
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // With flags 0 links are followed, so a link to a regular file counts as regular. An entry
    // that cannot be looked up stays in the list as not regular.
    bool regular = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    // The directory part is put in front, giving "SUB/A.DAT", so the name can go straight to
    // Remove or Rename.
    std::string name = host.empty() ? std::string(entry->d_name) : host + "/" + entry->d_name;
    entries.push_back(DosEntry{std::move(name), regular});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.name < b.name; });
  return {};
}

DosError DosFiles::Remove(const std::string& host_name) {
  std::string path = directory_ + "/" + host_name;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return HostFailure("unlink", host_name, errno);
  // The host asks for write permission on the directory, not on the file, so the check is made
  // here: mode 0444 is refused, while a single write bit, as in 0644, is enough.
  if ((st.st_mode & 0222) == 0) return HostFailure("unlink", host_name, EACCES);
  if (unlink(path.c_str()) != 0) return HostFailure("unlink", host_name, errno);
  return {};
}

DosError DosFiles::Rename(const std::string& from_host_name, const std::string& to_host_name) {
  const std::string from = directory_ + "/" + from_host_name;
  const std::string to = directory_ + "/" + to_host_name;
  // The account names only the source, even when the target is what the host objected to.
  if (rename(from.c_str(), to.c_str()) != 0) return HostFailure("rename", from_host_name, errno);
  return {};
}

}  // namespace dz
