// Folders recorded in DIZORUZ.DB of a test catalogue as the diskettes an indexing run read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db/catalog_recorder.h"
#include "drives/directory_drive.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {

// Each (DiskId, folder) recorded in turn; what went wrong, empty when nothing did.
inline std::vector<std::string> RecordFolders(
    const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& diskettes) {
  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
  for (const auto& [disk_id, folder] : diskettes) {
    DirectoryDrive drive(folder);
    recorder.DisketteListed(disk_id, drive);
  }
  return recorder.Problems();
}

}  // namespace dz::testing
