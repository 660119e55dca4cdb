#include "catalog/index_reader.h"

#include <algorithm>

#include "base/run_error.h"
#include "catalog/category_file.h"
#include "catalog/index_columns.h"
#include "catalog/index_layout.h"

namespace dz {
namespace {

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
// next multiple of the zone width above it.
size_t NextZone(size_t count) { return (count / kZoneWidth + 1) * kZoneWidth; }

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
  using namespace index_layout;
  return {TrimRight(Columns(dir_entry, kNameOffset, kNameLength)),
          TrimRight(Columns(dir_entry, kExtensionOffset, kExtensionLength))};
}

IndexEntry ParseIndexLine(std::string_view line) {
  IndexEntry entry;
  entry.category = IndexLineCategory(line);
  // The number form is its sign position, its characters and one blank.
  const size_t form_blank = line.find(' ', 1);
  const size_t form_length = form_blank == std::string_view::npos ? line.size() : form_blank + 1;
  const size_t dir_entry = NextZone(form_length);
  using namespace index_layout;
  const DirEntryName names = NameOfDirEntry(Columns(line, dir_entry, kDirEntryLength));
  entry.name = names.name;
  entry.extension = names.extension;
  entry.size = Trim(Columns(line, dir_entry + kSizeOffset, kSizeLength));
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
