#include "drives/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/run_error.h"
#include "drives/disk_partitions.h"
#include "drives/image_archive.h"
#include "drives/sector_image.h"

namespace dz {

namespace {

// The bytes looked at to tell what an image is: a boot sector's worth.
constexpr size_t kHeadBytes = 512;
// The most bytes of a sector image file read into memory for the library to decode.
constexpr uint64_t kMaxSectorImageFileBytes = 64ull << 20;

constexpr const char* kImageExtensions[] = {".img", ".ima", ".dsk", ".vfd", ".flp",
                                            ".imd", ".td0", ".cqm", ".cfi", ".hdd",
                                            ".vhd", ".zip", ".imz", ".7z",  ".gz"};

// Errors that mean nothing is there to read; they become kErrDriveNotReady, and others
// kErrMediaFailure.
bool NoMedium(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENOMEDIUM || error == ENXIO ||
         error == ENODEV;
}

// An open image file or device, which it closes.
class FileBytes : public ByteReader {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  ~FileBytes() override { close(fd_); }
  // A copy would close the same descriptor a second time.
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
    // fstat gives no size for a block device, so the end is sought. The moved file position does
    // no harm, as Read uses pread with its own offsets.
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

  // Fills `out` whole or fails. pread may return less than asked: if 200 of 512 bytes come, the
  // next round asks for 312 at offset + 200.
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
      // The file has shrunk since Measure, or the read goes past its end; without this check the
      // loop would not finish.
      if (got == 0) {
        problem = "ended before its size";
        return kErrMediaFailure;
      }
      done += static_cast<size_t>(got);
    }
    return 0;
  }

 private:
  // To be called right after the failing system call, since it reads errno.
  static int Fail(std::string& problem) {
    int error = errno;
    problem = std::strerror(error);
    return NoMedium(error) ? kErrDriveNotReady : kErrMediaFailure;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
};

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads up to the first `count` bytes.
int ReadHead(ByteReader& bytes, size_t count, std::vector<uint8_t>& head, std::string& problem) {
  head.assign(std::min<uint64_t>(count, bytes.Size()), 0);
  return bytes.Read(0, head, problem);
}

}  // namespace

