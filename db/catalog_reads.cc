#include "db/catalog_reads.h"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

#include "base/checksums.h"

namespace dz {
namespace {

// The columns of an entry: its fields, its descriptions (one a line), 0 for no member, and
// the seq by which members follow their archive. Without a description in the database
// the descriptions are no subquery for every row.
std::string EntryColumns(bool descriptions) {
  return std::string(
             "e.diskette, e.path, e.name, e.extension, e.modified, e.directory, e.size, "
             "e.attributes, e.crc32, e.md5, e.sha1, ") +
         (descriptions ? "(SELECT group_concat(t.text, char(10)) FROM description t WHERE "
                         "t.diskette = e.diskette AND t.entry = e.seq AND t.member IS NULL)"
                       : "NULL") +
         ", 0, e.seq, -1";
}
// The members of the archives as entries after their archive: the same columns, then the
// archive's seq and the member's, by which both are ordered (columns 14 and 15).
std::string MemberColumns(bool descriptions) {
  return std::string(
             "m.diskette, e.path || '!' || m.path, '', '', coalesce(m.modified, ''), "
             "m.directory, m.size, 0, m.crc32, NULL, NULL, ") +
         (descriptions ? "(SELECT group_concat(t.text, char(10)) FROM description t WHERE "
                         "t.diskette = m.diskette AND t.entry = m.entry AND t.member = m.path)"
                       : "NULL") +
         ", 1, m.entry, m.seq FROM member m JOIN entry e ON e.diskette = m.diskette AND e.seq = "
         "m.entry";
}

bool HasDescriptions(SqliteDb& db) {
  return db.Integer("SELECT EXISTS (SELECT 1 FROM description)") != 0;
}

std::string HexOrNone(const Statement& row, int column) {
  return row.IsNull(column) ? std::string() : HexOf(row.Blob(column));
}

// Into the strings `out` already holds, so that a pass over many rows reuses their room.
void AssignHex(std::string& out, std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.resize(bytes.size() * 2);
  char* digit = out.data();
  for (const uint8_t byte : bytes) {
    *digit++ = kDigits[byte >> 4];
    *digit++ = kDigits[byte & 15];
  }
}

void ReadEntry(const Statement& row, RecordedEntry& entry) {
  entry.diskette = row.Integer(0);
  entry.path.assign(row.Text(1));
  entry.name.assign(row.Text(2));
  entry.extension.assign(row.Text(3));
  entry.modified.assign(row.Text(4));
  entry.directory = row.Integer(5) != 0;
  entry.size = static_cast<uint64_t>(row.Integer(6));
  entry.attributes = static_cast<int>(row.Integer(7));
  if (row.IsNull(8)) {
    entry.crc32.clear();
  } else {
    entry.crc32 = Crc32Hex(static_cast<uint32_t>(row.Integer(8)));
  }
  AssignHex(entry.md5, row.Blob(9));
  AssignHex(entry.sha1, row.Blob(10));
  entry.description.assign(row.IsNull(11) ? std::string_view() : row.Text(11));
  entry.member = row.Integer(12) != 0;
  if (entry.member) {
    // The name and extension of a member are those of its last part.
    const std::string_view path = entry.path;
    const std::string_view last = path.substr(path.find_last_of("\\!") + 1);
    const size_t dot = last.rfind('.');
    entry.name.assign(last.substr(0, dot));
    entry.extension.assign(dot == std::string_view::npos ? std::string_view()
                                                         : last.substr(dot + 1));
  }
}

constexpr const char* kDescriptionColumns =
    "t.diskette, t.entry, e.path, t.member, t.origin, t.text FROM description t LEFT JOIN entry "
    "e ON e.diskette = t.diskette AND e.seq = t.entry";

std::vector<RecordedDescription> DescriptionsOf(Statement& rows) {
  std::vector<RecordedDescription> found;
  while (rows.Step()) {
    RecordedDescription d;
    d.diskette = rows.Integer(0);
    if (!rows.IsNull(1)) d.entry = rows.Integer(1);
    if (!rows.IsNull(2)) d.path = rows.Text(2);
    if (!rows.IsNull(3)) d.member = rows.Text(3);
    d.origin = rows.Text(4);
    d.text = rows.Text(5);
    found.push_back(std::move(d));
  }
  return found;
}

// A word as an FTS5 prefix query: quoted, so that no character of it is an operator.
std::string PrefixTerm(const std::string& word) {
  std::string term = "\"";
  for (const char c : word) {
    if (c == '"') term += '"';
    term += c;
  }
  return term + "\"*";
}

}  // namespace

CatalogReader::CatalogReader(SqliteDb& db)
    : db_(db),
      descriptions_(HasDescriptions(db)),
      entries_(db, "SELECT " + EntryColumns(descriptions_) +
                       " FROM entry e WHERE e.diskette = ?1 UNION ALL SELECT " +
                       MemberColumns(descriptions_) + " WHERE m.diskette = ?1 ORDER BY 14, 15") {
  db_.Exec("BEGIN");
}

CatalogReader::~CatalogReader() { sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr); }

