// The file table: files of the working directory opened under numbers, used as text files
// (item writes, line and item reads) or as random files of fixed-length records.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/format.h"
#include "runtime/output.h"

namespace dz {

class DosFileServices;  // hostfiles/dos_file_services.h: the files, by DOS name
class TextReader;

class FileTable {
 public:
  explicit FileTable(DosFileServices& dos);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Modes by first letter, either case: I, O, A, R, B. Errors in order: 54, 64, 5, 55, 53.
  void Open(std::string_view mode, Extended number, std::string_view name,
            Extended record_length = 128);
  void Close(Extended number);  // no effect when not open
  void CloseAll();
  bool IsOpen(Extended number) const;

  // Text output: lays out items (text, number, zone moves, line end) from the file's column
  // count and hands them over in one write: the file receives all of them or none. A short
  // write is cut back to where it started before error 61 is raised.
  void WriteItemsAtOnce(Extended number, const std::function<void(OutputChannel&)>& items);

  // Text input.
  std::string ReadLine(Extended number);
  // The next line into `line`, whose storage is reused; false, with `line` as it was, when
  // no byte of the data remains (`AtEnd`). For readers of large files: one look-up, by a
  // whole file number, and no allocation per line.
  bool ReadLineInto(int number, std::string& line);
  // The reader of file `number`, open for input, for passing over lines in bulk.
  TextReader& InputReader(int number);
  std::string ReadItem(Extended number);
  bool AtEnd(Extended number);
  Extended Length(Extended number);

  // Random files: fields laid side by side over the record buffer (error 50 when wider
  // than the record).
  void BindFields(Extended number, const std::vector<int>& widths);
  // Field `field` (0-based, in binding order) of file `number`. After the file is closed a
  // field keeps the text it last showed; a field never bound reads as the empty text.
  std::string FieldText(Extended number, int field) const;
  void SetField(Extended number, int field, std::string_view text);
  void ReadRecord(Extended number, Extended record);
  void WriteRecord(Extended number, Extended record);

 private:
  struct Entry;                        // one open file
  Entry& Find(Extended number) const;  // error 54 when not open
  Entry& FindWhole(int key) const;
  // Lays out items through a channel without a width from the file's column count and
  // hands the result to the host in one write.
  void WriteItems(Entry& entry, const std::function<void(OutputChannel&)>& items);

  DosFileServices& dos_;
  std::map<int, std::unique_ptr<Entry>> entries_;
  // The texts that bound fields last showed, by file number, once the file was closed.
  std::map<int, std::vector<std::string>> closed_fields_;
};

// Deletes every ordinary file of the working directory matching a DOS name with wildcards.
// No match: error 53; empty name: error 5; a file that cannot be deleted: its mapped error.
void DeleteFiles(DosFileServices& dos, std::string_view pattern);

}  // namespace dz
