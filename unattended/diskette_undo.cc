/*
 * Repairs the catalogue after a diskette that was not finished, in two situations. At start-up the
 * end of DISK1.IDX is searched backwards for lines of a DiskId that was never counted, and the
 * file is cut there. During a run, the state of both files is taken as a diskette starts and put
 * back if the run fails before that diskette is counted. Remembering has to come before the first
 * write of the diskette, and a remembered state is used at most once.
 */
#include "unattended/diskette_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/host_file.h"
#include "catalog/index_reader.h"
#include "hostfiles/dos_files.h"

namespace dz {
namespace {

bool Exists(const std::string& path, uint64_t& length) {
  // When false is returned, `length` keeps its old value, so it means something only together with
  // a true result.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  length = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string Failure(const char* op, const std::string& path) {
  return std::string(op) + "(" + path + "): " + std::strerror(errno);
}

// More than any diskette's root directory holds in lines.
constexpr uint64_t kTailBytes = 1 << 20;

}  // namespace

int DropUnfinishedDiskette(const DosFiles& files, const std::string& next_disk_id,
                           std::string& problem) {
  const std::string index = files.HostPath("DISK1.IDX");
  uint64_t length = 0;
  if (!Exists(index, length) || length == 0) return 0;
  // Only the last 1048576 bytes are read. An index of 1048600 bytes gives start 24, and offsets in
  // `tail` are then 24 less than those in the file.
  const uint64_t start = length > kTailBytes ? length - kTailBytes : 0;
  const int fd = open(index.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = Failure("open", index);
    return -1;
  }
  std::string tail(static_cast<size_t>(length - start), '\0');
  const ssize_t got = pread(fd, tail.data(), tail.size(), static_cast<off_t>(start));
  close(fd);
  if (got != static_cast<ssize_t>(tail.size())) {
    problem = Failure("read", index);
    return -1;
  }
  // Only whole lines; a file that does not end with a line end is left as it is.
  if (tail.back() != '\n') return 0;
  size_t keep = tail.size();
  int dropped = 0;
  while (keep > 0) {
    // The search begins at keep - 2 to step over the line's own line end. With "A\nB\n" keep is 4,
    // the line end at 1 is found and the line starts at 2; for the line before it none is found
    // and the start is 0.
    const size_t begin = keep >= 2 ? tail.rfind('\n', keep - 2) : std::string::npos;
    const size_t line_start = begin == std::string::npos ? 0 : begin + 1;
    if (line_start == 0 && start > 0) break;  // the line may begin before the tail
    std::string_view line(tail.data() + line_start, keep - line_start);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The first line of another DiskId ends the walk, so only an unbroken group at the very end is
    // cut.
    if (ParseIndexLine(line).disk_id != next_disk_id) break;
    keep = line_start;
    ++dropped;
  }
  if (dropped > 0 && truncate(index.c_str(), static_cast<off_t>(start + keep)) != 0) {
    problem = Failure("truncate", index);
    return -1;
  }
  return dropped;
}

// FILTYPS.DAT is kept whole in memory, but for DISK1.IDX the length is enough, which holds only
// while a diskette adds lines at its end and changes none before them.
void DisketteUndo::Remember() {
  const std::string categories = files_.HostPath("FILTYPS.DAT");
  uint64_t length = 0;
  categories_existed_ = Exists(categories, length);
  categories_.clear();
  categories_unread_.clear();
  if (categories_existed_) {
    if (const int failure = ReadHostFile(categories, categories_); failure != 0) {
      categories_unread_ = "read(" + categories + "): " + std::strerror(failure);
    }
  }
  index_existed_ = Exists(files_.HostPath("DISK1.IDX"), index_length_);
  remembered_ = true;
}

std::string DisketteUndo::TakeBack() {
  if (!remembered_) return {};
  // Cleared before the work, so that a second call does nothing even if this one fails halfway.
  remembered_ = false;
  const std::string categories = files_.HostPath("FILTYPS.DAT");
  if (!categories_unread_.empty()) {
    // What was not read whole is not written back: the file stays as the run left it.
  } else if (categories_existed_) {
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
  // Reported last, so that DISK1.IDX has been cut back even when FILTYPS.DAT had to be left alone.
  if (!categories_unread_.empty()) {
    return "FILTYPS.DAT, unread as the diskette started (" + categories_unread_ +
           "), is left as the run left it";
  }
  return {};
}

}  // namespace dz