std::vector<RecordedDiskette> CatalogReader::Diskettes(bool facts) {
  Statement rows(db_, facts
                          ? "SELECT d.id, d.disk_id, d.source, d.kind, d.file_system, d.label, "
                            "d.recorded, d.serial, d.free_bytes, d.total_bytes, d.image_size, "
                            "d.image_crc32, d.image_md5, d.image_sha1 FROM diskette d ORDER BY d.id"
                          : "SELECT d.id, d.disk_id FROM diskette d ORDER BY d.id");
  std::vector<RecordedDiskette> diskettes;
  diskettes.reserve(static_cast<size_t>(db_.Integer("SELECT count(*) FROM diskette")));
  while (rows.Step()) {
    RecordedDiskette d;
    d.id = rows.Integer(0);
    d.disk_id = rows.Text(1);
    if (!facts) {
      diskettes.push_back(std::move(d));
      continue;
    }
    d.source = rows.Text(2);
    d.kind = rows.Text(3);
    d.file_system = rows.Text(4);
    d.label = rows.Text(5);
    d.recorded = rows.Text(6);
    if (!rows.IsNull(7)) d.serial = static_cast<uint32_t>(rows.Integer(7));
    d.free_bytes = static_cast<uint64_t>(rows.Integer(8));
    d.total_bytes = static_cast<uint64_t>(rows.Integer(9));
    if (!rows.IsNull(10)) d.image_size = static_cast<uint64_t>(rows.Integer(10));
    if (!rows.IsNull(11)) d.image_crc32 = Crc32Hex(static_cast<uint32_t>(rows.Integer(11)));
    d.image_md5 = HexOrNone(rows, 12);
    d.image_sha1 = HexOrNone(rows, 13);
    diskettes.push_back(std::move(d));
  }
  return diskettes;
}

std::map<int64_t, long long> CatalogReader::FileCounts() {
  Statement rows(db_, "SELECT diskette, count(*) FROM entry WHERE directory = 0 GROUP BY diskette");
  std::map<int64_t, long long> counts;
  while (rows.Step()) counts[rows.Integer(0)] = rows.Integer(1);
  return counts;
}

void CatalogReader::ForEachEntry(int64_t id,
                                 const std::function<void(const RecordedEntry&)>& take) {
  entries_.Reset();
  entries_.Bind(1, id);
  while (entries_.Step()) {
    ReadEntry(entries_, entry_);
    take(entry_);
  }
  entries_.Reset();
}

namespace {

// dz_wanted(path, modified, size, directory): the EntryTest of the statement being run.
void WantedFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto& wanted = *static_cast<const CatalogReader::EntryTest*>(sqlite3_user_data(context));
  const auto text = [](sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(value)));
  };
  const bool passes = wanted(text(values[0]), text(values[1]),
                             static_cast<uint64_t>(sqlite3_value_int64(values[2])),
                             sqlite3_value_int64(values[3]) != 0);
  sqlite3_result_int(context, passes ? 1 : 0);
}

}  // namespace

namespace {

// The letters of ASCII in capitals, the other bytes as they are.
char Folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Folded(x) == Folded(y); });
}
bool BeginsWith(std::string_view path, std::string_view start) {
  return path.size() >= start.size() && SameFolded(path.substr(0, start.size()), start);
}
bool EndsWith(std::string_view path, std::string_view end) {
  if (path.size() < end.size()) return false;
  // From the last byte back: most paths that fail differ there already (".BAS", ".EXE").
  for (size_t i = 1; i <= end.size(); ++i) {
    if (Folded(path[path.size() - i]) != Folded(end[end.size() - i])) return false;
  }
  return true;
}

