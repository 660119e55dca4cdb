// libFuzzer target for the diskette image reader: any bytes as an image (`make fuzz`).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "drives/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dz::MemoryBytes bytes(std::span<const uint8_t>(data, size));
  dz::DirectoryListing listing;
  dz::FatReadResult result = dz::ReadFatRoot(bytes, listing);
  // A listing never holds more entries than the image has room for, nor more free space.
  if (result.error == 0 && (listing.entries.size() * 32 > size || listing.free_bytes > size))
    std::abort();
  if (result.error != 0 && result.error != 72) std::abort();
  return 0;
}
