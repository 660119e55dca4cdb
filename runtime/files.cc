/*
 * Keeps the files a program has open under numbers and carries out its text, record and delete
 * operations through the DOS file services. Opening builds an entry that holds the mode, the
 * handle and, depending on the mode, a line reader or a record buffer; later calls find the entry
 * by number, and those meant for one kind of file check the mode first. For random files the
 * record buffer joins the calls: binding lays fields over it, reading a record fills it, setting a
 * field changes it and writing a record sends it out. Field texts move to a separate map at
 * closing, so they outlive the entry.
 */
#include "runtime/files.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/run_error.h"
#include "hostfiles/dos_file_services.h"
#include "runtime/device_names.h"
#include "runtime/dos_pattern.h"
#include "runtime/text_reader.h"

namespace dz {

namespace {

enum class FileMode { kInput, kOutput, kAppend, kRandom, kBinary };

constexpr int kMaxRecordLength = 32735;
constexpr size_t kMaxNameLength = 255;
constexpr uint64_t kMaxRecordOffset = 0xFFFFFFFFull;  // a 32-bit number of bytes

// Only the first letter counts, so "i" and "INPUT" choose the same mode. For an empty or unknown
// mode `out` is left as it was.
bool ModeOf(std::string_view mode, FileMode& out) {
  if (mode.empty()) return false;
  switch (mode[0]) {
    case 'I':
    case 'i':
      out = FileMode::kInput;
      return true;
    case 'O':
    case 'o':
      out = FileMode::kOutput;
      return true;
    case 'A':
    case 'a':
      out = FileMode::kAppend;
      return true;
    case 'R':
    case 'r':
      out = FileMode::kRandom;
      return true;
    case 'B':
    case 'b':
      out = FileMode::kBinary;
      return true;
    default:
      return false;
  }
}

DosOpen HostOpenFor(FileMode mode) {
  switch (mode) {
    case FileMode::kInput:
      return DosOpen::kReadExisting;
    case FileMode::kOutput:
      return DosOpen::kWriteTruncate;
    case FileMode::kAppend:
      return DosOpen::kAppend;
    case FileMode::kRandom:
    case FileMode::kBinary:
      return DosOpen::kReadWriteCreate;
  }
  return DosOpen::kReadExisting;
}

// The table's key for a file number. Whole numbers, the usual case, are taken as they are;
// the rounding of `ToWhole` costs more than a line read and is kept for the rest.
int FileKey(Extended number) {
  // The range is tested before the cast, since casting a value that int cannot hold is undefined.
  // 3.0 returns here as 3; 2.5 becomes 2, differs from the number and goes on to `ToWhole`.
  if (number >= -32768 && number <= 32767) {
    int whole = static_cast<int>(number);
    if (whole == number) return whole;
  }
  return ToWhole(number);
}

void Raise(const DosError& error) { RaiseError(error.number, error.detail); }

[[noreturn]] void BadMode(const std::string& name, const char* what) {
  RaiseError(kErrBadFileMode, std::string(what) + "(" + name + "): not allowed in this mode");
}

}  // namespace

struct FileTable::Entry {
  FileMode mode = FileMode::kInput;
  DosHandle handle;
  int record_length = 1;
  // The column the file's current line has reached, kept between writes so that zone moves carry
  // on from an unfinished line.
  int column_count = 0;
  std::unique_ptr<TextReader> reader;             // input files
  std::string record;                             // random files: the record buffer
  std::vector<std::pair<size_t, size_t>> fields;  // (offset, width) over the record
  // Starts true, so `AtEnd` answers false for a random file until a record read falls short.
  bool last_read_complete = true;
  // Random files: why the file could not be opened for writing, when it was opened for
  // reading only (a catalogue on a write-protected disk); every record write raises it.
  DosError read_only;
};

FileTable::FileTable(DosFileServices& dos) : dos_(dos) {}

FileTable::~FileTable() {
  // A close error is dropped here because a destructor must not throw; `CloseAll` reports it.
  for (auto& [number, entry] : entries_) dos_.Close(entry->handle);
}

FileTable::Entry& FileTable::Find(Extended number) const {
  auto it = entries_.find(FileKey(number));
  if (it == entries_.end()) {
    RaiseError(kErrBadFileMode, "file #" + NumberText(number).substr(1) + ": not open");
  }
  return *it->second;
}

// A look-up by a whole number, for the per-line reader: an extended argument costs more
// than the rest of a short line read.
FileTable::Entry& FileTable::FindWhole(int key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    RaiseError(kErrBadFileMode, "file #" + std::to_string(key) + ": not open");
  }
  return *it->second;
}

