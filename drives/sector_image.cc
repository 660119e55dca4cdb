#include "drives/sector_image.h"

// libdsk.h uses size_t without including its header.
#include <cstddef>
// clang-format off
#include <libdsk.h>
// clang-format on
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// The library's "system error" on an image it reads from memory is a read that found the
// bytes missing or wrong (errno then says nothing about the image).
std::string LibraryProblem(const char* what, dsk_err_t error) {
  return std::string(what) + ": " +
         (error == DSK_ERR_SYSERR ? "damaged or cut short" : dsk_strerror(error));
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

// The sector IDs of one track as the image recorded them: how many, the lowest number and
// their common size; false when the driver cannot say or the track holds none or sectors of
// mixed sizes.
bool TrackLayout(DSK_PDRIVER driver, const DSK_GEOMETRY& geometry, dsk_pcyl_t cylinder,
                 dsk_phead_t head, dsk_psect_t& count, dsk_psect_t& first, size_t& size) {
  DSK_FORMAT* ids = nullptr;
  count = 0;
  dsk_err_t error = dsk_ptrackids(driver, &geometry, cylinder, head, &count, &ids);
  bool sound = error == DSK_ERR_OK && ids != nullptr && count > 0;
  if (sound) {
    first = ids[0].fmt_sector;
    size = ids[0].fmt_secsize;
    for (dsk_psect_t i = 0; i < count; ++i) {
      first = std::min(first, ids[i].fmt_sector);
      sound = sound && ids[i].fmt_secsize == size;
    }
  }
  std::free(ids);
  return sound;
}

// The geometry the image's own track records give, where its driver lists them: more
// trustworthy than one guessed from a boot sector, which the early diskettes lack.
void TakeTrackGeometry(DSK_PDRIVER driver, DSK_GEOMETRY& geometry) {
  constexpr dsk_pcyl_t kMaxCylinders = 86;
  dsk_psect_t count = 0, first = 0;
  size_t size = 0;
  if (!TrackLayout(driver, geometry, 0, 0, count, first, size)) {
    return;
  }
  DSK_GEOMETRY probed = geometry;
  probed.dg_sectors = count;
  probed.dg_secbase = first;
  probed.dg_secsize = size;
  dsk_psect_t other_count = 0, other_first = 0;
  size_t other_size = 0;
  probed.dg_heads = TrackLayout(driver, probed, 0, 1, other_count, other_first, other_size) &&
                            other_count == count && other_size == size
                        ? 2
                        : 1;
  dsk_pcyl_t cylinders = 1;
  while (cylinders < kMaxCylinders &&
         TrackLayout(driver, probed, cylinders, 0, other_count, other_first, other_size) &&
         other_count == count) {
    ++cylinders;
  }
  probed.dg_cylinders = cylinders;
  probed.dg_sidedness = SIDES_ALT;
  geometry = probed;
}

// The library keeps state of its own between calls (its report functions, its drivers'
// tables), so images are decoded and read on one thread at a time, whichever threads open
// them. Recursive: a failed open closes its driver while holding it.
std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}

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
    const std::lock_guard lock(LibraryLock());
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
  const std::lock_guard lock(LibraryLock());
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
  dsk_err_t guessed = dsk_getgeom(library->driver, &g);
  TakeTrackGeometry(library->driver, g);
  if (guessed != DSK_ERR_OK && g.dg_sectors == 0) {
    problem = LibraryProblem((type + " image without a diskette geometry").c_str(), guessed);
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
  const std::lock_guard lock(LibraryLock());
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
