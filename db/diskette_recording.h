// Recording one diskette in the catalogue database: the volume's facts, the image's
// checksums, and every entry with the checksums of each file, all read first and then
// written, as the hashing comes in, in one transaction, so that the diskette is wholly
// recorded or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "db/work_crew.h"
#include "pc/diskette_volume.h"

namespace dz {

struct RecordOutcome {
  bool replaced = false;            // the DiskId had a record, which this one replaced
  long long files = 0;              // file entries recorded
  std::vector<std::string> unread;  // why some contents could not be read (no checksums)
};

// The threads and buffers that read and hash diskettes, kept from one diskette to the next:
// the image's three checksums are taken on threads of their own beside the files, the files
// on as many threads as there are cores (up to four), and the buffers of a diskette's
// contents are used again for the next one.
class DisketteHashing {
 public:
  DisketteHashing();
  DisketteHashing(const DisketteHashing&) = delete;
  DisketteHashing& operator=(const DisketteHashing&) = delete;

  class Gathering;
  // Reads everything of `volume` and sets its hashing going; what could not be read goes to
  // `outcome`. The checksums are asked of the Gathering, which waits for them.
  std::unique_ptr<Gathering> Begin(DisketteVolume& volume, RecordOutcome& outcome);

 private:
  // The bytes of one file or of the image, read and not yet hashed.
  std::vector<uint8_t>& Buffer(size_t slot);
  void HashImage(DisketteVolume& volume, Gathering& gathering, RecordOutcome& outcome);
  void HashFiles(DisketteVolume& volume, Gathering& gathering, RecordOutcome& outcome);
  // Lets go of buffers larger than a diskette needs, once a diskette is done.
  void Trim();

  std::vector<uint8_t> image_;
  std::vector<std::vector<uint8_t>> buffers_;
  // After what their tasks read, so that they end first.
  WorkCrew crew_;        // the files
  WorkCrew image_crew_;  // the image
};

// Writes the records of diskettes through statements prepared once for its connection.
class DisketteWriter {
 public:
  explicit DisketteWriter(SqliteDb& db);

  // Records `volume` under `disk_id` (texts in code page 437 are stored as UTF-8), with the
  // time `recorded` ("2026-12-24 20:15:00"). Throws DbError when the transaction fails; then
  // the database holds what it held before.
  RecordOutcome Record(const std::string& disk_id, DisketteVolume& volume,
                       const std::string& recorded, DisketteHashing& hashing);

 private:
  SqliteDb& db_;
  Statement remove_, diskette_, image_, entry_;
};

// The same for a single diskette, with threads, buffers and statements of its own.
RecordOutcome RecordVolume(SqliteDb& db, const std::string& disk_id, DisketteVolume& volume,
                           const std::string& recorded);

// The kind of a source as the database names it: "folder", "image", "device".
const char* SourceKindName(SourceKind kind);

// The local time now as the database keeps times.
std::string TimeNowText();

}  // namespace dz