bool FileTable::IsOpen(Extended number) const { return entries_.count(FileKey(number)) != 0; }

void FileTable::Open(std::string_view mode_text, Extended number, std::string_view name,
                     Extended record_length) {
  // Every check stands before the first call to the host, so a refused open neither creates nor
  // empties a file. Their order also settles which error a call with several faults raises.
  FileMode mode = FileMode::kInput;
  if (!ModeOf(mode_text, mode)) {
    RaiseError(kErrBadFileMode, "open: mode \"" + std::string(mode_text) + "\"");
  }
  if (name.empty()) RaiseError(kErrBadFileName, "open: empty file name");
  std::string dos_name = UpperOf(name.substr(0, kMaxNameLength));
  int length = 1;
  if (mode == FileMode::kRandom) {
    Extended rounded = std::rint(record_length);
    // The range is written as a negated test so that a NaN, which fails both comparisons, is
    // refused too. In the default rounding mode ties go to even: 0.5 becomes 0 and is refused, 1.5
    // becomes 2 and is accepted.
    if (!(rounded >= 1 && rounded <= kMaxRecordLength)) {
      RaiseError(kErrArgument, "open(" + dos_name + "): record length out of range");
    }
    length = static_cast<int>(rounded);
  } else if (mode == FileMode::kInput) {
    length = 128;
  }
  const int key = FileKey(number);
  if (entries_.count(key)) RaiseError(kErrFileAlreadyOpen, "open(" + dos_name + "): already open");
  if (StartsWithDeviceName(dos_name)) {
    RaiseError(kErrAccessDenied, "open(" + dos_name + "): device not available");
  }

  auto entry = std::make_unique<Entry>();
  entry->mode = mode;
  entry->record_length = length;
  if (DosError error = dos_.Open(dos_name, HostOpenFor(mode), entry->handle)) {
    // A random file that exists but cannot be written is read all the same, so a catalogue
    // on a write-protected disk prints; a write to it fails as the open did.
    const bool unwritable = error.number == kErrWriteProtected || error.number == kErrAccessDenied;
    // The second open is tried only for a random file refused for writing. If it fails as well,
    // the error raised is that of the first attempt.
    if (mode != FileMode::kRandom || !unwritable ||
        dos_.Open(dos_name, DosOpen::kReadExisting, entry->handle)) {
      Raise(error);
    }
    entry->read_only = std::move(error);
  }
  // The buffer gets its full length here and keeps it: later calls replace bytes in it one for
  // one. Fields bound before the first read therefore show NUL characters.
  if (mode == FileMode::kRandom) entry->record.assign(static_cast<size_t>(length), '\0');
  if (mode == FileMode::kInput) {
    try {
      // Making the reader may throw while the entry is not yet in the table, where nothing else
      // would close its handle.
      entry->reader = std::make_unique<TextReader>(dos_, entry->handle);
    } catch (...) {
      dos_.Close(entry->handle);
      throw;
    }
  }
  entries_.emplace(key, std::move(entry));
}

void FileTable::Close(Extended number) {
  const int key = FileKey(number);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  // The entry leaves the table before the host closes the file, so the number is free again even
  // if closing raises an error, and the loop in `CloseAll` still moves on.
  std::unique_ptr<Entry> entry = std::move(it->second);
  entries_.erase(it);
  if (!entry->fields.empty()) {
    // The field texts are copied out now because the buffer goes away with the entry. A file
    // closed without bound fields leaves the texts kept earlier under its number in place.
    std::vector<std::string>& kept = closed_fields_[key];
    kept.clear();
    for (auto [offset, width] : entry->fields) kept.push_back(entry->record.substr(offset, width));
  }
  if (DosError error = dos_.Close(entry->handle)) Raise(error);
}

// A run error from one file does not keep the others open: the loop goes on, and the first error
// is raised once the table is empty.
void FileTable::CloseAll() {
  DosError first;
  while (!entries_.empty()) {
    try {
      Close(entries_.begin()->first);
    } catch (const RunError& error) {
      if (!first) first = DosError{error.number, error.detail};
    }
  }
  if (first) Raise(first);
}

