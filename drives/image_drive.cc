#include "drives/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "base/run_error.h"
#include "drives/directory_drive.h"
#include "drives/fat_tree.h"
#include "drives/fat_volume.h"

namespace dz {

namespace {

constexpr const char* kImageExtensions[] = {".img", ".ima", ".dsk", ".vfd", ".flp"};

bool NoMedium(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENOMEDIUM || error == ENXIO ||
         error == ENODEV;
}

// An open image file or device, which it closes.
class FileBytes : public ByteReader {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  ~FileBytes() override { close(fd_); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Finds the size of an image file, or of the medium in a block device: 0, 71 or 72.
  int Measure(std::string& problem) {
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
      return Fail(problem);
    }
    if (S_ISREG(st.st_mode)) {
      size_ = static_cast<uint64_t>(st.st_size);
      return 0;
    }
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) {
      return Fail(problem);
    }
    // A removable drive without a diskette may open as a device of no size.
    if (end == 0) {
      problem = "no medium";
      return kErrDriveNotReady;
    }
    size_ = static_cast<uint64_t>(end);
    return 0;
  }

  uint64_t Size() const override { return size_; }

  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t got =
          pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        return Fail(problem);
      }
      if (got == 0) {
        problem = "ended before its size";
        return kErrMediaFailure;
      }
      done += static_cast<size_t>(got);
    }
    return 0;
  }

 private:
  static int Fail(std::string& problem) {
    int error = errno;
    problem = std::strerror(error);
    return NoMedium(error) ? kErrDriveNotReady : kErrMediaFailure;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace

bool HasImageExtension(const std::string& path) {
  size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') {
    return false;
  }
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), extension) !=
         std::end(kImageExtensions);
}

bool IsImageSource(const std::string& source) {
  struct stat st {};
  if (stat(source.c_str(), &st) == 0) {
    return !S_ISDIR(st.st_mode);
  }
  return HasImageExtension(source) || source.starts_with("/dev/");
}

ImageDrive::ImageDrive(std::string path) : path_(std::move(path)) {}

namespace {

// Opens an image file or a block device for reading and measures it: 0, or 71 / 72 with
// `problem` saying why.
int OpenSource(const std::string& path, std::unique_ptr<FileBytes>& bytes, std::string& problem) {
  auto failed = [&](const char* op, int error) {
    problem = std::string(op) + "(" + path + "): " + std::strerror(error);
    return NoMedium(error) ? kErrDriveNotReady : kErrMediaFailure;
  };
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return failed("open", errno);
  }
  // Only files and block devices are opened: opening a FIFO would wait for a writer.
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    problem = "open(" + path + "): neither an image file nor a block device";
    return kErrMediaFailure;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return failed("open", errno);
  }
  bytes = std::make_unique<FileBytes>(fd);
  std::string why;
  const int error = bytes->Measure(why);
  if (error != 0) problem = "read(" + path + "): " + why;
  return error;
}

}  // namespace

int ImageDrive::ReadRoot(DirectoryListing& listing) {
  listing = DirectoryListing{};
  std::unique_ptr<FileBytes> bytes;
  std::string problem;  // told by OpenVolume; a listing gives only the number
  int error = OpenSource(path_, bytes, problem);
  if (error == 0) error = ReadFatRoot(*bytes, listing).error;
  listing.free_bytes = std::min(listing.free_bytes, DirectoryDrive::kMaxFreeBytes);
  return error;
}

std::unique_ptr<DisketteVolume> ImageDrive::OpenVolume(std::string& problem) {
  std::unique_ptr<FileBytes> bytes;
  if (OpenSource(path_, bytes, problem) != 0) return nullptr;
  VolumeFacts facts;
  facts.source = path_;
  struct stat st {};
  facts.kind = stat(path_.c_str(), &st) == 0 && S_ISBLK(st.st_mode) ? SourceKind::kDevice
                                                                    : SourceKind::kImage;
  std::unique_ptr<DisketteVolume> volume = OpenFatTree(std::move(bytes), facts, problem);
  if (!volume) problem = "read(" + path_ + "): " + problem;
  return volume;
}

}  // namespace dz
