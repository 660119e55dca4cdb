// Drive A: as a directory of the host (a mounted diskette or any folder): its entries whose
// names do not begin with a dot, in byte order of their host names, under short 8.3 names.
#pragma once

#include <memory>
#include <string>

#include "pc/drive_a.h"

namespace dz {

class DirectoryDrive : public DriveA {
 public:
  // The free bytes shown are capped to what the listing's field of nine digits holds.
  static constexpr uint64_t kMaxFreeBytes = 999999999;

  explicit DirectoryDrive(std::string path);

  // 71 when the directory is missing (no diskette), 72 when it cannot be read. Files and
  // subdirectories are listed (symbolic links as what they point to); other entries are
  // not. Sizes above 4 GiB show as 4294967295; dates before 1980 as 1-01-80 12:00a.
  int ReadRoot(DirectoryListing& listing) override;
  std::string Describe() const override { return path_; }
  // The whole tree under the same short names, every directory entered (a folder linked
  // from within itself once); read-only files marked so, the rest with the archive bit.
  // Nothing for a folder of more than 100,000 entries or 4 GiB of files.
  std::unique_ptr<DisketteVolume> OpenVolume(std::string& problem) override;

 private:
  std::string path_;
};

}  // namespace dz