void FileTable::WriteItems(Entry& entry, const std::function<void(OutputChannel&)>& items) {
  if (entry.mode == FileMode::kInput || entry.mode == FileMode::kBinary) {
    BadMode(entry.handle.name, "write");
  }
  // Items are collected in memory first, so an exception thrown while laying them out leaves the
  // file and its column count untouched.
  CollectingChannel channel(entry.column_count);
  items(channel);
  if (channel.Bytes().empty()) return;
  if (DosError error = dos_.Write(entry.handle, channel.Bytes())) Raise(error);
  // Updated only after the write succeeds, so that a failed write leaves the next layout starting
  // from the old column.
  entry.column_count = channel.ColumnCount();
}

void FileTable::WriteItemsAtOnce(Extended number,
                                 const std::function<void(OutputChannel&)>& items) {
  WriteItems(Find(number), items);
}

std::string FileTable::ReadLine(Extended number) {
  Entry& entry = Find(number);
  if (entry.mode != FileMode::kInput) BadMode(entry.handle.name, "read");
  return entry.reader->ReadLine();
}

bool FileTable::ReadLineInto(int number, std::string& line) {
  Entry& entry = FindWhole(number);
  if (entry.mode != FileMode::kInput) BadMode(entry.handle.name, "read");
  if (entry.reader->AtEnd()) return false;
  entry.reader->ReadLine(line);
  return true;
}

// The reader belongs to the table's entry, so the reference must not be used after the file is
// closed.
TextReader& FileTable::InputReader(int number) {
  Entry& entry = FindWhole(number);
  if (entry.mode != FileMode::kInput) BadMode(entry.handle.name, "read");
  return *entry.reader;
}

std::string FileTable::ReadItem(Extended number) {
  Entry& entry = Find(number);
  if (entry.mode != FileMode::kInput) BadMode(entry.handle.name, "read");
  return entry.reader->ReadItem();
}

bool FileTable::AtEnd(Extended number) {
  Entry& entry = Find(number);
  // An input file asks its reader. A random file is read by record number, so its end means that
  // the last `ReadRecord` got less than a full record.
  switch (entry.mode) {
    case FileMode::kInput:
      return entry.reader->AtEnd();
    case FileMode::kRandom:
      return !entry.last_read_complete;
    default:
      BadMode(entry.handle.name, "eof");
  }
}

Extended FileTable::Length(Extended number) {
  Entry& entry = Find(number);
  uint64_t length = 0;
  if (DosError error = dos_.Length(entry.handle, length)) Raise(error);
  return static_cast<Extended>(length);
}

void FileTable::BindFields(Extended number, const std::vector<int>& widths) {
  Entry& entry = Find(number);
  if (entry.mode != FileMode::kRandom) BadMode(entry.handle.name, "field");
  // The layout is built aside and put in place only when it fits, so a refused call keeps the old
  // fields. Widths 20 and 10 give (0, 20) and (20, 10) and need a record of at least 30 bytes.
  std::vector<std::pair<size_t, size_t>> fields;
  size_t offset = 0;
  for (int width : widths) {
    if (width < 0) RaiseError(kErrArgument, "field(" + entry.handle.name + "): negative width");
    fields.emplace_back(offset, static_cast<size_t>(width));
    offset += static_cast<size_t>(width);
  }
  if (offset > entry.record.size()) {
    RaiseError(kErrFieldsTooWide, "field(" + entry.handle.name + "): wider than the record");
  }
  entry.fields = std::move(fields);
  // Without this, binding an empty list of widths would let `FieldText` fall back to texts from an
  // earlier close.
  closed_fields_.erase(FileKey(number));
}

std::string FileTable::FieldText(Extended number, int field) const {
  const int key = FileKey(number);
  auto open = entries_.find(key);
  // An open file answers from its live buffer once it has fields; until then the texts kept from
  // the last close under this number still show. A field index out of range gives empty text, not
  // an error.
  if (open != entries_.end() && !open->second->fields.empty()) {
    const Entry& entry = *open->second;
    if (field < 0 || static_cast<size_t>(field) >= entry.fields.size()) return {};
    auto [offset, width] = entry.fields[static_cast<size_t>(field)];
    return entry.record.substr(offset, width);
  }
  auto closed = closed_fields_.find(key);
  if (closed == closed_fields_.end() || field < 0 ||
      static_cast<size_t>(field) >= closed->second.size()) {
    return {};
  }
  return closed->second[static_cast<size_t>(field)];
}