// Whether the narrowing rules out any path at all.
bool Narrows(const PathNarrowing& narrowing) {
  return !narrowing.folders.empty() ||
         (!narrowing.shapes.empty() &&
          std::none_of(narrowing.shapes.begin(), narrowing.shapes.end(),
                       [](const PathShape& s) { return s.prefix.empty() && s.suffix.empty(); }));
}

bool Fits(const PathNarrowing& narrowing, std::string_view path) {
  const auto in = [&](const std::string& folder) { return BeginsWith(path, folder); };
  const auto shaped = [&](const PathShape& s) {
    return BeginsWith(path, s.prefix) && EndsWith(path, s.suffix);
  };
  return (narrowing.folders.empty() ||
          std::any_of(narrowing.folders.begin(), narrowing.folders.end(), in)) &&
         (narrowing.shapes.empty() ||
          std::any_of(narrowing.shapes.begin(), narrowing.shapes.end(), shaped));
}

// dz_fits(path): whether the path fits the narrowing of the statement being run.
void FitsFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto& narrowing = *static_cast<const PathNarrowing*>(sqlite3_user_data(context));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const std::string_view path =
      bytes == nullptr
          ? std::string_view()
          : std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(values[0])));
  sqlite3_result_int(context, Fits(narrowing, path) ? 1 : 0);
}

class NarrowingSql {
 public:
  NarrowingSql(const PathNarrowing& narrowing, std::vector<std::string>& texts)
      : narrowing_(narrowing), texts_(texts) {}

  // The test of the path `expression` by dz_fits, or "" when the narrowing rules nothing out.
  std::string Where(std::string_view expression) const {
    return Narrows(narrowing_) ? "dz_fits(" + std::string(expression) + ")" : "";
  }

  // The beginnings of the paths wanted, for the index of the paths; none when they may begin
  // any way.
  std::vector<std::string> Beginnings() const {
    if (!narrowing_.folders.empty()) return narrowing_.folders;
    std::vector<std::string> beginnings;
    for (const PathShape& shape : narrowing_.shapes) {
      if (shape.prefix.empty()) return {};
      beginnings.push_back(shape.prefix);
    }
    return beginnings;
  }

  // The paths of the index that begin with `beginning`, in any case: a range of the
  // index's order, which folds the ASCII capitals to small letters.
  std::string Range(const std::string& beginning) {
    std::string low = beginning, high = beginning;
    for (char& c : high) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    ++high.back();  // printable ASCII: no carry
    return "path >= " + Bound(low) + " COLLATE NOCASE AND path < " + Bound(high) +
           " COLLATE NOCASE";
  }

 private:
  std::string Bound(std::string text) {
    texts_.push_back(std::move(text));
    return "?" + std::to_string(texts_.size());
  }
  const PathNarrowing& narrowing_;
  std::vector<std::string>& texts_;
};

void BindTexts(Statement& rows, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) rows.Bind(static_cast<int>(i) + 1, texts[i]);
}

}  // namespace

