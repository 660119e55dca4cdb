// The member headers of the DOS archivers libarchive does not read: ARC (and PAK, which
// extends it), ARJ and ZOO. Only the listing is read, never the packed data; a header that
// runs past the bytes, or fails its own check, ends the listing and marks it damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archives/archive_listing.h"

namespace dz {

// "ARC", "ARJ" or "ZOO" when the first bytes open such an archive; empty otherwise.
std::string DosArchiveFormat(std::span<const uint8_t> head);

// The listing of an ARC, ARJ or ZOO archive; nothing when the bytes are none of them.
std::optional<ArchiveListing> ListDosArchive(std::span<const uint8_t> bytes);

// Each format on its own (for the fuzz targets): nothing when the bytes are not of it.
std::optional<ArchiveListing> ListArc(std::span<const uint8_t> bytes);
std::optional<ArchiveListing> ListArj(std::span<const uint8_t> bytes);
std::optional<ArchiveListing> ListZoo(std::span<const uint8_t> bytes);

}  // namespace dz
