// Drive A: fed from a stack of diskette images, one after another, as the user once fed
// diskettes: a folder of images or a list file names them, and an archive of several images
// stands for each of them ("set.zip!DISK2.IMA"). FEED.LOG (drives/feed_log.h) remembers
// which ones were counted, which could not be read and which were the same as one counted
// before, so that a feed started again goes on where it stopped and never stops on a bad
// image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/fed_image.h"
#include "drives/feed_log.h"
#include "drives/read_ahead.h"
#include "pc/drive_a.h"

namespace dz {

class DisketteFeed : public DriveA, public DisketteChanger {
 public:
  // `source` is a folder, whose image files (HasImageExtension) are fed in the byte order of
  // their names, or a text file of image names, one a line, relative ones taken from the
  // list's folder (blank lines are skipped). An archive of several images is fed as its
  // images in the byte order of their names. The images that the log at `log_path` names, in
  // any of its lines, are left out; so are names that a log line cannot hold (a tab or a
  // line break), which are passed over. Returns nothing, with `problem` set, when the source
  // or the log cannot be read, or the source names a missing file or none. The next few
  // images are read on threads of their own ahead of the one in the drive, unless
  // `read_ahead` is false: each is then read when it goes in.
  static std::unique_ptr<DisketteFeed> Open(const std::string& source, std::string& problem,
                                            const std::string& log_path = "FEED.LOG",
                                            bool read_ahead = true);

  // Puts the next image into the drive; after the last one the drive stays empty and this
  // returns false. Before the first call the drive is empty. An image that cannot be read
  // (no FAT volume, a damaged archive, a format no reader knows) is passed over with a
  // SKIPPED line in the log, and one whose SHA-1 a counted image has with a DUPLICATE line.
  bool InsertNext();
  // The images not yet put into the drive.
  size_t Remaining() const { return images_.size() - next_; }
  // The image in the drive ("/disks/set.zip!DISK2.IMA"); nothing while the drive is empty.
  std::optional<std::string> InDrive() const {
    if (!in_drive_) return std::nullopt;
    return images_[next_ - 1].name;
  }

  // Appends "DiskId<TAB>image<TAB>size<TAB>crc32<TAB>sha1" for the image in the drive to
  // the log. False, with `problem` set, when the drive is empty or the log cannot be written.
  bool RecordCounted(const std::string& disk_id, std::string& problem);
  // Appends "REPLACED<TAB>image<TAB>DiskId": the diskette in the drive replaced the record
  // of a DiskId given before in the catalogue database.
  bool RecordReplaced(const std::string& disk_id, std::string& problem);

  // The images passed over in this run, "SKIPPED image: reason" or "DUPLICATE image: the
  // same as DiskId", in order.
  std::vector<std::string> Problems() const override { return passed_over_; }

  // The diskette prompt was answered: the next image goes in.
  void DisketteWanted() override { InsertNext(); }
  // The diskette in the drive was counted under `disk_id`. A log that cannot be written
  // loses only the trace, never the catalogue, so its failure is not raised.
  void DisketteCounted(const std::string& disk_id) override {
    std::string ignored;
    RecordCounted(disk_id, ignored);
  }

  // 71 while the drive is empty; otherwise the image's listing, read when it went in.
  int ReadRoot(DirectoryListing& listing) override;
  // The volume of the image in the drive, as it was read when it went in; nothing while the
  // drive is empty. The size and checksums taken then are its image_taken where they are
  // those of the volume's own bytes.
  std::unique_ptr<DisketteVolume> OpenVolume(std::string& problem) override;
  // "a feed with 3 images left, from /home/me/disks"
  std::string Describe() const override;

 private:
  struct Image {
    std::string name;    // absolute, with "!member" for an archive member
    std::string logged;  // as FEED.LOG names it: relative to the feed's folder inside it
  };
  DisketteFeed(std::string source, std::vector<Image> images, std::string log_path,
               bool read_ahead);
  // The image wanted next, read ahead on a worker thread; read again here when its file has
  // changed since, so that a diskette is what its file held when it went in.
  FedImage Next();
  // Logs `line` for an image passed over and keeps `note` for Problems.
  void PassOver(const FeedLogLine& line, std::string note);

  std::string source_;
  std::vector<Image> images_;  // in feeding order
  std::string log_path_;       // absolute
  bool read_ahead_;
  size_t next_ = 0;
  std::unique_ptr<ReadAhead<FedImage>> ahead_;  // begun with the first image wanted
  std::shared_ptr<ImageSource> in_drive_;
  std::optional<VolumeFacts::TakenImage> taken_;  // of the image in the drive
  DirectoryListing listing_;                      // of the image in the drive
  FeedLogLine counted_;           // the log line of the image in the drive, but its DiskId
  std::string counted_identity_;  // of the image in the drive
  std::map<std::string, std::string> first_by_sha1_;  // DiskId of the first counted image,
                                                      // by IdentityOf
  std::vector<std::string> passed_over_;
};

}  // namespace dz
