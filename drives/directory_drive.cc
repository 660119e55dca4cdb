#include "drives/directory_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "drives/short_names.h"

namespace dz {

namespace {

struct HostEntry {
  std::string name;
  bool is_directory = false;
  uint64_t size = 0;
  time_t mtime = 0;
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// The date and time of a directory entry: a host time in local time, within the years
// 1980 to 2107 that a DOS directory entry holds.
struct DosTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

DosTime DosTimeOf(time_t mtime) {
  std::tm local{};
  localtime_r(&mtime, &local);
  DosTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
  if (t.year < 1980) return DosTime{};
  if (t.year > 2107) return DosTime{2107, 12, 31, 23, 59, 58};
  return t;
}

void SetDateTime(DirectoryEntry& entry, time_t mtime) {
  const DosTime t = DosTimeOf(mtime);
  entry.year = t.year, entry.month = t.month, entry.day = t.day;
  entry.hour = t.hour, entry.minute = t.minute;
}

// The entries of a host directory that a listing shows, in byte order of their names:
// files and directories (symbolic links as what they point to) whose names do not begin
// with a dot. 0, or errno of the failure.
int ListHostDirectory(const std::string& path, std::vector<HostEntry>& found) {
  found.clear();
  DIR* dir = opendir(path.c_str());
  if (!dir) return errno;
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    found.push_back(HostEntry{entry->d_name, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size),
                              st.st_mtime, st.st_mode, st.st_dev, st.st_ino});
    errno = 0;
  }
  const int read_error = errno;
  closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  return read_error;
}

std::vector<ShortName> ShortNamesOf(const std::vector<HostEntry>& found) {
  std::vector<std::string> host_names;
  for (const HostEntry& entry : found) host_names.push_back(entry.name);
  return ShortNames(host_names);
}

// The whole tree of a host folder under the short names its listing shows.
class FolderVolume : public DisketteVolume {
 public:
  // No directory is entered twice along one path (a link to a folder above), and the tree
  // goes no deeper than DOS paths could.
  static constexpr int kMaxDepth = 32;
  // A folder that stands for far more than any diskette (a home folder given by mistake) is
  // not walked through and hashed at every diskette: the walk stops past these.
  static constexpr size_t kMaxEntries = 100000;
  static constexpr uint64_t kMaxBytes = uint64_t{4} << 30;

  explicit FolderVolume(const std::string& root) {
    facts_.source = root;
    facts_.kind = SourceKind::kFolder;
    facts_.file_system = "folder";
    struct statvfs fs {};
    if (statvfs(root.c_str(), &fs) == 0) {
      facts_.free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
      facts_.total_bytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    }
  }

  // 0, or errno of a directory that could not be read.
  int Walk(const std::string& host, const std::string& dos, int depth,
           std::vector<std::pair<dev_t, ino_t>>& above) {
    std::vector<HostEntry> found;
    if (const int error = ListHostDirectory(host, found)) return error;
    const std::vector<ShortName> short_names = ShortNamesOf(found);
    for (size_t i = 0; i < found.size(); ++i) {
      const HostEntry& h = found[i];
      VolumeEntry entry;
      entry.name = short_names[i].name;
      entry.extension = short_names[i].extension;
      entry.path = dos + entry.name + (entry.extension.empty() ? "" : "." + entry.extension);
      entry.is_directory = h.is_directory;
      entry.size = h.is_directory ? 0 : h.size;
      const DosTime t = DosTimeOf(h.mtime);
      entry.year = t.year, entry.month = t.month, entry.day = t.day;
      entry.hour = t.hour, entry.minute = t.minute, entry.second = t.second;
      entry.attributes = static_cast<uint8_t>((h.is_directory ? kAttrDirectory : kAttrArchive) |
                                              ((h.mode & S_IWUSR) == 0 ? kAttrReadOnly : 0));
      const std::string child = host + "/" + h.name;
      const std::string child_dos = entry.path + "\\";
      bytes_ += entry.size;
      entries_.push_back(std::move(entry));
      host_paths_.push_back(child);
      if (entries_.size() > kMaxEntries || bytes_ > kMaxBytes) return EFBIG;
      if (!h.is_directory || depth + 1 >= kMaxDepth) continue;
      const std::pair<dev_t, ino_t> id{h.device, h.inode};
      if (std::find(above.begin(), above.end(), id) != above.end()) continue;
      above.push_back(id);
      const int error = Walk(child, child_dos, depth + 1, above);
      above.pop_back();
      if (error != 0) return error;
    }
    return 0;
  }

  const VolumeFacts& Facts() const override { return facts_; }
  const std::vector<VolumeEntry>& Entries() const override { return entries_; }

  std::string ReadFile(size_t index, const ByteSink& sink) override {
    const int fd = open(host_paths_[index].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::vector<uint8_t> buffer(1 << 16);
    std::string problem;
    for (;;) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) problem = std::strerror(errno);
      if (got <= 0) break;
      sink(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
    }
    close(fd);
    return problem;
  }

  std::string ReadImage(const ByteSink&) override { return {}; }

 private:
  VolumeFacts facts_;
  std::vector<VolumeEntry> entries_;
  std::vector<std::string> host_paths_;
  uint64_t bytes_ = 0;  // of the files found so far
};

}  // namespace

DirectoryDrive::DirectoryDrive(std::string path) : path_(std::move(path)) {}

int DirectoryDrive::ReadRoot(DirectoryListing& listing) {
  listing = DirectoryListing{};
  std::vector<HostEntry> found;
  if (const int error = ListHostDirectory(path_, found)) {
    const bool missing = error == ENOENT || error == ENOTDIR || error == ENOMEDIUM ||
                         error == ENXIO || error == ENODEV;
    return missing ? kErrDriveNotReady : kErrMediaFailure;
  }
  const std::vector<ShortName> short_names = ShortNamesOf(found);
  for (size_t i = 0; i < found.size(); ++i) {
    DirectoryEntry entry;
    entry.name = short_names[i].name;
    entry.extension = short_names[i].extension;
    entry.is_directory = found[i].is_directory;
    entry.size = found[i].is_directory
                     ? 0
                     : static_cast<uint32_t>(std::min<uint64_t>(found[i].size, UINT32_MAX));
    SetDateTime(entry, found[i].mtime);
    listing.entries.push_back(std::move(entry));
  }
  struct statvfs fs {};
  if (statvfs(path_.c_str(), &fs) == 0) {
    listing.free_bytes = std::min<uint64_t>(
        static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize), kMaxFreeBytes);
  }
  return 0;
}

std::unique_ptr<DisketteVolume> DirectoryDrive::OpenVolume(std::string& problem) {
  auto volume = std::make_unique<FolderVolume>(path_);
  std::vector<std::pair<dev_t, ino_t>> above;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) above.emplace_back(st.st_dev, st.st_ino);
  if (const int error = volume->Walk(path_, "", 0, above)) {
    problem = error == EFBIG ? path_ + ": more than " + std::to_string(FolderVolume::kMaxEntries) +
                                   " entries or 4 GiB of files, far more than a diskette holds"
                             : path_ + ": " + std::strerror(error);
    return nullptr;
  }
  return volume;
}

}  // namespace dz
