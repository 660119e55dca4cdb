#include "drives/directory_drive.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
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
};

void SetDateTime(DirectoryEntry& entry, time_t mtime) {
  std::tm local{};
  localtime_r(&mtime, &local);
  entry.year = local.tm_year + 1900;
  entry.month = local.tm_mon + 1;
  entry.day = local.tm_mday;
  entry.hour = local.tm_hour;
  entry.minute = local.tm_min;
  // A DOS directory entry holds the years 1980 to 2107.
  if (entry.year < 1980) {
    entry.year = 1980, entry.month = 1, entry.day = 1, entry.hour = 0, entry.minute = 0;
  } else if (entry.year > 2107) {
    entry.year = 2107, entry.month = 12, entry.day = 31, entry.hour = 23, entry.minute = 59;
  }
}

}  // namespace

DirectoryDrive::DirectoryDrive(std::string path) : path_(std::move(path)) {}

int DirectoryDrive::ReadRoot(DirectoryListing& listing) {
  listing = DirectoryListing{};
  DIR* dir = opendir(path_.c_str());
  if (!dir) {
    bool missing = errno == ENOENT || errno == ENOTDIR || errno == ENOMEDIUM || errno == ENXIO ||
                   errno == ENODEV;
    return missing ? kErrDriveNotReady : kErrMediaFailure;
  }
  std::vector<HostEntry> found;
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    found.push_back(HostEntry{entry->d_name, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size),
                              st.st_mtime});
    errno = 0;
  }
  int read_error = errno;
  closedir(dir);
  if (read_error != 0) return read_error == ENOMEDIUM ? kErrDriveNotReady : kErrMediaFailure;

  std::sort(found.begin(), found.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  std::vector<std::string> host_names;
  for (const HostEntry& entry : found) host_names.push_back(entry.name);
  std::vector<ShortName> short_names = ShortNames(host_names);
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

}  // namespace dz
