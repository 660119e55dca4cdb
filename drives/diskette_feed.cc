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

namespace dz {

namespace {

namespace fs = std::filesystem;

constexpr int kDriveNotReady = 71;

std::string Absolute(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal().string();
}

// The image paths that the log names, counted or not.
std::set<std::string> CountedImages(const std::string& log_path) {
  std::set<std::string> counted;
  for (const FeedLogLine& line : ReadFeedLog(log_path)) counted.insert(line.image);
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

std::vector<FeedLogLine> ReadFeedLog(const std::string& log_path) {
  std::vector<FeedLogLine> lines;
  std::error_code ignored;
  // Only a regular file is read: a device would never end.
  if (!fs::is_regular_file(log_path, ignored)) {
    return lines;
  }
  std::ifstream log(log_path, std::ios::binary);
  std::string text;
  while (std::getline(log, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) continue;
    FeedLogLine line;
    line.disk_id = text.substr(0, tab);
    line.image = text.substr(tab + 1);
    if (line.disk_id == kReplacedMark) {
      const size_t second = line.image.find('\t');
      if (second == std::string::npos) continue;
      line.replaced = true;
      line.disk_id = line.image.substr(0, second);
      line.image = line.image.substr(second + 1);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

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

std::optional<std::string> DisketteFeed::InDrive() const {
  if (!drive_) {
    return std::nullopt;
  }
  return drive_->Describe();
}

bool DisketteFeed::RecordCounted(const std::string& disk_id, std::string& problem) {
  if (!drive_) {
    problem = "no diskette image in the drive";
    return false;
  }
  return AppendToLog(disk_id + "\t" + drive_->Describe() + "\n", problem);
}

bool DisketteFeed::RecordReplaced(const std::string& disk_id, std::string& problem) {
  if (!drive_) {
    problem = "no diskette image in the drive";
    return false;
  }
  return AppendToLog(std::string(kReplacedMark) + "\t" + disk_id + "\t" + drive_->Describe() + "\n",
                     problem);
}

bool DisketteFeed::AppendToLog(const std::string& line, std::string& problem) {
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
    return kDriveNotReady;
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