bool HasImageExtension(const std::string& path) {
  // A slash found last means that the dot, if there is one, belongs to a folder: "/sets.img/disk"
  // has no extension, while "A.IMA" has ".ima" after lowering.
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

ImageName ParseImageName(const std::string& name) {
  ImageName parsed{name, "", 0};
  struct stat st {};
  // A path that exists is taken whole, so a file with '!' or '@' in its own name can still be
  // opened.
  if (stat(name.c_str(), &st) == 0) {
    return parsed;
  }
  std::string rest = name;
  size_t at = rest.rfind('@');
  // One to three digits after the last '@' name a partition, which keeps stoi in range:
  // "disk.hdd@1" gives file "disk.hdd" and partition 1, while "x@1234" stays a file name.
  if (at != std::string::npos && at + 1 < rest.size() && rest.size() - at <= 4 &&
      std::all_of(rest.begin() + at + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    parsed.names_partition = true;
    parsed.partition = std::stoi(rest.substr(at + 1));
    rest.resize(at);
  }
  parsed.file = rest;
  // Tried from the left, and the first '!' with a regular file before it splits the name. For
  // "a!b.zip!C.IMA" with no file "a", the file is "a!b.zip" and the member "C.IMA".
  for (size_t bang = rest.find('!'); bang != std::string::npos; bang = rest.find('!', bang + 1)) {
    if (IsRegularFile(rest.substr(0, bang))) {
      parsed.file = rest.substr(0, bang);
      parsed.member = rest.substr(bang + 1);
      break;
    }
  }
  return parsed;
}

std::vector<std::string> ImageMembers(const std::vector<std::string>& members) {
  std::vector<std::string> images;
  std::copy_if(members.begin(), members.end(), std::back_inserter(images),
               [](const std::string& m) { return HasImageExtension(m); });
  // A lone member is taken whatever its name; with two or more, only the extension can tell which
  // are images.
  if (images.empty() && members.size() == 1) {
    images = members;
  }
  return images;
}

ImageSource::~ImageSource() = default;

// The optional tells contents of no bytes from contents not held. The view lasts only as long as
// this source.
std::optional<std::span<const uint8_t>> ImageSource::ContentsInMemory() const {
  if (!contents_in_memory_) return std::nullopt;
  return std::span<const uint8_t>(in_memory_);
}

int ImageSource::Open(const std::string& name, std::unique_ptr<ImageSource>& source,
                      std::string& problem, const BytesObserver& observe, uint64_t hold_up_to) {
  source.reset();
  const ImageName parsed = ParseImageName(name);
  auto open_failed = [&](const std::string& why, int error) {
    problem = "open(" + name + "): " + why;
    return error;
  };
  auto read_failed = [&](const std::string& why, int error = kErrMediaFailure) {
    problem = "read(" + name + "): " + why;
    return error;
  };

  struct stat st {};
  if (stat(parsed.file.c_str(), &st) != 0) {
    int error = errno;
    return open_failed(std::strerror(error),
                       NoMedium(error) ? kErrDriveNotReady : kErrMediaFailure);
  }
  // Only files and block devices are opened: opening a FIFO would wait for a writer.
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    return open_failed("neither an image file nor a block device", kErrMediaFailure);
  }
  int fd = open(parsed.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    return open_failed(std::strerror(error),
                       NoMedium(error) ? kErrDriveNotReady : kErrMediaFailure);
  }
  std::unique_ptr<ImageSource> opened(new ImageSource);
  auto file = std::make_unique<FileBytes>(fd);
  std::string why;
  if (int error = file->Measure(why); error != 0) {
    return read_failed(why, error);
  }
  ByteReader* contents = file.get();
  opened->layers_.push_back(std::move(file));

  std::vector<uint8_t> head;
  if (int error = ReadHead(*contents, kHeadBytes, head, why); error != 0) {
    return read_failed(why, error);
  }
  bool archive = S_ISREG(st.st_mode) && IsArchive(head);
  opened->from_device_ = S_ISBLK(st.st_mode);
  if (!archive && S_ISREG(st.st_mode) && hold_up_to > 0 && contents->Size() <= hold_up_to) {
    // Read in one go; the file is closed and its bytes stand for it from now on.
    opened->in_memory_.resize(contents->Size());
    if (int error = contents->Read(0, opened->in_memory_, why); error != 0) {
      return read_failed(why, error);
    }
    // The bytes in memory stand for the file from now on, and a feed reads an image once:
    // the file's pages are let go from the system's cache. A feed of more images than
    // memory holds then neither pushes the rest of the machine's cache out nor spends its
    // time in the kernel reclaiming pages, which made a long feed of freshly written images
    // slower for every image the longer it ran.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    opened->contents_in_memory_ = true;
    opened->layers_.front() = std::make_unique<MemoryBytes>(opened->in_memory_);
    contents = opened->layers_.front().get();
    if (int error = ReadHead(*contents, kHeadBytes, head, why); error != 0) {
      return read_failed(why, error);
    }
  }
  if (!parsed.member.empty() && !archive) {
    return read_failed("not an archive, so it has no member " + parsed.member);
  }
  std::string image_name = parsed.file;
  if (archive) {
    std::string member = parsed.member;
    if (member.empty()) {
      std::vector<std::string> members;
      if (int error = ListArchive(parsed.file, members, why); error != 0) {
        return read_failed(why, error);
      }
      std::vector<std::string> images = ImageMembers(members);
      if (images.size() != 1) {
        return read_failed(images.empty() ? "no diskette image in the archive"
                                          : std::to_string(images.size()) +
                                                " diskette images in the archive; name one as " +
                                                parsed.file + "!" + images.front());
      }
      member = images.front();
    }
    std::vector<uint8_t> bytes;
    if (int error = ReadArchiveMember(parsed.file, member, bytes, why, observe); error != 0) {
      return read_failed(why, error);
    }
    opened->contents_observed_ = static_cast<bool>(observe);
    opened->in_memory_ = std::move(bytes);
    opened->contents_in_memory_ = true;
    auto in_memory = std::make_unique<MemoryBytes>(opened->in_memory_);
    contents = in_memory.get();
    opened->layers_.push_back(std::move(in_memory));
    image_name = member;
    if (int error = ReadHead(*contents, kHeadBytes, head, why); error != 0) {
      return read_failed(why, error);
    }
    if (IsArchive(head)) {
      return read_failed("an archive inside the archive");
    }
  }
  opened->contents_ = contents;

  ByteReader* disk = contents;
  if (std::string type = SectorImageType(head, image_name); !type.empty()) {
    if (contents->Size() > kMaxSectorImageFileBytes) {
      return read_failed("a " + type + " image of " + std::to_string(contents->Size()) + " bytes");
    }
    std::vector<uint8_t> bytes;
    std::optional<std::span<const uint8_t>> image = opened->ContentsInMemory();
    if (!image) {
      bytes.resize(contents->Size());
      if (int error = contents->Read(0, bytes, why); error != 0) {
        return read_failed(why, error);
      }
      image = bytes;
      if (observe) {
        observe(bytes);
        opened->contents_observed_ = true;
      }
    }
    std::unique_ptr<SectorImageBytes> decoded = SectorImageBytes::Open(*image, type, why);
    if (!decoded) {
      return read_failed(why);
    }
    disk = decoded.get();
    opened->layers_.push_back(std::move(decoded));
  }
  if (uint64_t disk_bytes = 0; FixedVhdDisk(*disk, disk_bytes)) {
    auto window = std::make_unique<WindowBytes>(*disk, 0, disk_bytes);
    disk = window.get();
    opened->layers_.push_back(std::move(window));
  } else if (disk == contents && ExpandingVhdDisk(head)) {
    return read_failed("a dynamic or differencing VHD: only fixed ones are read");
  }

  // A volume at the start of the disk (a diskette, a stick without partitions) is taken as
  // it is unless a partition is named; otherwise the partition table is read.
  DiskPartition partition;
  if (!parsed.names_partition) {
    FatLayout layout;
    FatReadResult whole = ReadFatLayout(*disk, layout);
    if (whole.error == 0) {
      opened->volume_ = disk;
      source = std::move(opened);
      return 0;
    }
    FatReadResult chosen = ChooseFatPartition(*disk, partition);
    if (chosen.error != 0) {
      // Without a partition table the volume's own reason is the one that counts.
      return read_failed(
          chosen.problem.starts_with("no partition table") ? whole.problem : chosen.problem,
          chosen.problem.starts_with("no partition table") ? whole.error : chosen.error);
    }
  } else if (FatReadResult chosen = ChoosePartition(*disk, parsed.partition, partition);
             chosen.error != 0) {
    return read_failed(chosen.problem, chosen.error);
  }
  auto window = std::make_unique<WindowBytes>(*disk, partition.start, partition.length);
  opened->volume_ = window.get();
  opened->layers_.push_back(std::move(window));
  source = std::move(opened);
  return 0;
}

}  // namespace dz
