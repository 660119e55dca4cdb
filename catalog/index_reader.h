// The catalogue as queries read it: the fields of an IndexLine, taken where the writer put
// them, and the category names of FILTYPS.DAT, read without ever writing the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/index_layout.h"
#include "hostfiles/dos_file_services.h"
#include "program/category_table.h"
#include "runtime/format.h"

namespace dz {

// What a line of the index stands for, told from its DirEntry: the listing's line of a
// subdirectory has "<DIR>" in its size columns; a header line of the listing that held a
// dash ("Volume in drive A is MY-DISK", "Volume Serial Number is 1A2B-3C4D") was taken for
// a file as well; every other line is a file.
enum class EntryKind { kFile, kDirectory, kVolumeLabel };

// "file", "directory", "volume-label".
std::string_view EntryKindName(EntryKind kind);

// The fields of one IndexLine, as views into the line. A line that does not hold the usual
// layout gives whatever its columns hold (empty where the line ends first).
struct IndexEntry {
  Extended category = 0;       // FloorOf(TextValue(columns 1-14))
  std::string_view name;       // DirEntry characters 1-8, trailing blanks dropped
  std::string_view extension;  // DirEntry characters 10-12, trailing blanks dropped
  std::string_view size;       // DirEntry characters 13-22, blanks on both sides dropped
  std::string_view disk_id;    // from the zone after the DirEntry, trailing blanks dropped
  EntryKind kind = EntryKind::kFile;
};

// The name (characters 1-8) and extension (10-12) of a DirEntry, trailing blanks dropped.
struct DirEntryName {
  std::string_view name;
  std::string_view extension;
};
DirEntryName NameOfDirEntry(std::string_view dir_entry);

// The items are found where the writer put them: the DirEntry in the first 14-column zone
// after the category's number form (column 15 for a form of up to 13 characters, column 29
// for the long forms of fractions such as 2.3), the DiskId in the zone after the DirEntry's
// 23 characters (column 43, or 57).
IndexEntry ParseIndexLine(std::string_view line);

// The category names of FILTYPS.DAT: record k is category k, up to the 150 of the table;
// a short last record is not loaded. Names without their padding (blanks and NULs). Also
// the DiskCounter of record 1.
class CategoryNames {
 public:
  // Opens the file for reading only. A missing file gives no names; any other failure is
  // given in `error` ("open(FILTYPS.DAT): Permission denied") with false.
  bool Load(DosFileServices& dos, std::string& error);
  // The name of a whole category number that has a record; empty for any other.
  std::string_view NameOf(Extended category) const;
  int Count() const { return static_cast<int>(names_.size()); }
  // The number of diskettes indexed so far: the value of record 1's second field.
  Extended DiskCounter() const { return disk_counter_; }

 private:
  std::vector<std::string> names_;  // names_[k - 1] is category k
  Extended disk_counter_ = 0;
};

}  // namespace dz
