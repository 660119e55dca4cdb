#include "drives/image_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/run_error.h"

namespace dz {

namespace {

constexpr std::string_view kZip("PK\x03\x04", 4);
constexpr std::string_view kEmptyZip("PK\x05\x06", 4);
constexpr std::string_view k7z("7z\xBC\xAF\x27\x1C", 6);
constexpr std::string_view kGzip("\x1F\x8B", 2);

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

std::string_view HeadText(std::span<const uint8_t> head) {
  return {reinterpret_cast<const char*>(head.data()), head.size()};
}

// The name a gzip file's one member goes by: the file's name without ".gz".
std::string GzipMemberName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 3 && (name.ends_with(".gz") || name.ends_with(".GZ"))) {
    name.resize(name.size() - 3);
  }
  return name;
}

// Opens the archive at `path` for reading, its format told by its first bytes. Sets `gzip`
// when it is a gzip file, whose one member has no name of its own.
int OpenArchive(const std::string& path, Archive& out, bool& gzip, std::string& problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    problem = "open(" + path + "): " + std::strerror(error);
    return error == ENOENT || error == ENOTDIR ? kErrDriveNotReady : kErrMediaFailure;
  }
  std::array<uint8_t, 8> head{};
  ssize_t got = pread(fd, head.data(), head.size(), 0);
  close(fd);
  std::string_view text = HeadText(std::span(head.data(), got > 0 ? size_t(got) : 0));
  gzip = text.starts_with(kGzip);
  Archive a(archive_read_new());
  if (gzip) {
    // A gzip file is one compressed stream, read as the raw format through the gzip filter.
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_raw(a.get());
  } else {
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
  }
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    problem = "not a readable archive: " + std::string(archive_error_string(a.get()));
    return kErrMediaFailure;
  }
  out = std::move(a);
  return 0;
}

std::string ArchiveProblem(archive* a, const std::string& what) {
  const char* text = archive_error_string(a);
  return what + ": " + (text != nullptr ? text : "damaged archive");
}

// Calls `visit(name, archive)` for each regular file of the archive at `path` until it
// returns false. Returns 0, or 71 or 72 with `problem` set when the archive cannot be opened
// or read to its end.
template <typename Visit>
int ForEachMember(const std::string& path, std::string& problem, Visit visit) {
  Archive a;
  bool gzip = false;
  if (int error = OpenArchive(path, a, gzip, problem); error != 0) {
    return error;
  }
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    const char* name = archive_entry_pathname(entry);
    if (gzip) {
      if (!visit(GzipMemberName(path), a.get(), entry)) return 0;
    } else if (archive_entry_filetype(entry) == AE_IFREG && name != nullptr) {
      if (!visit(std::string(name), a.get(), entry)) return 0;
    }
  }
  if (status != ARCHIVE_EOF) {
    problem = ArchiveProblem(a.get(), "damaged archive");
    return kErrMediaFailure;
  }
  return 0;
}

}  // namespace

bool IsArchive(std::span<const uint8_t> head) {
  std::string_view text = HeadText(head);
  return text.starts_with(kZip) || text.starts_with(kEmptyZip) || text.starts_with(k7z) ||
         text.starts_with(kGzip);
}

int ListArchive(const std::string& path, std::vector<std::string>& members, std::string& problem) {
  members.clear();
  int error = ForEachMember(path, problem, [&](const std::string& name, archive*, archive_entry*) {
    members.push_back(name);
    return true;
  });
  if (error != 0) {
    members.clear();
  }
  return error;
}

int ReadArchiveMember(const std::string& path, const std::string& member,
                      std::vector<uint8_t>& bytes, std::string& problem,
                      const BytesObserver& observe, uint64_t limit) {
  bytes.clear();
  bool found = false;
  int error = 0;
  int walked =
      ForEachMember(path, problem, [&](const std::string& name, archive* a, archive_entry* entry) {
        if (name != member) {
          return true;
        }
        found = true;
        // A zip's directory states the size: one over the limit is refused before any of
        // the member is decompressed. A size not stated, or one that lies, is still held
        // to the limit as the bytes come.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
          const uint64_t stated = uint64_t(archive_entry_size(entry));
          if (stated > limit) {
            problem = "archive member " + member + " of " + std::to_string(stated) +
                      " bytes is larger than " + std::to_string(limit) + " bytes";
            error = kErrMediaFailure;
            return false;
          }
          // Room for the stated size, up to a few megabytes: a size that lies cannot make
          // the reader take memory the member never fills.
          constexpr uint64_t kReserveAtMost = 4 << 20;
          bytes.reserve(size_t(std::min(stated, kReserveAtMost)));
        }
        std::array<uint8_t, 64 * 1024> block;
        for (;;) {
          la_ssize_t got = archive_read_data(a, block.data(), block.size());
          if (got == 0) {
            return false;
          }
          if (got < 0) {
            problem = ArchiveProblem(a, "damaged archive member " + member);
          } else if (bytes.size() + size_t(got) > limit) {
            problem =
                "archive member " + member + " larger than " + std::to_string(limit) + " bytes";
          } else {
            bytes.insert(bytes.end(), block.begin(), block.begin() + got);
            if (observe) observe(std::span<const uint8_t>(block.data(), size_t(got)));
            continue;
          }
          error = kErrMediaFailure;
          return false;
        }
      });
  if (walked != 0 || error != 0 || !found) {
    bytes.clear();
    if (walked == 0 && error == 0) {
      problem = "no member " + member + " in the archive";
    }
    return walked != 0 ? walked : kErrMediaFailure;
  }
  return 0;
}

}  // namespace dz
