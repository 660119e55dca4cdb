// libFuzzer target for the ARJ member headers (`make fuzz`): whatever the bytes, the listing
// ends, stays inside them and holds no more members than the bytes could name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "archives/dos_archive_headers.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<dz::ArchiveListing> listing = dz::ListArj(bytes);
  if (!listing) return 0;
  dz::fuzz::Check(listing->members.size() <= size, "members: no more than the bytes");
  dz::fuzz::Check(dz::ListDosArchive(bytes).has_value(), "an ARJ archive is a DOS archive");
  return 0;
}
