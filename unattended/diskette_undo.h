// Takes back what a diskette that did not finish wrote to the catalogue: FILTYPS.DAT as it
// was when the diskette started, and DISK1.IDX cut back to its length then, so that an
// unattended run that ends on an error leaves only whole diskettes.
#pragma once

#include <cstdint>
#include <string>

namespace dz {

class DosFiles;

// Lines at the end of DISK1.IDX under `next_disk_id`, the DiskId the next diskette gets, are
// what a run that was killed inside that diskette wrote before its counter advanced; they
// are cut off, so that the diskette indexed next under that DiskId does not take them for
// its own. Gives how many lines were cut (0 when none), or -1 with `problem` set.
int DropUnfinishedDiskette(const DosFiles& files, const std::string& next_disk_id,
                           std::string& problem);

class DisketteUndo {
 public:
  explicit DisketteUndo(const DosFiles& files) : files_(files) {}
  // The state at the start of a diskette.
  void Remember();
  // The diskette was counted: nothing to take back.
  void Forget() { remembered_ = false; }
  // Puts the remembered state back; "" when done (or nothing was remembered), else why not.
  std::string TakeBack();

 private:
  const DosFiles& files_;
  bool remembered_ = false;
  bool categories_existed_ = false;
  std::string categories_;
  std::string categories_unread_;  // why FILTYPS.DAT could not be read whole; "" when it was
  bool index_existed_ = false;
  uint64_t index_length_ = 0;
};

}  // namespace dz
