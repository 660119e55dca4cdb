// Recording one diskette in the catalogue database: the volume's facts, the image's
// checksums, and every entry with the checksums of each file, all read and hashed first and
// then written in one transaction, so that the diskette is wholly recorded or not at all.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite.h"
#include "pc/diskette_volume.h"

namespace dz {

struct RecordOutcome {
  bool replaced = false;            // the DiskId had a record, which this one replaced
  long long files = 0;              // file entries recorded
  std::vector<std::string> unread;  // why some contents could not be read (no checksums)
};

// Records `volume` under `disk_id` (texts in code page 437 are stored as UTF-8), with the
// time `recorded` ("2026-12-24 20:15:00"). Throws DbError when the transaction fails; then
// the database holds what it held before.
RecordOutcome RecordVolume(SqliteDb& db, const std::string& disk_id, DisketteVolume& volume,
                           const std::string& recorded);

// The kind of a source as the database names it: "folder", "image", "device".
const char* SourceKindName(SourceKind kind);

// The local time now as the database keeps times.
std::string TimeNowText();

}  // namespace dz
