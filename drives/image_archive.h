// Archives that hold diskette images (.zip and WinImage's .imz, .7z, .gz), read with the
// archive library straight into memory: nothing is extracted to disk.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dz {

// The most bytes one member is read for.
inline constexpr uint64_t kMaxArchiveMemberBytes = 1ull << 30;

// True when the first bytes of a file are those of a zip, 7z or gzip archive.
bool IsArchive(std::span<const uint8_t> head);

// The names of the regular files in the archive at `path`, in archive order; a gzip file
// holds one, named as the file without its ".gz". Returns 0, or 71 when the file is missing,
// or 72 with `problem` set when it cannot be read as an archive.
int ListArchive(const std::string& path, std::vector<std::string>& members, std::string& problem);

// The contents of member `member`, checked as the archive's format checks them (a CRC, for
// zip and 7z). Returns 0, 71 or 72 as ListArchive does; 72 also when there is no such
// member, its data is damaged, or it holds more than `limit` bytes: refused at once when the
// archive states a size over it (a zip's directory does), and stopped at it otherwise.
// `observe`, when given, sees the member's bytes piece by piece, in order, as they are
// decompressed.
using BytesObserver = std::function<void(std::span<const uint8_t>)>;
int ReadArchiveMember(const std::string& path, const std::string& member,
                      std::vector<uint8_t>& bytes, std::string& problem,
                      const BytesObserver& observe = {}, uint64_t limit = kMaxArchiveMemberBytes);

}  // namespace dz
