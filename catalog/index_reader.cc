#include "catalog/index_reader.h"

#include <algorithm>

#include "base/run_error.h"
#include "catalog/category_file.h"
#include "catalog/index_columns.h"

namespace dz {
namespace {

constexpr size_t kZone = 14;
constexpr size_t kDirEntryLength = 23;

std::string_view Columns(std::string_view line, size_t offset, size_t count) {
  if (offset >= line.size()) return {};
  return line.substr(offset, count);
}

std::string_view TrimRight(std::string_view text, std::string_view padding = " ") {
  const size_t last = text.find_last_not_of(padding);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The offset at which the zone move after `count` written characters leaves the line: the
// next multiple of 14 above it.
size_t NextZone(size_t count) { return (count / kZone + 1) * kZone; }

}  // namespace

std::string_view EntryKindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFile:
      return "file";
    case EntryKind::kDirectory:
      return "directory";
    case EntryKind::kVolumeLabel:
      return "volume-label";
  }
  return "file";
}

DirEntryName NameOfDirEntry(std::string_view dir_entry) {
  return {TrimRight(Columns(dir_entry, 0, 8)), TrimRight(Columns(dir_entry, 9, 3))};
}

IndexEntry ParseIndexLine(std::string_view line) {
  IndexEntry entry;
  entry.category = IndexLineCategory(line);
  // The number form is its sign position, its characters and one blank.
  const size_t form_blank = line.find(' ', 1);
  const size_t form_length = form_blank == std::string_view::npos ? line.size() : form_blank + 1;
  const size_t dir_entry = NextZone(form_length);
  const DirEntryName names = NameOfDirEntry(Columns(line, dir_entry, kDirEntryLength));
  entry.name = names.name;
  entry.extension = names.extension;
  entry.size = Trim(Columns(line, dir_entry + 12, 10));
  entry.disk_id =
      TrimRight(Columns(line, NextZone(dir_entry + kDirEntryLength), std::string_view::npos));
  // The listing's header lines start "Volume " after their leading blank, which the
  // capture skipped; no 8.3 name holds a blank.
  if (Columns(line, dir_entry, 7) == "Volume ") {
    entry.kind = EntryKind::kVolumeLabel;
  } else if (entry.size == "<DIR>") {
    entry.kind = EntryKind::kDirectory;
  }
  return entry;
}

bool CategoryNames::Load(DosFileServices& dos, std::string& error) {
  names_.clear();
  disk_counter_ = 0;
  DosHandle handle;
  if (const DosError failed = dos.Open("FILTYPS.DAT", DosOpen::kReadExisting, handle)) {
    if (failed.number == kErrFileNotFound) return true;
    error = failed.detail;
    return false;
  }
  char records[kMaxCategories * kCategoryRecordLength];
  size_t have = 0;
  const DosError failed = dos.Read(handle, records, sizeof records, have);
  dos.Close(handle);
  if (failed) {
    error = failed.detail;
    return false;
  }
  // A short record 1 reads as if NULs filled it, and a NUL ends the number.
  if (have > kCategoryNameWidth) {
    disk_counter_ = TextValue(
        std::string_view(records + kCategoryNameWidth,
                         std::min<size_t>(have, kCategoryRecordLength) - kCategoryNameWidth));
  }
  const std::string_view padding(" \0", 2);
  for (size_t at = 0; at + kCategoryRecordLength <= have; at += kCategoryRecordLength) {
    names_.emplace_back(TrimRight(std::string_view(records + at, kCategoryNameWidth), padding));
  }
  return true;
}

std::string_view CategoryNames::NameOf(Extended category) const {
  if (!(category >= 1 && category <= Count())) return {};
  const auto k = static_cast<size_t>(category);
  if (static_cast<Extended>(k) != category) return {};
  return names_[k - 1];
}

}  // namespace dz