void CatalogReader::ForEachEntryWhere(const EntryTest& wanted, const PathNarrowing& narrowing,
                                      const std::function<void(const RecordedEntry&)>& take) {
  const int code = sqlite3_create_function_v2(db_.handle(), "dz_wanted", 4, SQLITE_UTF8,
                                              const_cast<EntryTest*>(&wanted), WantedFunction,
                                              nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) db_.Fail("create_function", code);
  const int fits = sqlite3_create_function_v2(db_.handle(), "dz_fits", 1, SQLITE_UTF8,
                                              const_cast<PathNarrowing*>(&narrowing), FitsFunction,
                                              nullptr, nullptr, nullptr);
  if (fits != SQLITE_OK) db_.Fail("create_function", fits);
  // The entries: where the narrowing fixes how their paths begin, found in the index of the
  // paths (which holds the keys of the entries too) and only those read whole.
  std::vector<std::string> entry_texts;
  NarrowingSql entry_sql(narrowing, entry_texts);
  const std::string narrowed = entry_sql.Where("path");
  std::string from = "entry e";
  std::string where = "dz_wanted(e.path, e.modified, e.size, e.directory)";
  const std::vector<std::string> beginnings = entry_sql.Beginnings();
  const bool indexed = !beginnings.empty();
  if (indexed) {
    // Beginnings of which one begins another find the same keys twice: UNION drops them.
    const bool overlap = std::any_of(beginnings.begin(), beginnings.end(), [&](const auto& a) {
      return std::count_if(beginnings.begin(), beginnings.end(),
                           [&](const auto& b) { return BeginsWith(b, a); }) > 1;
    });
    std::string keys;
    for (const std::string& beginning : beginnings) {
      if (!keys.empty()) keys += overlap ? " UNION " : " UNION ALL ";
      keys += "SELECT diskette, seq FROM entry WHERE " + entry_sql.Range(beginning) + " AND " +
              narrowed;
    }
    from = "(" + keys + ") AS k CROSS JOIN entry e ON e.diskette = k.diskette AND e.seq = k.seq";
  } else if (!narrowed.empty()) {
    where = narrowed + " AND " + where;  // `path` is the entry's here too
  }
  Statement entries(db_, "SELECT " + EntryColumns(descriptions_) + " FROM " + from + " WHERE " +
                             where + (indexed ? "" : " ORDER BY e.diskette, e.seq"));
  BindTexts(entries, entry_texts);
  // Found through the index, the entries come in the order of their paths: they are read
  // out and put in the order of the diskettes here, cheaper than by SQLite's sorter, which
  // would move every column.
  std::vector<RecordedEntry> found;
  std::vector<std::tuple<int64_t, int64_t, size_t>> order;  // diskette, seq, into `found`
  if (indexed) {
    while (entries.Step()) {
      order.emplace_back(entries.Integer(0), entries.Integer(13), found.size());
      ReadEntry(entries, found.emplace_back());
    }
    std::sort(order.begin(), order.end());
  }
  // The members of archives, by their whole paths.
  std::vector<std::string> member_texts;
  NarrowingSql member_sql(narrowing, member_texts);
  const std::string whole = "e.path || '!' || m.path";
  std::string member_where = member_sql.Where(whole);
  member_where += std::string(member_where.empty() ? "" : " AND ") + "dz_wanted(" + whole +
                  ", coalesce(m.modified, ''), m.size, m.directory)";
  Statement members(db_, "SELECT " + MemberColumns(descriptions_) + " WHERE " + member_where +
                             " ORDER BY m.diskette, m.entry, m.seq");
  BindTexts(members, member_texts);
  // Both in the order of the diskettes and their entries, each member after its archive.
  RecordedEntry entry;
  size_t next = 0;  // into `order`
  bool entry_ready = indexed ? !order.empty() : entries.Step();
  bool member_ready = members.Step();
  const auto key = [](const Statement& row) {
    return std::tuple(row.Integer(0), row.Integer(13), row.Integer(14));
  };
  const auto entry_key = [&] {
    return indexed ? std::tuple(std::get<0>(order[next]), std::get<1>(order[next]), int64_t{-1})
                   : key(entries);
  };
  while (entry_ready || member_ready) {
    const bool from_entries = entry_ready && (!member_ready || entry_key() < key(members));
    if (from_entries && indexed) {
      take(found[std::get<2>(order[next])]);
      entry_ready = ++next < order.size();
      continue;
    }
    Statement& row = from_entries ? entries : members;
    ReadEntry(row, entry);
    take(entry);
    (from_entries ? entry_ready : member_ready) = row.Step();
  }
}

void CatalogReader::ForEachSharedContent(const std::function<void(const RecordedEntry&)>& take) {
  // Empty files are told by their SHA-1, so that the index on it answers the inner query
  // alone; it holds the diskette of every row too.
  Statement rows(db_, "SELECT " + EntryColumns(descriptions_) +
                          " FROM entry e WHERE e.sha1 IN (SELECT sha1 FROM entry WHERE sha1 IS "
                          "NOT NULL AND sha1 <> x'da39a3ee5e6b4b0d3255bfef95601890afd80709' "
                          "GROUP BY sha1 HAVING count(DISTINCT diskette) > 1) "
                          "ORDER BY e.sha1, e.diskette, e.seq");
  RecordedEntry entry;
  while (rows.Step()) {
    ReadEntry(rows, entry);
    take(entry);
  }
}

