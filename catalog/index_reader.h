// Read-only access to the catalogue for queries: the IndexLines of the index, read as the
// program's text files are read, and the category names of FILTYPS.DAT. Nothing is written,
// so it is safe while an indexing run appends to the same files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/format.h"

namespace dz {

// Every DiskId is this followed by the number text of its diskette: 'DSK100- 12'.
constexpr std::string_view kDiskIdPrefix = "DSK100-";

// The fields of one IndexLine, as views into the line. A line that does not hold the usual
// layout gives whatever its columns hold (empty where the line ends first).
struct IndexEntry {
  Extended category = 0;       // FloorOf(TextValue(columns 1-14))
  std::string_view name;       // DirEntry characters 1-8, trailing blanks dropped
  std::string_view extension;  // DirEntry characters 10-12, trailing blanks dropped
  std::string_view size;       // DirEntry characters 13-22, blanks on both sides dropped
  std::string_view disk_id;    // from the zone after the DirEntry, trailing blanks dropped
};

// The items are found where the writer put them: the DirEntry in the first 14-column zone
// after the category's number form (column 15 for a form of up to 13 characters, column 29
// for the long forms of fractions such as 2.3), the DiskId in the zone after the DirEntry's
// 23 characters (column 43, or 57).
IndexEntry ParseIndexLine(std::string_view line);

// Opens a file of `directory` for reading only. The DOS name reaches an existing file
// whatever the ASCII case of either. Gives -1 and sets `error` ("open(DISK1.IDX): No such
// file or directory") on failure; `missing` tells that the file does not exist.
int OpenCatalogFile(const std::string& directory, std::string_view dos_name, std::string& error,
                    bool* missing = nullptr);

// The lines of an index file in large blocks, one pass: a CR ends a line and the LFs right
// after it are skipped; an LF is an ordinary character, and a CR right after an LF of the
// line is collected too. The data ends at the end of the file or at its first byte 26. A
// last line without its line end is delivered as it is. A line is cut at 255 characters;
// the rest of it, up to its line end, is passed over.
class IndexLineReader {
 public:
  static constexpr size_t kMaxLine = 255;
  static constexpr size_t kBlockSize = 1 << 20;

  // Takes over the descriptor and closes it.
  explicit IndexLineReader(int fd, size_t block_size = kBlockSize);
  ~IndexLineReader();
  IndexLineReader(const IndexLineReader&) = delete;
  IndexLineReader& operator=(const IndexLineReader&) = delete;

  // The next line without its line end, valid until the next call; false at the end of
  // the data or after a failed read.
  bool Next(std::string_view& line);
  // The failure of a read ("read(DISK1.IDX): Is a directory"); empty when none.
  const std::string& error() const { return error_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  // Makes at least one byte available; false at the end of the data.
  bool Fill();
  void Collect(const char* from, size_t count);

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool data_ended_ = false;  // the end of the file, a byte 26 or a failure was met
  bool skip_line_feeds_ = false;
  std::string carry_;       // a line that runs over the end of a block
  size_t line_length_ = 0;  // bytes of the current line, those passed over included
  std::string name_ = "DISK1.IDX";
  std::string error_;
};

// The category names of FILTYPS.DAT: record k is category k, up to the 150 of the table;
// a short last record is not loaded. Names without their padding (blanks and NULs). Also
// the DiskCounter of record 1.
class CategoryNames {
 public:
  static constexpr int kMaxCategories = 150;

  // A missing file gives no names; any other failure is reported in `error` with false.
  bool Load(const std::string& directory, std::string& error);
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
