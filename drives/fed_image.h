// One image of a feed (drives/diskette_feed.h) read for drive A:, on whatever thread reads
// it: opened, with a plain image file's bytes held in memory so that the diskette stays
// what was read whatever becomes of the file, its root listed, and its contents
// fingerprinted for FEED.LOG in the same pass.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "base/checksums.h"
#include "drives/image_source.h"
#include "pc/diskette_volume.h"
#include "pc/drive_a.h"

namespace dz {

// What tells one state of a file from another: a write, a truncation or a file renamed over
// it changes one of these.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool regular = false;  // a regular file, not a device
  bool operator==(const FileStamp& other) const;
};
// The stamp of the file an image name lies in ("set.zip" of "set.zip!A.IMA"); nothing when
// it cannot be taken (a missing file).
std::optional<FileStamp> StampOf(const std::string& name);

struct FedImage {
  // True for an image left to be read when it goes in (drives/diskette_feed.cc): nothing
  // below is set.
  bool unread = false;
  // 0, or why the image cannot go into the drive, as ImageSource::Open and the FAT reader
  // give it: 71 or 72 with "open(NAME): ..." or "read(NAME): ...".
  int error = 0;
  std::string problem;
  std::optional<FileStamp> stamp;  // of the file, taken before it was read
  std::shared_ptr<ImageSource> source;
  DirectoryListing listing;
  // The size and checksums of the image as stored: the file, or the archive member.
  uint64_t size = 0;
  Checksums sums;
  // True when the volume's bytes are the very bytes fingerprinted (a plain image held in
  // memory or an archive member, not a sector image, a partition or a virtual disk): its
  // size and checksums then stand for the volume's own.
  bool volume_fingerprinted = false;

  // The bytes this keeps in memory.
  uint64_t HeldBytes() const;
  // The size and checksums of the volume's bytes, when volume_fingerprinted.
  std::optional<VolumeFacts::TakenImage> Taken() const;
};

// Reads the image `name` names (any name ImageSource opens). A plain image file of at most
// `hold_up_to` bytes is read into memory once and only once. A larger one read from its file
// is given up, with a problem, as soon as `abandoned` (when given) is true.
FedImage ReadFedImage(const std::string& name, uint64_t hold_up_to,
                      const std::atomic<bool>* abandoned = nullptr);

}  // namespace dz
