// The text of query results: code page 437 bytes turned into UTF-8, and one writer of result
// records for the aligned table, CSV (RFC 4180), JSON and JSON Lines.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/index_reader.h"
#include "runtime/format.h"

namespace dz {

enum class OutputFormat { kTable, kCsv, kJson, kJsonLines };

// "table", "csv", "json" or "jsonl"; false for any other text.
bool ParseOutputFormat(std::string_view text, OutputFormat& format);

// Appends the glyphs of code page 437 bytes in UTF-8: 1-31 and 127 as the PC drew them and
// 0 as the blank it showed, so that no control character of the data reaches the output.
void AppendUtf8(std::string& out, std::string_view cp437);
// The code page 437 bytes of a UTF-8 text (a command-line argument); false when the text is
// no valid UTF-8 or holds a character the code page lacks.
bool ToCp437(std::string_view utf8, std::string& cp437);
// The same for a name matched against patterns (an image's, a DAT's): every character the
// code page lacks, and every byte that is no UTF-8, becomes byte 0, which a pattern matches
// only by a wildcard.
std::string ToCp437ForMatching(std::string_view utf8);

// A UTF-8 text as a CSV field (quoted where it must be) or as a JSON string.
void AppendCsvField(std::string& out, std::string_view utf8);
void AppendJsonString(std::string& out, std::string_view utf8);

// A number as a CSV or JSON number: whole values with all their digits.
std::string NumberField(Extended value);

// What the catalogue database adds to an entry of a recorded diskette (a member of an archive
// on it too: "GAMES\TETRIS.ZIP!README.TXT"); texts in code page 437,
// checksums in hexadecimal, empty where unknown (an entry of DISK1.IDX alone).
struct EntryDetail {
  std::string_view path;              // "UTILS\PKZIP.EXE"; a line of DISK1.IDX alone: its name
  std::string_view modified;          // "1994-03-12 15:30:42"
  std::string_view attributes;        // "RHSDA" letters (db/catalog_reads.h)
  std::string_view crc32, md5, sha1;  // written as they are: hexadecimal digits only
  // FILE_ID.DIZ, DESCRIPT.ION or comment texts of the entry, one a line, in UTF-8.
  std::string_view description;
};

// One result, its texts in code page 437.
struct ResultRecord {
  int group = 0;  // the group of a grouped result, from 1
  std::string_view disk_id;
  std::string_view name;
  std::string_view extension;
  std::string_view size;  // the size field as it reads; CSV and JSON give its value
  Extended category = 0;
  std::string_view category_name;
  EntryKind kind = EntryKind::kFile;  // CSV and JSON give no size but for a file
  EntryDetail detail;                 // given by a detailed writer only
};

class ResultWriter {
 public:
  // A grouped writer adds the group to CSV and JSON records and leaves a blank line between
  // the groups of the table.
  ResultWriter(std::FILE* out, OutputFormat format, bool grouped);
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;

  // The width of the table's DiskId column; the longest DiskId expected.
  void SetDiskWidth(size_t width) { disk_width_ = width; }
  // A detailed writer, for a catalogue with a database, gives each record's EntryDetail too:
  // the fields path, modified, attributes, crc32, md5 and sha1 after the others; in a table
  // the date and the path after the category. Set before the first record.
  void SetDetailed();
  // The table's heading comes with its first row; the CSV heading at once.
  void Write(const ResultRecord& record);
  // Formats a record now, to be written later by WriteKept among the records of Write in any
  // order (the records a query must read whole before it writes any); the first is number 0.
  // Set the writer up (SetDetailed, SetDiskWidth) before the first.
  void Keep(const ResultRecord& record);
  size_t KeptCount() const { return kept_.size(); }
  void WriteKept(size_t number);
  void ForgetKept();
  // Ends the JSON array (JSON Lines: one object a line, nothing around them); then a table's
  // closing line, when given (table only).
  void Finish(std::string_view table_footer = {});
  // False when a write to the output failed; then the host's error number.
  bool Flush();
  int WriteError() const { return failed_; }

 private:
  void Put(std::string_view text) { pending_.append(text); }
  void PutText(std::string_view cp437);  // as a CSV field or a JSON string
  void PutSize(std::string_view size);   // a file's size field as a number
  void PutUtf8(std::string_view utf8);
  static constexpr size_t kTableColumns = 8;
  // Texts in code page 437 in the table's columns, blanks at the end of the row dropped.
  void PutRow(const std::array<std::string_view, kTableColumns>& cells);
  void Start();
  // What comes before a record: the heading, JSON's comma, a blank line between groups.
  void Begin(int group);
  // The record's own text, without what Begin puts before it.
  void PutRecord(const ResultRecord& record);
  void Ended(int group);
  void Spill();

  std::FILE* out_;
  OutputFormat format_;
  bool grouped_;
  bool detailed_ = false;
  size_t disk_width_ = 9;
  bool started_ = false;
  long long records_ = 0;
  int last_group_ = 0;
  std::string pending_;
  std::string field_;
  // The last category written and its text: the records of a diskette mostly share one.
  bool category_known_ = false;
  Extended category_ = 0;
  std::string category_text_;
  int failed_ = 0;  // the errno of the first failed write
  // The texts of the records kept, one after another, and of each its group and end.
  std::string kept_texts_;
  struct Kept {
    int group = 0;
    size_t end = 0;
  };
  std::vector<Kept> kept_;
};

}  // namespace dz
