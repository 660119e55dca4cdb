// Drive A: as a raw diskette image file or a block device holding a diskette, read directly
// and only read: nothing is mounted, and each directory listing opens the source afresh, so
// a diskette changed in a real drive, or an image file replaced, is seen at the next one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/image_source.h"
#include "pc/drive_a.h"

namespace dz {

// True when a drive source is to be read as an image rather than as a directory: an
// existing path that is not a directory (an image file, a block device, any other file), a
// member or partition of an existing file ("set.zip!A.IMA", "disk.hdd@1"), a missing path
// with an image extension (drives/image_source.h), or a missing path under /dev/ (a drive
// not yet plugged in).
bool IsImageSource(const std::string& source);

// The whole FAT tree (drives/fat_tree.h) of an image opened already, named `path`, which
// the volume shares with whoever else keeps it. `taken`, when given, are the size and
// checksums of the volume's bytes, taken when the image was read (VolumeFacts::image_taken).
std::unique_ptr<DisketteVolume> OpenImageVolume(std::shared_ptr<ImageSource> source,
                                                const std::string& path,
                                                const std::optional<VolumeFacts::TakenImage>& taken,
                                                std::string& problem);

class ImageDrive : public DriveA {
 public:
  explicit ImageDrive(std::string path);

  // `path` is any name ImageSource opens. 71 when there is no medium (a missing image file;
  // a device without a diskette), 72 when the source cannot be read or holds no FAT volume.
  // Free bytes are capped as the directory drive caps them.
  int ReadRoot(DirectoryListing& listing) override;
  std::string Describe() const override { return path_; }
  // The whole FAT tree of the image or device, opened afresh (drives/fat_tree.h).
  std::unique_ptr<DisketteVolume> OpenVolume(std::string& problem) override;

  // Every distinct reason a ReadRoot failed for in this run, in order.
  std::vector<std::string> Problems() const override { return problems_; }

 private:
  std::string path_;
  std::vector<std::string> problems_;
};

}  // namespace dz
