// libFuzzer target for the diskette image reader: any bytes as an image. Not part of the
// normal build (the test glob takes only *_test.cc); build and run it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/fat_volume_fuzz.cc host/fat_volume.cc -o fat_volume_fuzz
//   ./fat_volume_fuzz tests/fuzz/corpus/fat_volume
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "host/fat_volume.h"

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