void FileTable::SetField(Extended number, int field, std::string_view text) {
  Entry& entry = Find(number);
  if (entry.mode != FileMode::kRandom || field < 0 ||
      static_cast<size_t>(field) >= entry.fields.size()) {
    BadMode(entry.handle.name, "lset");
  }
  auto [offset, width] = entry.fields[static_cast<size_t>(field)];
  // The text is set to the left, cut or filled with blanks: in a field of width 5, "AB" is
  // followed by three blanks and "ABCDEFG" becomes "ABCDE". Both replacements keep the record's
  // length, and the file changes only at `WriteRecord`.
  std::string_view kept = text.substr(0, width);
  entry.record.replace(offset, kept.size(), kept);
  entry.record.replace(offset + kept.size(), width - kept.size(), width - kept.size(), ' ');
}

namespace {

// The byte position of record `record`: rounded to a whole number, ties to even; 0 or
// less, or a position beyond a 32-bit number of bytes, is error 63.
uint64_t RecordOffset(Extended record, int record_length, const std::string& name) {
  Extended rounded = std::nearbyint(record);
  // The limit is checked in floating point, before the conversion to an integer could overflow;
  // the negated test also refuses a NaN. Record 3 with length 128 starts at byte 256.
  if (!(rounded >= 1) || (rounded - 1) * record_length > static_cast<Extended>(kMaxRecordOffset)) {
    RaiseError(kErrBadRecordNumber, "record(" + name + "): bad record number");
  }
  return static_cast<uint64_t>(rounded - 1) * static_cast<uint64_t>(record_length);
}

}  // namespace

void FileTable::ReadRecord(Extended number, Extended record) {
  Entry& entry = Find(number);
  if (entry.mode != FileMode::kRandom) BadMode(entry.handle.name, "get");
  uint64_t offset = RecordOffset(record, entry.record_length, entry.handle.name);
  size_t got = 0;
  if (DosError error =
          dos_.ReadAt(entry.handle, offset, entry.record.data(), entry.record.size(), got)) {
    Raise(error);
  }
  // A record beyond the end of the file is no error: what is missing reads as NUL.
  entry.record.replace(got, entry.record.size() - got, entry.record.size() - got, '\0');
  // A partly read record counts as the end too: with 100 bytes of 128, the last 28 are NUL and
  // `AtEnd` becomes true.
  entry.last_read_complete = got == entry.record.size();
}

void FileTable::WriteRecord(Extended number, Extended record) {
  Entry& entry = Find(number);
  if (entry.mode != FileMode::kRandom) BadMode(entry.handle.name, "put");
  uint64_t offset = RecordOffset(record, entry.record_length, entry.handle.name);
  // Raised after the record number is checked, so a bad number is reported first even on a file
  // opened for reading only.
  if (entry.read_only) Raise(entry.read_only);
  if (DosError error = dos_.WriteAt(entry.handle, offset, entry.record)) Raise(error);
}

void DeleteFiles(DosFileServices& dos, std::string_view pattern) {
  if (pattern.empty()) RaiseError(kErrArgument, "delete: empty name");
  std::string name(pattern);
  // A name that stops at a drive or directory means all its files. This must come before the drive
  // letter is removed: "A:" becomes "A:*.*" and then "*.*", where the other order would leave
  // nothing to match.
  if (name.back() == ':' || name.back() == '\\' || name.back() == '/') name += "*.*";
  // The working directory is the only drive of files: a drive letter names it.
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  // After the drive is gone, "DATA\*.BAK" splits into directory "DATA" and pattern "*.BAK";
  // without a slash the directory is empty.
  size_t slash = name.find_last_of("\\/");
  std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash);
  std::string file_pattern = slash == std::string::npos ? name : name.substr(slash + 1);

  std::vector<DosEntry> entries;
  if (DosError error = dos.List(directory, entries)) {
    // A failed listing means the directory is missing, so "file not found" is kept for a pattern
    // that matches nothing.
    if (error.number == kErrFileNotFound) error.number = kErrPathNotFound;
    Raise(error);
  }
  bool any = false;
  for (const DosEntry& entry : entries) {
    std::string_view base = entry.name;
    // Only the part after the last slash is matched, while `Remove` gets the entry's whole name.
    if (size_t cut = base.find_last_of('/'); cut != std::string_view::npos) {
      base.remove_prefix(cut + 1);
    }
    if (!entry.is_regular || !MatchesDosPattern(file_pattern, base)) continue;
    any = true;
    // The first failure ends the loop; files removed before it stay removed.
    if (DosError error = dos.Remove(entry.name)) Raise(error);
  }
  if (!any) RaiseError(kErrFileNotFound, "delete(" + name + "): no file matches");
}

}  // namespace dz
