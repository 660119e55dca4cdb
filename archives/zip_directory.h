// The central directory of a ZIP archive, read by hand for what libarchive does not give:
// each member's packed size and stored CRC, and the archive comment. Only the bytes in
// memory are read; a directory that runs past them ends the list where it does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dz {

struct ZipDirectoryEntry {
  std::string name;  // as stored
  uint32_t crc32 = 0;
  uint64_t packed = 0;
  uint64_t size = 0;
};

struct ZipDirectory {
  bool found = false;   // an end-of-directory record was there
  std::string comment;  // as stored
  std::vector<ZipDirectoryEntry> entries;
  bool truncated = false;  // the directory claims more than the bytes hold
};

ZipDirectory ReadZipDirectory(std::span<const uint8_t> bytes);

}  // namespace dz
