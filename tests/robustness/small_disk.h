// A small disk of its own for a test: a tmpfs mounted on a fresh folder, which a test fills
// to the last page and frees again. Mounting needs root; a test skips where it cannot.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace dz::testing {

class SmallDisk {
 public:
  // A disk of `kilobytes` on `path` (created when missing).
  SmallDisk(const std::string& path, int kilobytes) : path_(path) {
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }

  // Takes every free byte left with a file of its own; `spare_bytes` stay free.
  void Fill(size_t spare_bytes = 0) {
    const std::string filler = path_ + "/.filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    static const char kBlock[4096] = {};
    for (;;) {
      if (write(fd, kBlock, sizeof kBlock) <= 0) {
        break;
      }
    }
    for (;;) {
      if (write(fd, kBlock, 1) <= 0) {
        break;
      }
    }
    off_t size = lseek(fd, 0, SEEK_END);
    if (spare_bytes > 0 && size > static_cast<off_t>(spare_bytes)) {
      size -= static_cast<off_t>(spare_bytes);
      if (ftruncate(fd, size) != 0) {
        size = 0;
      }
    }
    close(fd);
  }
  // The disk write-protected from now on, as a CD or a read-only share is.
  bool MakeReadOnly() const {
    return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 nullptr) == 0;
  }
  // Gives back what `Fill` took.
  void Free() const { std::filesystem::remove(path_ + "/.filler"); }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace dz::testing
