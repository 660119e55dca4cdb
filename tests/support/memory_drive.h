// Drive A: in memory, for tests: a diskette of made-up files of a chosen number, or no
// diskette at all (the drive not ready).
#pragma once

#include <cstdint>
#include <string>

#include "pc/drive_a.h"

namespace dz::testing {

// Drive A: with a diskette of `count` files, or with none (not ready).
class MemoryDrive : public DriveA {
 public:
  int ReadRoot(DirectoryListing& listing) override {
    listing = DirectoryListing{};
    if (!ready) {
      return 71;
    }
    if (!name_bytes.empty()) listing.volume_label = Raw(0, 11);
    for (int i = 0; i < count; ++i) {
      DirectoryEntry entry;
      entry.name = name_bytes.empty() ? "FILE" + std::to_string(1000 + i) : Raw(i * 11, 8);
      entry.extension = name_bytes.empty() ? (i % 3 == 0 ? "TXT" : "BAS") : Raw(i * 11 + 8, 3);
      entry.size = static_cast<uint32_t>(i * 1237 % 40000);
      entry.is_directory = i % 7 == 6;
      entry.year = 1989;
      listing.entries.push_back(entry);
    }
    listing.free_bytes = 12345;
    return 0;
  }
  std::string Describe() const override { return "memory diskette"; }

  int count = 0;
  bool ready = true;
  // When not empty: the bytes of the names, extensions and label, whatever they are, as an
  // image's directory may hold them (11 bytes an entry, taken over and over).
  std::string name_bytes;

 private:
  std::string Raw(size_t at, size_t length) const {
    std::string raw;
    for (size_t k = 0; k < length; ++k) raw.push_back(name_bytes[(at + k) % name_bytes.size()]);
    return raw;
  }
};

}  // namespace dz::testing
