#include "drives/diskette_feed.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "base/checksums.h"
#include "base/run_error.h"
#include "drives/directory_drive.h"
#include "drives/image_archive.h"
#include "drives/image_drive.h"
#include "drives/image_source.h"

namespace dz {

namespace {

namespace fs = std::filesystem;

// A plain image file of up to this many bytes is held in memory from when it is read ahead
// until its diskette leaves the drive: any diskette, and hard-disk images of a few
// partitions; a larger one is read from its file as it is asked for.
constexpr uint64_t kHeldImageBytes = 64ull << 20;
// Images read ahead of the one in the drive: one being read by each reader (at most this
// many) and one more ready, and no more than these bytes held meanwhile.
constexpr size_t kMostReaders = 4;
constexpr uint64_t kAheadBytes = 128ull << 20;

std::string Absolute(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal().string();
}

// The name FEED.LOG gives an image: relative to the feed's folder when it lies inside it.
std::string Logged(const std::string& absolute, const std::string& folder) {
  std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  return absolute.starts_with(prefix) ? absolute.substr(prefix.size()) : absolute;
}

// What the log names an image by, from any line, old (absolute) or new (relative).
std::string LoggedKey(const std::string& image, const std::string& folder) {
  return image.starts_with('/') ? Logged(fs::path(image).lexically_normal().string(), folder)
                                : image;
}

// What tells counted images apart: the SHA-1 of the file (or archive member) and the
// partition named in `image`, since the partitions of one disk image share the file's.
std::string IdentityOf(const std::string& sha1, const std::string& image) {
  return sha1 + "@" + std::to_string(ParseImageName(image).partition);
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

// The images an archive of several stands for, "set.zip!A.IMA", in name order; the archive
// itself when it holds one image, cannot be listed or is no archive at all (a damaged one
// is skipped when its turn comes, with the reason).
std::vector<std::string> Expanded(const std::string& path) {
  // Only a file is looked into: opening a FIFO would wait for a writer.
  std::error_code ignored_error;
  if (!fs::is_regular_file(path, ignored_error)) {
    return {path};
  }
  std::ifstream in(path, std::ios::binary);
  std::array<char, 8> head{};
  in.read(head.data(), head.size());
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.data()),
                                 static_cast<size_t>(in.gcount()));
  std::vector<std::string> members;
  std::string ignored;
  if (!IsArchive(bytes) || ListArchive(path, members, ignored) != 0) {
    return {path};
  }
  std::vector<std::string> images = ImageMembers(members);
  if (images.size() <= 1) {
    return {path};
  }
  std::sort(images.begin(), images.end());
  for (std::string& image : images) {
    image = path + "!" + image;
  }
  return images;
}

// The reason of a problem said about `name`, without the name: "read(NAME): why" is "why".
std::string ReasonOf(const std::string& problem, const std::string& name) {
  for (const char* op : {"read(", "open("}) {
    std::string prefix = op + name + "): ";
    if (problem.starts_with(prefix)) {
      std::string reason = problem.substr(prefix.size());
      return op == std::string("open(") ? "open: " + reason : reason;
    }
  }
  return problem;
}

}  // namespace

std::unique_ptr<DisketteFeed> DisketteFeed::Open(const std::string& source, std::string& problem,
                                                 const std::string& log_path, bool read_ahead) {
  std::vector<std::string> paths;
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
  const bool is_folder = S_ISDIR(st.st_mode);
  // The folder FEED.LOG names images relative to: the feed's, or the list's.
  const std::string folder =
      is_folder ? Absolute(source) : fs::path(Absolute(source)).parent_path().string();
  bool read = is_folder ? ReadFolder(source, paths, problem) : ReadList(source, paths, problem);
  if (!read) {
    return nullptr;
  }
  if (paths.empty()) {
    problem = "feed " + source + ": no diskette image";
    return nullptr;
  }
  for (const std::string& path : paths) {
    // A list may name an archive's member or a disk's partition ("set.zip!A.IMA").
    if (stat(ParseImageName(path).file.c_str(), &st) != 0) {
      problem = "open(" + path + "): " + std::strerror(errno);
      return nullptr;
    }
  }
  std::string log = Absolute(log_path);
  std::vector<FeedLogLine> logged;
  if (!ReadFeedLog(log, logged, problem)) {
    return nullptr;
  }
  std::set<std::string> done;
  std::map<std::string, std::string> first_by_sha1;
  for (const FeedLogLine& line : logged) {
    done.insert(LoggedKey(line.image, folder));
    if (line.kind == FeedLogLine::Kind::kCounted && !line.sha1.empty()) {
      const std::string image =
          line.image.starts_with('/') ? line.image : Absolute(fs::path(folder) / line.image);
      first_by_sha1.emplace(IdentityOf(line.sha1, image), line.disk_id);
    }
  }
  std::vector<Image> images;
  std::vector<std::string> unnamed;
  for (const std::string& path : paths) {
    for (std::string& name : Expanded(path)) {
      if (name.find_first_of("\t\r\n") != std::string::npos) {
        unnamed.push_back("SKIPPED " + name + ": a tab or line break in the name");
        continue;
      }
      std::string key = Logged(name, folder);
      if (!done.contains(key)) {
        images.push_back({std::move(name), std::move(key)});
      }
    }
  }
  std::unique_ptr<DisketteFeed> feed(new DisketteFeed(source, std::move(images), log, read_ahead));
  feed->first_by_sha1_ = std::move(first_by_sha1);
  feed->passed_over_ = std::move(unnamed);
  return feed;
}

