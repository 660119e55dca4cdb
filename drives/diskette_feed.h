// Drive A: fed from a stack of diskette images, one after another, as the user once fed
// diskettes: a folder of images or a list file names them; FEED.LOG remembers which ones
// were counted, so that a feed started again goes on where it stopped.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/image_drive.h"
#include "pc/drive_a.h"

namespace dz {

class DisketteFeed : public DriveA, public DisketteChanger {
 public:
  // `source` is a folder, whose image files (HasImageExtension) are fed in the byte order of
  // their names, or a text file of image paths, one a line, relative ones taken from the
  // list's folder (blank lines are skipped). The images that the log at `log_path` names are
  // left out. Returns nothing, with `problem` set, when the source cannot be read, names a
  // missing image, or names none.
  static std::unique_ptr<DisketteFeed> Open(const std::string& source, std::string& problem,
                                            const std::string& log_path = "FEED.LOG");

  // Puts the next image into the drive; after the last one the drive stays empty and this
  // returns false. Before the first call the drive is empty.
  bool InsertNext();
  // The images not yet put into the drive.
  size_t Remaining() const { return images_.size() - next_; }

  // Appends "DiskId<TAB>image path" for the image in the drive to the log. False, with
  // `problem` set, when the drive is empty or the log cannot be written.
  bool RecordCounted(const std::string& disk_id, std::string& problem);

  // The diskette prompt was answered: the next image goes in.
  void DisketteWanted() override { InsertNext(); }
  // The diskette in the drive was counted under `disk_id`. A log that cannot be written
  // loses only the trace, never the catalogue, so its failure is not raised.
  void DisketteCounted(const std::string& disk_id) override {
    std::string ignored;
    RecordCounted(disk_id, ignored);
  }

  // 71 while the drive is empty; otherwise the image's listing (drives/image_drive.h).
  int ReadRoot(DirectoryListing& listing) override;
  // The volume of the image in the drive; nothing while the drive is empty.
  std::unique_ptr<DisketteVolume> OpenVolume(std::string& problem) override;
  // "a feed with 3 images left, from /home/me/disks"
  std::string Describe() const override;

 private:
  DisketteFeed(std::string source, std::vector<std::string> images, std::string log_path);

  std::string source_;
  std::vector<std::string> images_;  // absolute paths, in feeding order
  std::string log_path_;             // absolute
  size_t next_ = 0;
  std::optional<ImageDrive> drive_;
};

}  // namespace dz
