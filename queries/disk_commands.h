// The commands about whole diskettes: `disks` lists them, `show` prints one diskette's
// tree, and `scan` records in the catalogue database a diskette indexed before it was kept,
// or every image FEED.LOG names.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "catalog/index_reader.h"
#include "db/sqlite.h"
#include "hostfiles/dos_files.h"
#include "queries/query_output.h"
#include "queries/recorded_catalog.h"

namespace dz {

// What these commands get from the query run over a catalogue folder.
struct CatalogueAccess {
  std::FILE* out;
  std::FILE* err;
  DosFiles& folder;
  const CategoryNames& names;
  RecordedCatalog& recorded;  // opened for reading, except for scan
  // Every line of DISK1.IDX; a failed read is kept by the run.
  std::function<void(const std::function<void(const IndexEntry&)>&)> for_each_line;
  // A failed read of the database: said, and `recorded` holds no diskette from then on.
  std::function<void(const DbError&)> unreadable;
};

// Exit status 0, or 2 when the database could not be read.
int ListDisks(CatalogueAccess& access, OutputFormat format);
// Exit status 0, 1 when the catalogue has no such diskette, 2 for a DISKID of no form.
int ShowDisk(CatalogueAccess& access, const std::string& disk);
// Exit status 0 when every diskette was recorded, 1 when one was not, 2 for a bad DISKID.
int ScanDisk(CatalogueAccess& access, const std::string& disk, const std::string& source);
// FEED.LOG's counted images, those of relative names taken from the folder `feed` (the
// catalogue folder when empty).
int ScanFeedLog(CatalogueAccess& access, const std::string& feed);

}  // namespace dz
