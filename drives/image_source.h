// An image named for drive A:, opened down to the bytes of its FAT volume through whatever
// holds it: a file or device, an archive member ("set.zip!DISK2.IMA"), a sector image the
// disk-image library decodes (IMD, TeleDisk, ...), a fixed virtual hard disk, a partition of
// a hard-disk image ("disk.hdd@2"). Each layer is told by the contents where they carry a
// mark, by the name otherwise. Nothing is written, and nothing is extracted to disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drives/fat_volume.h"
#include "drives/image_archive.h"

namespace dz {

// True for the names of image files that a feed takes from a folder, in any case: plain
// sector dumps (.img .ima .dsk .vfd .flp), sector images (.imd .td0 .cqm .cfi), hard-disk
// images (.hdd .vhd) and archives of them (.zip .imz .7z .gz).
bool HasImageExtension(const std::string& path);

// How a name splits: "set.zip!disk.hdd@2" is file "set.zip", member "disk.hdd",
// partition 2. A name that is an existing path as it stands is only a file.
struct ImageName {
  std::string file;
  std::string member;  // empty: the file itself
  // The number after "@", when the name ends in one (any, 0 too, which Open refuses since
  // partitions are numbered from 1). Without one: the volume at the start of the disk, else
  // its first FAT partition, and partition is 0.
  int partition = 0;
  bool names_partition = false;
};
ImageName ParseImageName(const std::string& name);

// The members of an archive that are diskette images: those with an image extension, or,
// when none has one, a lone member whatever its name.
std::vector<std::string> ImageMembers(const std::vector<std::string>& members);

// The bytes of the FAT volume of an image, with the layers it was found through.
class ImageSource : public ByteReader {
 public:
  // Opens `name`. Returns 0; or 71 when the file is missing or the device has no medium; or
  // 72 when it cannot be read or holds no FAT volume where the name points. `problem` then
  // says why: "open(NAME): ..." or "read(NAME): ...". `observe`, when given, sees the
  // image's contents in order wherever Open reads them whole (an archive member as it is
  // decompressed, a sector image file); ContentsObserved then says so. A plain file (no
  // archive) of at most `hold_up_to` bytes is read whole into memory at once and read from
  // there on, whatever becomes of the file; ContentsInMemory then gives it, unobserved.
  static int Open(const std::string& name, std::unique_ptr<ImageSource>& source,
                  std::string& problem, const BytesObserver& observe = {}, uint64_t hold_up_to = 0);
  ~ImageSource();
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  // The image as stored: the file, or the archive member's bytes.
  ByteReader& Contents() { return *contents_; }
  bool ContentsObserved() const { return contents_observed_; }
  // The contents when they are in memory (an archive member, a file held whole); nothing
  // when they are read from the file or device as they are asked for.
  std::optional<std::span<const uint8_t>> ContentsInMemory() const;
  // True when the FAT volume is the contents themselves, byte for byte: a plain diskette
  // image, not a sector image decoded, a partition or a virtual disk without its footer.
  bool VolumeIsContents() const { return volume_ == contents_; }
  // True when the image is a block device rather than a file.
  bool FromDevice() const { return from_device_; }
  // The FAT volume inside it, which this reads too.
  ByteReader& Volume() { return *volume_; }
  uint64_t Size() const override { return volume_->Size(); }
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override {
    return volume_->Read(offset, out, problem);
  }

 private:
  ImageSource() = default;

  std::vector<uint8_t> in_memory_;  // an archive member's bytes, or a file's held whole
  bool contents_in_memory_ = false;
  bool from_device_ = false;
  std::vector<std::unique_ptr<ByteReader>> layers_;  // outermost first
  ByteReader* contents_ = nullptr;
  ByteReader* volume_ = nullptr;
  bool contents_observed_ = false;
};

}  // namespace dz
