// The command `match`: the recorded diskettes of the catalogue matched against DAT files of
// preservation projects, every image and every file by SHA-1 (by CRC32 and size where the
// DAT gives no SHA-1): which diskettes are known and under what name, which are unknown,
// and (asked for) which entries of the DATs the collection lacks.
#pragma once

#include <string>
#include <vector>

#include "queries/disk_commands.h"
#include "queries/query_output.h"

namespace dz {

// Exit status 0 when something matched, 1 when nothing did, 2 for a DAT that cannot be read
// or a database that cannot.
int MatchDats(CatalogueAccess& access, const std::vector<std::string>& dat_paths, bool missing,
              OutputFormat format);

}  // namespace dz
