/*
 * Loads the recorded diskettes from the catalogue database and gives their entries as results in
 * code page 437, with categories taken from the index lines. Open fills diskettes_ and, in the
 * same order, disk_ids_; a position in them ties a DiskId, a record and a category key together.
 * NoteLine has to see the index lines before entries are read, because FillResult looks the
 * category up while it copies a row and settles for 0 when none was noted. After SetUnreadable the
 * reading methods find no reader and give nothing.
 */
#include "queries/recorded_catalog.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "db/catalog_schema.h"
#include "pc/cp437.h"

namespace dz {
namespace {

// Stored texts came from code page 437 and go back to it whole; anything else is kept
// as its bytes. Into the room `cp437` has.
void AssignCp437(std::string& cp437, std::string_view utf8) {
  // Bytes below 0x80 are the same in both encodings, so plain ASCII, and an empty text, is copied
  // without conversion.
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
  // Filled by position from strings alone: two swapped here would still compile, so the order must
  // follow the fields of the detail.
  record.detail = {path, modified, attributes, crc32, md5, sha1, description};
  return record;
}

RecordedCatalog::RecordedCatalog() = default;
RecordedCatalog::~RecordedCatalog() = default;

// Diskettes() returns a reference, so the empty list it gives once unreadable needs an object that
// outlives the call.
const std::vector<RecordedDiskette> RecordedCatalog::kNone;

RecordedCatalog::Opened RecordedCatalog::Open(const DosFiles& folder, std::string& error,
                                              bool facts) {
  try {
    db_ = OpenCatalogForReading(CatalogDbPath(folder));
    if (!db_) return Opened::kOpened;
    reader_ = std::make_unique<CatalogReader>(*db_);
    diskettes_ = reader_->Diskettes(facts);
  } catch (const DbError& failed) {
    error = failed.what();
    if (RefusedAsNewer(failed)) return Opened::kRefused;
    SetUnreadable();
    return Opened::kUnreadable;
  }
  disk_ids_.reserve(diskettes_.size());
  by_disk_id_.reserve(diskettes_.size());
  for (size_t i = 0; i < diskettes_.size(); ++i) {
    disk_ids_.push_back(Cp437Of(diskettes_[i].disk_id));
    // Should two DiskIds convert to the same text, the later record wins the lookup, while
    // disk_ids_ still holds one text per record.
    by_disk_id_[disk_ids_.back()] = i;
  }
  return Opened::kOpened;
}

void RecordedCatalog::SetUnreadable() {
  unreadable_ = true;
  // The reader works on *db_, so it goes first. diskettes_ and disk_ids_ are left alone, which
  // keeps pointers already given out, and DiskIdAt, valid.
  reader_.reset();
  db_.reset();
}

void RecordedCatalog::CountFiles() {
  if (!reader_ || files_counted_) return;
  const std::map<int64_t, long long> counts = reader_->FileCounts();
  for (RecordedDiskette& d : diskettes_) {
    const auto found = counts.find(d.id);
    d.files = found == counts.end() ? 0 : found->second;
  }
  // Set only after the counts are in: if FileCounts throws, a later call tries again.
  files_counted_ = true;
}

const RecordedDiskette* RecordedCatalog::Recorded(std::string_view disk_id) const {
  if (unreadable_) return nullptr;
  // SIZE_MAX is tested apart because last_disk_id_ starts empty and would otherwise match an empty
  // DiskId on the first call.
  if (last_place_ == SIZE_MAX || disk_id != last_disk_id_) {
    const auto found = by_disk_id_.find(std::string(disk_id));
    last_disk_id_.assign(disk_id);
    // A miss is remembered as diskettes_.size(), so the further lines of an unrecorded diskette
    // also skip the map.
    last_place_ = found == by_disk_id_.end() ? diskettes_.size() : found->second;
  }
  return last_place_ < diskettes_.size() ? &diskettes_[last_place_] : nullptr;
}

const RecordedDiskette& RecordedCatalog::ById(int64_t id) const {
  // The entries of a diskette come together.
  if (last_by_id_ < diskettes_.size() && diskettes_[last_by_id_].id == id) {
    return diskettes_[last_by_id_];
  }
  // The binary search relies on diskettes_ being in ascending order of id.
  const auto found =
      std::lower_bound(diskettes_.begin(), diskettes_.end(), id,
                       [](const RecordedDiskette& d, int64_t v) { return d.id < v; });
  if (found == diskettes_.end() || found->id != id) {
    // The reads run in one transaction: every entry's diskette was read with the others.
    throw DbError("an entry of no recorded diskette (" + std::to_string(id) + ")", 0);
  }
  last_by_id_ = static_cast<size_t>(found - diskettes_.begin());
  return *found;
}

size_t RecordedCatalog::CategoryKeyHash::operator()(const CategoryKey& key) const {
  // The fields as two words, mixed (the multiplier of a 64-bit FNV).
  uint64_t name = 0, rest = 0;
  std::memcpy(&name, key.name.data(), sizeof name);
  std::memcpy(&rest, key.extension.data(), key.extension.size());
  // The extension takes bits 32 to 55, its length bits 28 and 29, the name's length bits 24 to 27
  // and the diskette's place the bits from 0. A place of 2^24 or more would overlap the lengths,
  // which costs only collisions, since equality compares the fields themselves.
  rest = (rest << 32) ^ key.diskette ^ (uint64_t{key.name_length} << 24) ^
         (uint64_t{key.extension_length} << 28);
  uint64_t hash = (name ^ 0x9E3779B97F4A7C15ull) * 1099511628211ull;
  // A multiplication carries only upwards, so the high bits are folded down before the second one.
  hash = (hash ^ (hash >> 29) ^ rest) * 1099511628211ull;
  return static_cast<size_t>(hash ^ (hash >> 32));
}

bool RecordedCatalog::MakeKey(size_t diskette, std::string_view name, std::string_view extension,
                              CategoryKey& key) {
  if (name.size() > key.name.size() || extension.size() > key.extension.size()) return false;
  // Hash and comparison cover the whole arrays, so characters left from an earlier key must be
  // cleared.
  key = CategoryKey{};
  key.diskette = static_cast<uint32_t>(diskette);
  key.name_length = static_cast<uint8_t>(name.size());
  key.extension_length = static_cast<uint8_t>(extension.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // Through uint8_t, a character above 0x7F arrives as 128 to 255 and not as a negative number.
    key.name[i] = static_cast<char>(Cp437Upper(static_cast<uint8_t>(name[i])));
  }
  for (size_t i = 0; i < extension.size(); ++i) {
    key.extension[i] = static_cast<char>(Cp437Upper(static_cast<uint8_t>(extension[i])));
  }
  return true;
}

void RecordedCatalog::NoteLine(const IndexEntry& line) {
  const RecordedDiskette* diskette = Recorded(line.disk_id);
  CategoryKey key;
  if (diskette == nullptr ||
      !MakeKey(static_cast<size_t>(diskette - diskettes_.data()), line.name, line.extension, key)) {
    return;
  }
  // When a name comes twice on a diskette, the later line's category stands.
  categories_.insert_or_assign(key, line.category);
}

void RecordedCatalog::FillResult(const RecordedDiskette& diskette, const RecordedEntry& entry,
                                 RecordedResult& result) const {
  // `diskette` must be an element of diskettes_ itself, not a copy, or the subtraction gives no
  // valid place.
  const auto place = static_cast<size_t>(&diskette - diskettes_.data());
  result.diskette = diskette.id;
  result.disk_id.assign(disk_ids_[place]);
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
    // Results are reused, so the byte count of an earlier file has to be removed.
    result.bytes.reset();
  } else {
    // The largest 64-bit value has 20 digits. to_chars writes no terminator, hence the end
    // pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, entry.size).ptr;
    result.size.assign(digits, end);
    result.bytes = entry.size;
  }
  // Comes after the path is converted: the keys were made from index lines, whose text is compared
  // in code page 437.
  result.category = CategoryOf(place, result.path);
}

// The root entry a path begins with was the line categorised.
Extended RecordedCatalog::CategoryOf(size_t diskette, std::string_view path) const {
  std::string_view top = path.substr(0, path.find('\\'));
  // A member of an archive in the root: the archive's name ends at the '!' after its dot.
  if (const size_t dot = top.find('.'); dot != std::string_view::npos) {
    // TOOLS.ZIP!README.TXT gives TOOLS.ZIP, then name TOOLS and extension ZIP. Searching from the
    // dot keeps WOW!.ZIP whole.
    top = top.substr(0, top.find('!', dot));
  }
  const size_t dot = top.rfind('.');
  CategoryKey key;
  if (!MakeKey(diskette, top.substr(0, dot),
               dot == std::string_view::npos ? std::string_view() : top.substr(dot + 1), key)) {
    return 0;
  }
  const auto found = categories_.find(key);
  return found == categories_.end() ? 0 : found->second;
}

void RecordedCatalog::ForEachEntry(const RecordedDiskette& diskette,
                                   const std::function<void(const RecordedResult&)>& take) {
  if (!Reader()) return;
  size_t count = 0;
  reader_->ForEachEntry(diskette.id, [&](const RecordedEntry& entry) {
    // The pool grows to the largest diskette read and keeps its strings' room; results from
    // `count` on are leftovers. `take` must not call ForEachEntry again, as that would overwrite
    // the results still being given.
    if (count == pool_.size()) pool_.emplace_back();
    FillResult(diskette, entry, pool_[count++]);
  });
  for (size_t i = 0; i < count; ++i) take(pool_[i]);
}

void RecordedCatalog::ForEachEntryWhere(
    const std::function<bool(std::string_view, std::string_view, std::optional<uint64_t>)>& wanted,
    const PathNarrowing& narrowing, const std::function<void(const RecordedResult&)>& take) {
  std::string path;
  const CatalogReader::EntryTest test = [&](std::string_view utf8, std::string_view modified,
                                            uint64_t size, bool directory) {
    // The test runs on the row's raw columns, so only entries that pass are filled in as full
    // results.
    AssignCp437(path, utf8);
    return wanted(path, modified, directory ? std::nullopt : std::optional<uint64_t>(size));
  };
  if (!Reader()) return;  // no database: no recorded entry
  // One result serves the whole pass: `take` must copy what it wants to keep. It is called during
  // the read, so a failure may come after some entries were given.
  RecordedResult& result = scratch_;
  reader_->ForEachEntryWhere(test, narrowing, [&](const RecordedEntry& entry) {
    FillResult(ById(entry.diskette), entry, result);
    take(result);
  });
}

std::set<std::pair<int64_t, std::string>> RecordedCatalog::PathsDescribedWith(
    const std::vector<std::string>& words) {
  std::set<std::pair<int64_t, std::string>> paths;
  if (!Reader()) return paths;
  for (const RecordedDescription& d : reader_->DescriptionsWith(words)) {
    std::string path = d.entry ? d.path : "FILE_ID.DIZ";
    // Joined as in the entries' own paths, such as TOOLS.ZIP!README.TXT, so that the two can be
    // compared.
    if (!d.member.empty()) path += "!" + d.member;
    paths.emplace(d.diskette, Cp437Of(path));
  }
  return paths;
}

std::vector<std::vector<RecordedResult>> RecordedCatalog::SharedContents() {
  std::vector<std::vector<RecordedResult>> groups;
  if (!Reader()) return groups;
  std::string last_sha1;
  reader_->ForEachSharedContent([&](const RecordedEntry& entry) {
    // Groups are runs of equal SHA-1, which needs the reader to give equal contents one after
    // another. The test for no groups makes the first entry open one whatever its checksum.
    if (groups.empty() || entry.sha1 != last_sha1) groups.emplace_back();
    last_sha1 = entry.sha1;
    groups.back().emplace_back();
    FillResult(ById(entry.diskette), entry, groups.back().back());
  });
  // a[0] exists because a group is created together with its first entry. Its bytes are read
  // unchecked, so the entries must be files, not directories. Groups that tie keep the reader's
  // order.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return std::tuple(a[0].name, a[0].extension, *a[0].bytes) <
           std::tuple(b[0].name, b[0].extension, *b[0].bytes);
  });
  return groups;
}

}  // namespace dz
