// Drive A: of the PC as the program sees it: the root directory of the diskette in it (its
// entries, volume label and free bytes) or the error number of a drive that cannot answer.
// The drives/ layer has the ones that read folders, images and devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

// A drive whose diskettes the program changes itself (a feed of images): the next diskette
// goes in when the user answers the diskette prompt, and a counted diskette is recorded.
class DisketteChanger {
 public:
  virtual ~DisketteChanger() = default;
  virtual void DisketteWanted() = 0;
  virtual void DisketteCounted(const std::string& disk_id) = 0;
};

}  // namespace dz
