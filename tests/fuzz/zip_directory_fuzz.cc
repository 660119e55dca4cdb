// libFuzzer target for the ZIP central directory reader (`make fuzz`), and the whole archive
// listing behind it: whatever the bytes, the directory stays inside them, and the listing
// ends within its bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "archives/archive_listing.h"
#include "archives/zip_directory.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const dz::ZipDirectory directory = dz::ReadZipDirectory(bytes);
  dz::fuzz::Check(directory.comment.size() <= size, "comment: inside the bytes");
  for (const dz::ZipDirectoryEntry& entry : directory.entries) {
    dz::fuzz::Check(entry.name.size() <= size, "name: inside the bytes");
  }
  dz::ListArchive(bytes);
  return 0;
}
