// DAT files in the Logiqx XML form that preservation projects publish: a header naming the
// collection, then one game (or machine) per known disk or program, each with the size,
// CRC32, MD5 and SHA-1 of its images or files (rom and disk elements). Read with expat; a
// document that is no such DAT, or no well-formed XML, is refused with the line it failed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dz {

struct DatRom {
  std::string name;
  std::optional<uint64_t> size;
  std::string crc32, md5, sha1;  // lower-case hexadecimal, empty when the DAT gives none
};

struct DatGame {
  std::string name, description;
  std::vector<DatRom> roms;
};

struct DatFile {
  std::string name, description, version;  // of the header; the name may be empty
  std::vector<DatGame> games;
};

// Parses the XML text of a DAT. False with `error` ("line 12: mismatched tag", "no
// datafile element") when it is not one.
bool ParseLogiqxDat(std::string_view xml, DatFile& dat, std::string& error);

// Reads and parses the file at `path`; `error` begins with the path.
bool ReadLogiqxDat(const std::string& path, DatFile& dat, std::string& error);

}  // namespace dz
