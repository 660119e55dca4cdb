/*
 * Finds the end record by searching backwards from the last place it fits, then walks the central
 * directory from the offset that record gives. An entry that does not fit or lacks its signature
 * sets truncated and ends the walk; the entries before it are kept. Without an end record the
 * result stays empty.
 */
#include "archives/zip_directory.h"

#include <algorithm>

#include "archives/byte_reader.h"

namespace dz {

ZipDirectory ReadZipDirectory(std::span<const uint8_t> bytes) {
  ZipDirectory directory;
  constexpr size_t kEndSize = 22;
  if (bytes.size() < kEndSize) return directory;
  // The end record is the last one whose comment runs exactly to the end of the bytes.
  const size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  // The test comes before the decrement, so the body sees size - 22 first and lowest last: with 22
  // bytes it runs once, for 0.
  for (size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    ByteReader end(bytes, at);
    if (end.U32() != 0x06054b50) continue;
    end.Skip(6);
    const uint16_t count = end.U16();
    end.Skip(4);
    const uint32_t offset = end.U32();
    const uint16_t comment_length = end.U16();
    if (at + kEndSize + comment_length != bytes.size()) continue;
    directory.found = true;
    directory.comment = end.Text(comment_length);
    ByteReader central(bytes, offset);
    for (uint16_t i = 0; i < count; ++i) {
      if (!central.Has(46) || central.U32() != 0x02014b50) {
        directory.truncated = true;
        break;
      }
      central.Skip(12);
      ZipDirectoryEntry entry;
      entry.crc32 = central.U32();
      entry.packed = central.U32();
      entry.size = central.U32();
      const uint16_t name_length = central.U16();
      const uint16_t extra_length = central.U16();
      const uint16_t entry_comment = central.U16();
      central.Skip(12);
      // The three lengths are checked together, so an entry whose name fits but whose extra field
      // or comment does not is left out.
      if (!central.Has(size_t{name_length} + extra_length + entry_comment)) {
        directory.truncated = true;
        break;
      }
      entry.name = central.Text(name_length);
      central.Skip(size_t{extra_length} + entry_comment);
      directory.entries.push_back(std::move(entry));
    }
    break;
  }
  return directory;
}

}  // namespace dz
