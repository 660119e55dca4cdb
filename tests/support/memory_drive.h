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
    for (int i = 0; i < count; ++i) {
      DirectoryEntry entry;
      entry.name = "FILE" + std::to_string(1000 + i);
      entry.extension = i % 3 == 0 ? "TXT" : "BAS";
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
};

}  // namespace dz::testing
