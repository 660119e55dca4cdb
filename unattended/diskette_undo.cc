#include "unattended/diskette_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostfiles/dos_files.h"

namespace dz {
namespace {

bool Exists(const std::string& path, uint64_t& length) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  length = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string Failure(const char* op, const std::string& path) {
  return std::string(op) + "(" + path + "): " + std::strerror(errno);
}

}  // namespace

void DisketteUndo::Remember() {
  const std::string categories = files_.HostPath("FILTYPS.DAT");
  uint64_t length = 0;
  categories_existed_ = Exists(categories, length);
  categories_.clear();
  if (categories_existed_) {
    std::ifstream in(categories, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    categories_ = bytes.str();
  }
  index_existed_ = Exists(files_.HostPath("DISK1.IDX"), index_length_);
  remembered_ = true;
}

std::string DisketteUndo::TakeBack() {
  if (!remembered_) return {};
  remembered_ = false;
  const std::string categories = files_.HostPath("FILTYPS.DAT");
  if (categories_existed_) {
    const int fd = open(categories.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Failure("open", categories);
    const ssize_t written = write(fd, categories_.data(), categories_.size());
    close(fd);
    if (written != static_cast<ssize_t>(categories_.size())) return Failure("write", categories);
  } else if (unlink(categories.c_str()) != 0 && errno != ENOENT) {
    return Failure("unlink", categories);
  }
  const std::string index = files_.HostPath("DISK1.IDX");
  if (index_existed_) {
    if (truncate(index.c_str(), static_cast<off_t>(index_length_)) != 0) {
      return Failure("truncate", index);
    }
  } else if (unlink(index.c_str()) != 0 && errno != ENOENT) {
    return Failure("unlink", index);
  }
  return {};
}

}  // namespace dz
