#include "queries/recorded_catalog.h"

#include <algorithm>

#include "db/catalog_schema.h"
#include "pc/cp437.h"

namespace dz {
namespace {

// Stored texts came from code page 437 and go back to it whole; anything else is kept
// as its bytes.
std::string Cp437Of(const std::string& utf8) {
  std::string cp437;
  return ToCp437(utf8, cp437) ? cp437 : utf8;
}

// The key of an index line or entry: DiskId, name and extension in one case.
std::tuple<std::string, std::string, std::string> KeyOf(std::string_view disk_id,
                                                        std::string_view name,
                                                        std::string_view extension) {
  return {std::string(disk_id), Cp437UpperText(name), Cp437UpperText(extension)};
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
  record.detail = {path, modified, attributes, crc32, md5, sha1};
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
  }
  return true;
}

const RecordedDiskette* RecordedCatalog::Recorded(std::string_view disk_id) const {
  const auto found = by_disk_id_.find(disk_id);
  return found == by_disk_id_.end() ? nullptr : &diskettes_[found->second];
}

void RecordedCatalog::NoteLine(const IndexEntry& line) {
  categories_[KeyOf(line.disk_id, line.name, line.extension)] = line.category;
}

RecordedResult RecordedCatalog::ResultOf(const RecordedDiskette& diskette,
                                         const RecordedEntry& entry) const {
  RecordedResult result;
  result.disk_id = Cp437Of(diskette.disk_id);
  result.name = Cp437Of(entry.name);
  result.extension = Cp437Of(entry.extension);
  result.path = Cp437Of(entry.path);
  result.modified = entry.modified;
  result.attributes = AttributeLetters(entry.attributes);
  result.crc32 = entry.crc32;
  result.md5 = entry.md5;
  result.sha1 = entry.sha1;
  result.kind = entry.directory ? EntryKind::kDirectory : EntryKind::kFile;
  result.size = entry.directory ? "<DIR>" : std::to_string(entry.size);
  if (!entry.directory) result.bytes = entry.size;
  // The root entry the path begins with was the line categorised.
  const std::string_view top = std::string_view(result.path).substr(0, result.path.find('\\'));
  const size_t dot = top.rfind('.');
  const auto key = dot == std::string_view::npos
                       ? KeyOf(result.disk_id, top, {})
                       : KeyOf(result.disk_id, top.substr(0, dot), top.substr(dot + 1));
  const auto found = categories_.find(key);
  if (found != categories_.end()) result.category = found->second;
  return result;
}

void RecordedCatalog::ForEachEntry(const RecordedDiskette& diskette,
                                   const std::function<void(const RecordedResult&)>& take) {
  reader_->ForEachEntry(diskette.id,
                        [&](const RecordedEntry& entry) { take(ResultOf(diskette, entry)); });
}

std::vector<std::vector<RecordedResult>> RecordedCatalog::SharedContents() {
  std::map<int64_t, const RecordedDiskette*> by_id;
  for (const RecordedDiskette& d : diskettes_) by_id[d.id] = &d;
  std::vector<std::vector<RecordedResult>> groups;
  std::string last_sha1;
  reader_->ForEachSharedContent([&](const RecordedEntry& entry) {
    if (groups.empty() || entry.sha1 != last_sha1) groups.emplace_back();
    last_sha1 = entry.sha1;
    groups.back().push_back(ResultOf(*by_id.at(entry.diskette), entry));
  });
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return std::tuple(a[0].name, a[0].extension, *a[0].bytes) <
           std::tuple(b[0].name, b[0].extension, *b[0].bytes);
  });
  return groups;
}

}  // namespace dz
