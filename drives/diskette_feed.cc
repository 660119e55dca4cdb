#include "drives/diskette_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include "base/run_error.h"

namespace dz {

namespace {

namespace fs = std::filesystem;

std::string Absolute(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal().string();
}

// The image paths that the log names: what follows the first tab of each line. Only a regular
// file is read: a device would never end.
std::set<std::string> CountedImages(const std::string& log_path) {
  std::set<std::string> counted;
  std::error_code ignored;
  if (!fs::is_regular_file(log_path, ignored)) {
    return counted;
  }
  std::ifstream log(log_path, std::ios::binary);
  std::string line;
  while (std::getline(log, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      continue;
    }
    std::string path = line.substr(tab + 1);
    if (!path.empty() && path.back() == '\r') {
      path.pop_back();
    }
    counted.insert(path);
  }
  return counted;
}

bool ReadFolder(const fs::path& folder, std::vector<std::string>& images, std::string& problem) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code ignored;
    if (HasImageExtension(name) && it->is_regular_file(ignored)) {
      images.push_back(name);
    }
  }
  if (error) {
    problem = "opendir(" + folder.string() + "): " + error.message();
    return false;
  }
  std::sort(images.begin(), images.end());
  for (std::string& image : images) {
    image = Absolute(folder / image);
  }
  return true;
}

bool ReadList(const fs::path& list, std::vector<std::string>& images, std::string& problem) {
  std::ifstream in(list, std::ios::binary);
  if (!in) {
    problem = "open(" + list.string() + "): " + std::strerror(errno);
    return false;
  }
  fs::path folder = list.parent_path();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    images.push_back(Absolute(folder / line));
  }
  if (in.bad()) {
    problem = "read(" + list.string() + "): " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<DisketteFeed> DisketteFeed::Open(const std::string& source, std::string& problem,
                                                 const std::string& log_path) {
  std::vector<std::string> images;
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) {
    problem = "open(" + source + "): " + std::strerror(errno);
    return nullptr;
  }
  // Only a regular file is read as a list: a device would never end.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    problem = "feed " + source + ": neither a folder nor a list of images";
    return nullptr;
  }
  bool read =
      S_ISDIR(st.st_mode) ? ReadFolder(source, images, problem) : ReadList(source, images, problem);
  if (!read) {
    return nullptr;
  }
  if (images.empty()) {
    problem = "feed " + source + ": no diskette image";
    return nullptr;
  }
  std::string log = Absolute(log_path);
  std::set<std::string> counted = CountedImages(log);
  std::erase_if(images, [&](const std::string& image) { return counted.contains(image); });
  for (const std::string& image : images) {
    if (image.find('\n') != std::string::npos) {
      problem = "feed " + source + ": a line break in the image name " + image;
      return nullptr;
    }
    if (stat(image.c_str(), &st) != 0) {
      problem = "open(" + image + "): " + std::strerror(errno);
      return nullptr;
    }
  }
  return std::unique_ptr<DisketteFeed>(new DisketteFeed(source, std::move(images), log));
}

DisketteFeed::DisketteFeed(std::string source, std::vector<std::string> images,
                           std::string log_path)
    : source_(std::move(source)), images_(std::move(images)), log_path_(std::move(log_path)) {}

bool DisketteFeed::InsertNext() {
  drive_.reset();
  if (next_ == images_.size()) {
    return false;
  }
  drive_.emplace(images_[next_++]);
  return true;
}

bool DisketteFeed::RecordCounted(const std::string& disk_id, std::string& problem) {
  if (!drive_) {
    problem = "no diskette image in the drive";
    return false;
  }
  std::string line = disk_id + "\t" + drive_->Describe() + "\n";
  int fd = open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = "open(" + log_path_ + "): " + std::strerror(errno);
    return false;
  }
  // One write; a line cut short (a full disk) is taken back, so that the next line does not
  // run on from it.
  struct stat before {};
  fstat(fd, &before);
  ssize_t written = write(fd, line.data(), line.size());
  int error = errno;
  if (written > 0 && written != static_cast<ssize_t>(line.size()) &&
      ftruncate(fd, before.st_size) != 0) {
    error = errno;
  }
  close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    problem = "write(" + log_path_ + "): " + (written < 0 ? std::strerror(error) : "disk full");
    return false;
  }
  return true;
}

int DisketteFeed::ReadRoot(DirectoryListing& listing) {
  if (!drive_) {
    listing = DirectoryListing{};
    return kErrDriveNotReady;
  }
  return drive_->ReadRoot(listing);
}

std::unique_ptr<DisketteVolume> DisketteFeed::OpenVolume(std::string& problem) {
  if (!drive_) {
    problem = "no image in the drive";
    return nullptr;
  }
  return drive_->OpenVolume(problem);
}

std::string DisketteFeed::Describe() const {
  size_t left = Remaining();
  std::string count = left == 0   ? "no images"
                      : left == 1 ? "1 image"
                                  : std::to_string(left) + " images";
  return "a feed with " + count + " left, from " + source_;
}

}  // namespace dz