DisketteFeed::DisketteFeed(std::string source, std::vector<Image> images, std::string log_path,
                           bool read_ahead)
    : source_(std::move(source)),
      images_(std::move(images)),
      log_path_(std::move(log_path)),
      read_ahead_(read_ahead) {}

void DisketteFeed::PassOver(const FeedLogLine& line, std::string note) {
  std::string ignored;
  AppendFeedLog(log_path_, line, ignored);
  passed_over_.push_back(std::move(note));
}

FedImage DisketteFeed::Next() {
  const std::string& name = images_[next_].name;
  if (!read_ahead_) return ReadFedImage(name, kHeldImageBytes);
  if (!ahead_) {
    // Beside the thread that uses each diskette; one at least. The cores this process may
    // run on, which a container or taskset may make fewer than the machine's.
    cpu_set_t allowed;
    const unsigned cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? static_cast<unsigned>(CPU_COUNT(&allowed))
                               : std::thread::hardware_concurrency();
    const unsigned readers =
        static_cast<unsigned>(std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, kMostReaders));
    ahead_ = std::make_unique<ReadAhead<FedImage>>(
        images_.size(),
        [this](size_t i, const std::atomic<bool>& abandoned) {
          // Only a file is read ahead: a device (a real drive) may hold another diskette by
          // the time this one's turn comes.
          if (std::optional<FileStamp> stamp = StampOf(images_[i].name);
              !stamp || !stamp->regular) {
            FedImage later;
            later.unread = true;
            return later;
          }
          return ReadFedImage(images_[i].name, kHeldImageBytes, &abandoned);
        },
        [](const FedImage& image) { return image.HeldBytes(); },
        ReadAhead<FedImage>::Limits{readers, size_t{readers} + 1, kAheadBytes});
  }
  FedImage image = ahead_->Take(next_);
  if (image.unread || image.stamp != StampOf(name)) image = ReadFedImage(name, kHeldImageBytes);
  return image;
}

bool DisketteFeed::InsertNext() {
  in_drive_.reset();
  taken_.reset();
  while (next_ < images_.size()) {
    FedImage read = Next();
    const Image& image = images_[next_++];
    FeedLogLine line;
    line.image = image.logged;
    if (read.error != 0) {
      line.kind = FeedLogLine::Kind::kSkipped;
      line.reason = ReasonOf(read.problem, image.name);
      PassOver(line, "SKIPPED " + image.name + ": " + line.reason);
      continue;
    }
    line.size = read.size;
    line.crc32 = Crc32Hex(read.sums.crc32);
    line.sha1 = HexOf(read.sums.sha1);
    std::string identity = IdentityOf(line.sha1, image.name);
    if (auto first = first_by_sha1_.find(identity); first != first_by_sha1_.end()) {
      FeedLogLine duplicate;
      duplicate.kind = FeedLogLine::Kind::kDuplicate;
      duplicate.image = image.logged;
      duplicate.disk_id = first->second;
      PassOver(duplicate, "DUPLICATE " + image.name + ": the same image as " + first->second);
      continue;
    }
    read.listing.free_bytes = std::min(read.listing.free_bytes, DirectoryDrive::kMaxFreeBytes);
    listing_ = std::move(read.listing);
    counted_ = std::move(line);
    counted_identity_ = std::move(identity);
    taken_ = read.Taken();
    in_drive_ = std::move(read.source);
    return true;
  }
  return false;
}

bool DisketteFeed::RecordCounted(const std::string& disk_id, std::string& problem) {
  if (!in_drive_) {
    problem = "no diskette image in the drive";
    return false;
  }
  FeedLogLine line = counted_;
  line.disk_id = disk_id;
  if (!AppendFeedLog(log_path_, line, problem)) {
    return false;
  }
  first_by_sha1_.emplace(counted_identity_, disk_id);
  return true;
}

bool DisketteFeed::RecordReplaced(const std::string& disk_id, std::string& problem) {
  if (!in_drive_) {
    problem = "no diskette image in the drive";
    return false;
  }
  FeedLogLine line;
  line.kind = FeedLogLine::Kind::kReplaced;
  line.image = counted_.image;
  line.disk_id = disk_id;
  return AppendFeedLog(log_path_, line, problem);
}

int DisketteFeed::ReadRoot(DirectoryListing& listing) {
  if (!in_drive_) {
    listing = DirectoryListing{};
    return kErrDriveNotReady;
  }
  listing = listing_;
  return 0;
}

std::unique_ptr<DisketteVolume> DisketteFeed::OpenVolume(std::string& problem) {
  if (!in_drive_) {
    problem = "no image in the drive";
    return nullptr;
  }
  return OpenImageVolume(in_drive_, images_[next_ - 1].name, taken_, problem);
}

std::string DisketteFeed::Describe() const {
  size_t left = Remaining();
  std::string count = left == 0   ? "no images"
                      : left == 1 ? "1 image"
                                  : std::to_string(left) + " images";
  return "a feed with " + count + " left, from " + source_;
}

}  // namespace dz
