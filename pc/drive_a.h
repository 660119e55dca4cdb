// Drive A: of the PC as the program sees it: the root directory of the diskette in it (or
// the error number of a drive that cannot answer), its whole volume for the catalogue
// database, and the hooks of drives that change or record diskettes (drives/ has the real ones).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/diskette_volume.h"

namespace dz {

struct DirectoryEntry {
  std::string name;       // up to 8 characters, upper case, code page 437
  std::string extension;  // up to 3 characters
  uint32_t size = 0;
  bool is_directory = false;
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0;
};

struct DirectoryListing {
  std::optional<std::string> volume_label;
  std::vector<DirectoryEntry> entries;  // in the order DIR lists them
  uint64_t free_bytes = 0;
};

class DriveA {
 public:
  virtual ~DriveA() = default;
  // Reads the root directory. Returns 0, or the error number of the failure: 71 drive not
  // ready (no medium), 72 media failure.
  virtual int ReadRoot(DirectoryListing& listing) = 0;
  // What stands for drive A:, for the title screen ("/media/floppy").
  virtual std::string Describe() const = 0;
  // The whole volume of the diskette in the drive, read afresh; nothing, with `problem`
  // set, when it cannot be read or the drive cannot give it.
  virtual std::unique_ptr<DisketteVolume> OpenVolume(std::string& problem) {
    problem = "this drive cannot give its whole volume";
    return nullptr;
  }
  // What went wrong with the diskettes of this run that the screen did not say in full (an
  // image that could not be read, and why), one line each, to be said on standard error at
  // the end.
  virtual std::vector<std::string> Problems() const { return {}; }
};

// A drive whose diskettes the program changes itself (a feed of images): the next diskette
// goes in when the user answers the diskette prompt, and a counted diskette is recorded.
class DisketteChanger {
 public:
  virtual ~DisketteChanger() = default;
  virtual void DisketteWanted() = 0;
  virtual void DisketteCounted(const std::string& disk_id) = 0;
};

// Keeps what a diskette holds beside the DOS files: told right after the listing of each
// diskette was captured, it takes the volume of the same drive and records it under the
// diskette's DiskId, possibly while the run goes on. It never throws and never stops the run;
// what failed is kept for the end.
class DisketteRecorder {
 public:
  virtual ~DisketteRecorder() = default;
  virtual void DisketteListed(const std::string& disk_id, DriveA& drive) = 0;
  // Returns once the diskette last listed is done with: called before the diskette can
  // change (the next diskette prompt, the counting of a diskette fed by the program) and when
  // an indexing run ends in any way. Never throws.
  virtual void Settle() {}
  // Settles, then makes what the run recorded safe on the disk: called when an indexing run
  // ends in any way, so that each diskette need not wait for the disk. Never throws.
  virtual void RunEnded() { Settle(); }
};

}  // namespace dz
