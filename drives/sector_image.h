// Diskette images that keep sectors with their own framing (IMD, TeleDisk, CopyQM, CFI,
// ApriDisk and the other formats the disk-image library reads), decoded into the plain
// sequence of sectors that the FAT reader reads. Nothing is written: the image's bytes are
// handed to the library from memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drives/fat_volume.h"

namespace dz {

// The library's driver for an image, told by the first bytes of its contents or, for a
// format without a mark of its own (CFI), by the extension of `name`; empty when the image
// is none of these (a plain sector dump, an archive, anything else).
std::string SectorImageType(std::span<const uint8_t> head, const std::string& name);

// The sectors of a decoded image in logical order (cylinder by cylinder, head by head),
// read from the library as they are asked for: a sector the image lacks or holds damaged
// fails (72) only the read that reaches it.
class SectorImageBytes : public ByteReader {
 public:
  // Opens `image`, of driver `type`; the bytes are copied. Returns nothing, with `problem`
  // set, when the library cannot read the image or finds no sound diskette geometry.
  static std::unique_ptr<SectorImageBytes> Open(std::span<const uint8_t> image,
                                                const std::string& type, std::string& problem);
  ~SectorImageBytes() override;
  SectorImageBytes(const SectorImageBytes&) = delete;
  SectorImageBytes& operator=(const SectorImageBytes&) = delete;

  uint64_t Size() const override { return size_; }
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override;

 private:
  struct Library;
  explicit SectorImageBytes(std::unique_ptr<Library> library);

  std::unique_ptr<Library> library_;
  uint64_t size_ = 0;
  uint64_t sector_bytes_ = 0;
};

}  // namespace dz
