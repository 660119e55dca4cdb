#include "drives/sector_image.h"

#include <libdsk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/run_error.h"

namespace dz {

namespace {

// The most bytes a decoded diskette may hold: more than any diskette format, so that a
// damaged header cannot claim gigabytes.
constexpr uint64_t kMaxDecodedBytes = 64ull << 20;

struct Mark {
  std::string_view bytes;
  const char* type;
};
constexpr Mark kMarks[] = {
    {"IMD ", "imd"},
    {std::string_view("TD\0", 3), "tele"},
    {std::string_view("td\0", 3), "tele"},  // advanced compression
    {"CQ\x14", "copyqm"},
    {"ACT Apricot disk image\x1a\x04", "apridisk"},
    {"EXTENDED CPC DSK File", "edsk"},
    {"MV - CPC", "dsk"},
    {"LBS\x01", "ldbs"},
    {"QRST", "qrst"},
};

std::string LowerExtension(const std::string& name) {
  size_t dot = name.find_last_of("./");
  if (dot == std::string::npos || name[dot] != '.') {
    return {};
  }
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::string LibraryProblem(const char* what, dsk_err_t error) {
  return std::string(what) + ": " + dsk_strerror(error);
}

// An anonymous file in memory holding the image, which the library opens by name.
class MemoryFile {
 public:
  explicit MemoryFile(std::span<const uint8_t> bytes) {
    fd_ = memfd_create("dizoruz-image", MFD_CLOEXEC);
    if (fd_ < 0) {
      return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
      done += static_cast<size_t>(wrote);
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
};

// The library's progress messages are not wanted on the terminal.
void Quiet(const char*) {}
void QuietEnd() {}

}  // namespace

std::string SectorImageType(std::span<const uint8_t> head, const std::string& name) {
  std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  for (const Mark& mark : kMarks) {
    if (text.starts_with(mark.bytes)) {
      return mark.type;
    }
  }
  return LowerExtension(name) == "cfi" ? "cfi" : "";
}

// The open driver, its geometry and the anonymous file it reads.
struct SectorImageBytes::Library {
  explicit Library(std::span<const uint8_t> image) : file(image) {}
  ~Library() {
    if (driver != nullptr) dsk_close(&driver);
  }
  MemoryFile file;
  DSK_PDRIVER driver = nullptr;
  DSK_GEOMETRY geometry{};
  std::vector<uint8_t> sector;
};

SectorImageBytes::SectorImageBytes(std::unique_ptr<Library> library)
    : library_(std::move(library)) {
  const DSK_GEOMETRY& g = library_->geometry;
  sector_bytes_ = g.dg_secsize;
  size_ = uint64_t{g.dg_cylinders} * g.dg_heads * g.dg_sectors * sector_bytes_;
  library_->sector.resize(sector_bytes_);
}

SectorImageBytes::~SectorImageBytes() = default;

std::unique_ptr<SectorImageBytes> SectorImageBytes::Open(std::span<const uint8_t> image,
                                                         const std::string& type,
                                                         std::string& problem) {
  dsk_reportfunc_set(Quiet, QuietEnd);
  auto library = std::make_unique<Library>(image);
  if (!library->file.Ok()) {
    problem = std::string("memfd_create: ") + std::strerror(errno);
    return nullptr;
  }
  std::string name = library->file.Name();
  if (dsk_err_t error = dsk_open(&library->driver, name.c_str(), type.c_str(), nullptr);
      error != DSK_ERR_OK) {
    library->driver = nullptr;
    problem = LibraryProblem(("not a readable " + type + " image").c_str(), error);
    return nullptr;
  }
  DSK_GEOMETRY& g = library->geometry;
  if (dsk_err_t error = dsk_getgeom(library->driver, &g); error != DSK_ERR_OK) {
    problem = LibraryProblem((type + " image without a diskette geometry").c_str(), error);
    return nullptr;
  }
  uint64_t bytes = uint64_t{g.dg_cylinders} * g.dg_heads * g.dg_sectors * g.dg_secsize;
  if (bytes == 0 || bytes > kMaxDecodedBytes || g.dg_secsize < 128 || g.dg_secsize > 8192) {
    problem = type + " image of " + std::to_string(g.dg_cylinders) + " cylinders, " +
              std::to_string(g.dg_heads) + " heads, " + std::to_string(g.dg_sectors) +
              " sectors of " + std::to_string(g.dg_secsize) + " bytes";
    return nullptr;
  }
  return std::unique_ptr<SectorImageBytes>(new SectorImageBytes(std::move(library)));
}

int SectorImageBytes::Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) {
  if (offset > size_ || out.size() > size_ - offset) {
    problem = "read past the end of the image";
    return kErrMediaFailure;
  }
  size_t done = 0;
  while (done < out.size()) {
    uint64_t at = offset + done;
    uint64_t sector = at / sector_bytes_;
    uint64_t within = at % sector_bytes_;
    size_t count =
        static_cast<size_t>(std::min<uint64_t>(sector_bytes_ - within, out.size() - done));
    if (dsk_err_t error = dsk_lread(library_->driver, &library_->geometry, library_->sector.data(),
                                    static_cast<dsk_lsect_t>(sector));
        error != DSK_ERR_OK) {
      problem = LibraryProblem(("sector " + std::to_string(sector)).c_str(), error);
      return kErrMediaFailure;
    }
    std::memcpy(out.data() + done, library_->sector.data() + within, count);
    done += count;
  }
  return 0;
}

}  // namespace dz