void CatalogReader::ForEachContent(const std::function<void(const RecordedContent&)>& take) {
  Statement rows(db_,
                 "SELECT id, -1, NULL, image_size, image_crc32, image_sha1 FROM diskette WHERE "
                 "image_sha1 IS NOT NULL UNION ALL SELECT diskette, seq, path, size, crc32, sha1 "
                 "FROM entry WHERE directory = 0 AND sha1 IS NOT NULL ORDER BY 1, 2");
  RecordedContent content;
  while (rows.Step()) {
    content.diskette = rows.Integer(0);
    content.path = rows.IsNull(2) ? std::string_view() : rows.Text(2);
    content.size = static_cast<uint64_t>(rows.Integer(3));
    content.crc32 =
        rows.IsNull(4) ? std::string() : Crc32Hex(static_cast<uint32_t>(rows.Integer(4)));
    content.sha1 = HexOf(rows.Blob(5));
    take(content);
  }
}

std::vector<RecordedArchive> CatalogReader::Archives(int64_t id) {
  Statement rows(db_,
                 "SELECT a.diskette, a.entry, e.path, a.format, a.damage FROM archive a JOIN "
                 "entry e ON e.diskette = a.diskette AND e.seq = a.entry WHERE a.diskette = ?1 "
                 "ORDER BY a.entry");
  rows.Bind(1, id);
  std::vector<RecordedArchive> archives;
  while (rows.Step()) {
    RecordedArchive a;
    a.diskette = rows.Integer(0);
    a.entry = rows.Integer(1);
    a.path = rows.Text(2);
    a.format = rows.Text(3);
    if (!rows.IsNull(4)) a.damage = rows.Text(4);
    archives.push_back(std::move(a));
  }
  return archives;
}

void CatalogReader::ForEachMember(int64_t id,
                                  const std::function<void(const RecordedMember&)>& take) {
  Statement rows(db_,
                 "SELECT m.diskette, m.entry, e.path, m.path, m.directory, m.size, m.packed, "
                 "m.modified, m.crc32 FROM member m JOIN entry e ON e.diskette = m.diskette AND "
                 "e.seq = m.entry WHERE m.diskette = ?1 ORDER BY m.entry, m.seq");
  rows.Bind(1, id);
  while (rows.Step()) {
    RecordedMember m;
    m.diskette = rows.Integer(0);
    m.entry = rows.Integer(1);
    m.archive = rows.Text(2);
    m.path = rows.Text(3);
    m.directory = rows.Integer(4) != 0;
    m.size = static_cast<uint64_t>(rows.Integer(5));
    if (!rows.IsNull(6)) m.packed = static_cast<uint64_t>(rows.Integer(6));
    if (!rows.IsNull(7)) m.modified = rows.Text(7);
    if (!rows.IsNull(8)) m.crc32 = Crc32Hex(static_cast<uint32_t>(rows.Integer(8)));
    take(m);
  }
}

std::vector<RecordedDescription> CatalogReader::Descriptions(int64_t id) {
  Statement rows(db_, std::string("SELECT ") + kDescriptionColumns +
                          " WHERE t.diskette = ?1 ORDER BY t.entry IS NOT NULL, t.entry, t.id");
  rows.Bind(1, id);
  return DescriptionsOf(rows);
}

std::vector<RecordedDescription> CatalogReader::DescriptionsWith(
    const std::vector<std::string>& words) {
  std::string query;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!query.empty()) query += " AND ";
    query += PrefixTerm(word);
  }
  if (query.empty()) return {};
  Statement rows(db_, std::string("SELECT ") + kDescriptionColumns +
                          " WHERE t.id IN (SELECT rowid FROM description_text WHERE "
                          "description_text MATCH ?1) ORDER BY t.diskette, t.entry IS NOT NULL, "
                          "t.entry, t.id");
  rows.Bind(1, query);
  return DescriptionsOf(rows);
}

std::string AttributeLetters(int attributes) {
  static constexpr struct {
    int bit;
    char letter;
  } kLetters[] = {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x10, 'D'}, {0x20, 'A'}};
  std::string letters;
  for (const auto& known : kLetters) {
    if (attributes & known.bit) letters += known.letter;
  }
  return letters;
}

}  // namespace dz
