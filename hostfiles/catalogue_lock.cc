#include "hostfiles/catalogue_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dz {

// A POSIX record lock: the kernel drops it when the process ends however it ends, and
// F_GETLK names the process holding it. Only this object opens the lock file, so no close
// elsewhere in the process can let the lock go.
CatalogueLock::CatalogueLock(const std::string& directory) {
  const std::string path = directory + "/" + kFileName;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // A folder that cannot be written (a CD, a read-only share) has no writer to keep
    // out: the program only reads and prints there.
    if (errno == EROFS || errno == EACCES || errno == EPERM) return;
    problem_ = "open(" + path + "): " + std::strerror(errno);
    return;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd_, F_SETLK, &whole) == 0) {
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd_, 0) == 0 && write(fd_, pid.data(), pid.size()) < 0) {
      // The number in the file is for people only; the lock is what counts.
    }
    return;
  }
  const int error = errno;
  struct flock holder {};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  if ((error == EAGAIN || error == EACCES) && fcntl(fd_, F_GETLK, &holder) == 0 &&
      holder.l_type != F_UNLCK) {
    problem_ = "the catalogue in " + directory + " is in use by process " +
               std::to_string(holder.l_pid) + "; one program at a time can index or print it";
  } else {
    problem_ = "fcntl(" + path + ", F_SETLK): " + std::strerror(error);
  }
  close(fd_);
  fd_ = -1;
}

CatalogueLock::~CatalogueLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace dz
