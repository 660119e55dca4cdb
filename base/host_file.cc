/*
 * Reads to the end with plain system calls and returns the errno of a failure once the descriptor
 * is closed; an interrupted read is tried again.
 */
#include "base/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dz {

int ReadHostFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else {
    // The size only saves regrowth; the loop runs until read gives 0, whatever fstat said.
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    char piece[1 << 16];
    for (;;) {
      const ssize_t got = read(fd, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // Kept now, since close may change errno.
        error = errno;
        break;
      }
      if (got == 0) break;
      bytes.append(piece, static_cast<size_t>(got));
    }
  }
  close(fd);
  return error;
}

}  // namespace dz
