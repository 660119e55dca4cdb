// What the rules of an unattended run see of the diskette in drive A: beside each file's
// name: the image's name, the names that DAT files give the image (found by its checksums,
// as `match` finds images) and, for each path rule, the root folders that hold an entry of
// the volume's tree matching it. The volume is opened only when a rule looks at it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dats/dat_index.h"
#include "dats/logiqx_dat.h"
#include "pc/drive_a.h"
#include "unattended/index_rules.h"

namespace dz {

class RuleSight {
 public:
  RuleSight(const IndexRules& rules, std::vector<DatFile> dats);
  RuleSight(const RuleSight&) = delete;
  RuleSight& operator=(const RuleSight&) = delete;

  // The diskette in `drive`, whose image has the host name `image` (UTF-8, without the
  // folder). What a volume that cannot be opened or read hides is left empty (the folders,
  // the DAT names), with `problem` set; "" otherwise.
  DisketteSeen Look(DriveA& drive, std::string_view image, std::string& problem) const;

 private:
  // Sets the names the DATs give an image of `size` bytes with these checksums.
  void FindDatNames(std::string_view sha1, std::string_view crc32, uint64_t size,
                    DisketteSeen& seen) const;

  const IndexRules& rules_;
  std::vector<DatFile> dats_;
  DatIndex index_;
  bool see_volume_;
  bool see_image_;
};

}  // namespace dz
