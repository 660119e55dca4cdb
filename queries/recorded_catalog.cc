#include "queries/recorded_catalog.h"

#include <algorithm>
#include <charconv>

#include "db/catalog_schema.h"
#include "pc/cp437.h"

namespace dz {
namespace {

// Stored texts came from code page 437 and go back to it whole; anything else is kept
// as its bytes. Into the room `cp437` has.
void AssignCp437(std::string& cp437, std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
    cp437.assign(utf8);
  } else if (!ToCp437(utf8, cp437)) {
    cp437.assign(utf8);
  }
}

std::string Cp437Of(const std::string& utf8) {
  std::string cp437;
  AssignCp437(cp437, utf8);
  return cp437;
}

}  // namespace

IndexEntry RecordedResult::AsIndexEntry() const {
  IndexEntry entry;
  entry.category = category;
  entry.name = name;
  entry.extension = extension;
  entry.size = size;
  entry.disk_id = disk_id;
  entry.kind = kind;
  return entry;
}

ResultRecord RecordedResult::Record(const CategoryNames& names, int group) const {
  ResultRecord record;
  record.group = group;
  record.disk_id = disk_id;
  record.name = name;
  record.extension = extension;
  record.size = size;
  record.category = category;
  record.category_name = names.NameOf(category);
  record.kind = kind;
  record.detail = {path, modified, attributes, crc32, md5, sha1, description};
  return record;
}

RecordedCatalog::RecordedCatalog() = default;
RecordedCatalog::~RecordedCatalog() = default;

bool RecordedCatalog::Open(const DosFiles& folder, std::string& error) {
  try {
    db_ = OpenCatalogForReading(CatalogDbPath(folder));
    if (!db_) return true;
    reader_ = std::make_unique<CatalogReader>(*db_);
    diskettes_ = reader_->Diskettes();
  } catch (const DbError& failed) {
    error = failed.what();
    return false;
  }
  for (size_t i = 0; i < diskettes_.size(); ++i) {
    by_disk_id_[Cp437Of(diskettes_[i].disk_id)] = i;
    by_id_[diskettes_[i].id] = Cp437Of(diskettes_[i].disk_id);
  }
  return true;
}

const RecordedDiskette* RecordedCatalog::Recorded(std::string_view disk_id) const {
  const auto found = by_disk_id_.find(disk_id);
  return found == by_disk_id_.end() ? nullptr : &diskettes_[found->second];
}

void RecordedCatalog::NoteLine(const IndexEntry& line) {
  std::string key(line.disk_id);
  key.append("\t").append(Cp437UpperText(line.name)).append("\t");
  key.append(Cp437UpperText(line.extension));
  categories_[key] = line.category;
}

void RecordedCatalog::FillResult(const RecordedDiskette& diskette, const RecordedEntry& entry,
                                 RecordedResult& result) const {
  result.diskette = diskette.id;
  result.disk_id.assign(by_id_.at(diskette.id));
  AssignCp437(result.name, entry.name);
  AssignCp437(result.extension, entry.extension);
  AssignCp437(result.path, entry.path);
  result.modified.assign(entry.modified);
  result.attributes = AttributeLetters(entry.attributes);
  result.crc32.assign(entry.crc32);
  result.md5.assign(entry.md5);
  result.sha1.assign(entry.sha1);
  result.description.assign(entry.description);
  result.member = entry.member;
  result.kind = entry.directory ? EntryKind::kDirectory : EntryKind::kFile;
  if (entry.directory) {
    result.size.assign("<DIR>");
    result.bytes.reset();
  } else {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, entry.size).ptr;
    result.size.assign(digits, end);
    result.bytes = entry.size;
  }
  result.category = CategoryOf(result.disk_id, result.path);
}

// The root entry a path begins with was the line categorised.
Extended RecordedCatalog::CategoryOf(std::string_view disk_id, std::string_view path) const {
  std::string_view top = path.substr(0, path.find('\\'));
  // A member of an archive in the root: the archive's name ends at the '!' after its dot.
  if (const size_t dot = top.find('.'); dot != std::string_view::npos) {
    top = top.substr(0, top.find('!', dot));
  }
  const size_t dot = top.rfind('.');
  key_.assign(disk_id).append("\t");
  key_.append(Cp437UpperText(top.substr(0, dot))).append("\t");
  if (dot != std::string_view::npos) key_.append(Cp437UpperText(top.substr(dot + 1)));
  const auto found = categories_.find(key_);
  return found == categories_.end() ? 0 : found->second;
}

void RecordedCatalog::ForEachEntry(const RecordedDiskette& diskette,
                                   const std::function<void(const RecordedResult&)>& take) {
  RecordedResult& result = scratch_;
  reader_->ForEachEntry(diskette.id, [&](const RecordedEntry& entry) {
    FillResult(diskette, entry, result);
    take(result);
  });
}

void RecordedCatalog::ForEachEntryWhere(
    const std::function<bool(std::string_view, std::string_view, std::optional<uint64_t>)>& wanted,
    const std::function<void(const RecordedResult&)>& take) {
  std::map<int64_t, const RecordedDiskette*> by_id;
  for (const RecordedDiskette& d : diskettes_) by_id[d.id] = &d;
  std::string path;
  const CatalogReader::EntryTest test = [&](std::string_view utf8, std::string_view modified,
                                            uint64_t size, bool directory) {
    AssignCp437(path, utf8);
    return wanted(path, modified, directory ? std::nullopt : std::optional<uint64_t>(size));
  };
  if (!reader_) return;  // no database: no recorded entry
  RecordedResult& result = scratch_;
  reader_->ForEachEntryWhere(test, [&](const RecordedEntry& entry) {
    FillResult(*by_id.at(entry.diskette), entry, result);
    take(result);
  });
}

std::set<std::pair<int64_t, std::string>> RecordedCatalog::PathsDescribedWith(
    const std::vector<std::string>& words) {
  std::set<std::pair<int64_t, std::string>> paths;
  if (!reader_) return paths;
  for (const RecordedDescription& d : reader_->DescriptionsWith(words)) {
    std::string path = d.entry ? d.path : "FILE_ID.DIZ";
    if (!d.member.empty()) path += "!" + d.member;
    paths.emplace(d.diskette, Cp437Of(path));
  }
  return paths;
}

std::vector<std::vector<RecordedResult>> RecordedCatalog::SharedContents() {
  std::map<int64_t, const RecordedDiskette*> by_id;
  for (const RecordedDiskette& d : diskettes_) by_id[d.id] = &d;
  std::vector<std::vector<RecordedResult>> groups;
  std::string last_sha1;
  reader_->ForEachSharedContent([&](const RecordedEntry& entry) {
    if (groups.empty() || entry.sha1 != last_sha1) groups.emplace_back();
    last_sha1 = entry.sha1;
    groups.back().emplace_back();
    FillResult(*by_id.at(entry.diskette), entry, groups.back().back());
  });
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return std::tuple(a[0].name, a[0].extension, *a[0].bytes) <
           std::tuple(b[0].name, b[0].extension, *b[0].bytes);
  });
  return groups;
}

}  // namespace dz
