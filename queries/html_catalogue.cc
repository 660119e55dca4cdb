/*
 * Gathers the catalogue in memory as columns of numbers and string tables, then writes it as a
 * JSON block between the page's head and tail. The Add methods may come in any order among
 * themselves, because whichever one names a diskette first creates its row, and the others find it
 * by the same index. Texts that repeat are kept once and referred to by number. Sorting, the
 * numbering of sections and the matching of descriptions to entries wait for Write, which
 * therefore comes after every Add.
 */
#include "queries/html_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "indexing/label.h"
#include "pc/cp437.h"

namespace dz {
namespace {

// Add needs this for the texts of a ResultRecord. The texts of the Recorded structures are stored
// as they come, so passing them through here would encode them a second time.
std::string Utf8Of(std::string_view cp437) {
  std::string utf8;
  AppendUtf8(utf8, cp437);
  return utf8;
}

// A JSON string that may stand inside a script element: '<', '>' and '&' as escapes, so no
// text of the data can close the element or open a comment in it.
void AppendScriptString(std::string& out, std::string_view utf8) {
  std::string json;
  AppendJsonString(json, utf8);
  for (const char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
}

// "1994-03-12 15:30:42" as 19940312153042; 0 for anything else.
int64_t DateNumber(std::string_view text) {
  // The length decides first, so the empty text of an unknown date gives 0.
  if (text.size() != 19) return 0;
  int64_t number = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The five separators are stepped over, which leaves fourteen digits. The largest result,
    // 99999999999999, lies below 2^53, so the page's script holds it exactly, and comparing two
    // numbers compares the dates.
    if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) continue;
    if (text[i] < '0' || text[i] > '9') return 0;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

// A JSON array of `count` values, each appended by `put(i)`.
template <typename Put>
void AppendArray(std::string& out, size_t count, Put put) {
  // The comma goes before each value but the first, so a count of 0 gives a valid empty array.
  // `put` must append exactly one JSON value, and to this same string.
  out += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    put(i);
  }
  out += ']';
}

// The position of a text in the array is the number by which the entries refer to it, so the order
// given must be kept.
void AppendStrings(std::string& out, const std::vector<std::string>& texts) {
  AppendArray(out, texts.size(), [&](size_t i) { AppendScriptString(out, texts[i]); });
}

// Undoes Intern: the map runs in the order of its texts, while the indexes tell the order of
// arrival. With TXT interned before BAS, the map gives BAS first but the result is TXT, BAS. Each
// index must be below the table's size, which holds because Intern numbers without gaps and
// nothing is removed.
std::vector<std::string> TableOf(const std::map<std::string, uint32_t, std::less<>>& table) {
  std::vector<std::string> texts(table.size());
  for (const auto& [text, index] : table) texts[index] = text;
  return texts;
}

}  // namespace

// The size is taken before the insertion, so a new text gets the next free number: 0, then 1, and
// so on. A text already there keeps the number it has, and the size passed is ignored.
uint32_t HtmlCatalogue::Intern(std::map<std::string, uint32_t, std::less<>>& table,
                               std::string text) {
  const auto [at, added] = table.try_emplace(std::move(text), static_cast<uint32_t>(table.size()));
  return at->second;
}

// Finds a diskette's row or creates one that holds no more than its id and label column.
// `disk_index_` and `diskettes_` grow together here and nowhere else, which keeps the index equal
// to the position in the vector. The id must be UTF-8, or one diskette would get two rows.
uint32_t HtmlCatalogue::DiskIndex(const std::string& disk_id) {
  const auto [at, added] =
      disk_index_.try_emplace(disk_id, static_cast<uint32_t>(diskettes_.size()));
  if (added) {
    Diskette diskette;
    diskette.disk_id = disk_id;
    std::string cp437;
    // The column is worked out from the code page 437 form, where a character is one byte. An id
    // that cannot be converted is used as it stands. The page indents the printed label by this
    // column less one.
    diskette.label_column = LabelColumn(ToCp437(disk_id, cp437) ? cp437 : disk_id);
    diskettes_.push_back(std::move(diskette));
  }
  return at->second;
}

void HtmlCatalogue::AddDiskette(const RecordedDiskette& recorded) {
  // The index is found before the vector is accessed, so a row added on the way cannot leave this
  // reference dangling; no row may be added while it is in use. For a diskette already known from
  // its entries this fills in the rest of its row.
  Diskette& diskette = diskettes_[DiskIndex(recorded.disk_id)];
  diskette.label = recorded.label;
  diskette.source = recorded.source;
  diskette.file_system = recorded.file_system;
  diskette.image_sha1 = recorded.image_sha1;
  if (recorded.serial) {
    char serial[16];
    // The high and low 16 bits as two groups: 0x1A2B3C4D becomes 1A2B-3C4D, nine characters and
    // the terminator. Without a serial number the text stays empty, and the diskette's panel on
    // the page leaves that line out.
    std::snprintf(serial, sizeof serial, "%04X-%04X", *recorded.serial >> 16,
                  *recorded.serial & 0xFFFF);
    diskette.serial = serial;
  }
  // These replace the -1 that a diskette without a volume record keeps. The page shows nothing for
  // a negative number, so 0 free bytes still reads as a full diskette.
  diskette.free_bytes = static_cast<int64_t>(recorded.free_bytes);
  diskette.total_bytes = static_cast<int64_t>(recorded.total_bytes);
}

// Turns one record into a row of numbers, with only the name kept as text in the row itself. Rows
// are stored as they arrive, and Write relies on that order for entries it finds equal.
void HtmlCatalogue::Add(const ResultRecord& record, std::optional<uint64_t> bytes) {
  Entry entry;
  entry.name = Utf8Of(record.name);
  entry.extension = Intern(extensions_, Utf8Of(record.extension));
  const std::string_view path = record.detail.path;
  // The folder is all that precedes the last backslash: UTILS for UTILS\PKZIP.EXE. A path without
  // a backslash lies in the root and gets the empty text, which Write and the page's script both
  // take to mean no folder prefix.
  const size_t slash = path.rfind('\\');
  entry.folder = Intern(folders_, Utf8Of(slash == std::string_view::npos ? std::string_view()
                                                                         : path.substr(0, slash)));
  entry.attributes = Intern(attributes_, std::string(record.detail.attributes));
  // -1 sets an entry without a size apart from an empty file, whose size is 0. The page shows the
  // first as a directory or a blank and counts it as 0 bytes.
  entry.size = bytes ? static_cast<int64_t>(*bytes) : -1;
  entry.disk = DiskIndex(Utf8Of(record.disk_id));
  // Categories are told apart by the text of their number, and the name comes from the first
  // record that has it. This index is again the order of arrival; Write replaces it by the rank of
  // the number.
  const std::string number = NumberField(record.category);
  const auto [at, added] =
      category_index_.try_emplace(number, static_cast<uint32_t>(categories_.size()));
  if (added) categories_.emplace_back(number, Utf8Of(record.category_name));
  entry.category = at->second;
  // The script compares this number with its own constants, 0 for a file and 1 for a directory, so
  // a change to the values of EntryKind must be made there too.
  entry.kind = static_cast<uint8_t>(record.kind);
  entry.date = DateNumber(record.detail.modified);
  entries_.push_back(std::move(entry));
}

void HtmlCatalogue::AddMember(const RecordedDiskette& diskette, const RecordedMember& member) {
  // The page lists an archive's members flat, each by its path within the archive, so a line for a
  // directory would add nothing.
  if (member.directory) return;
  members_.push_back({DiskIndex(diskette.disk_id), member.archive, member.path,
                      static_cast<int64_t>(member.size), DateNumber(member.modified)});
}

void HtmlCatalogue::AddDescription(const RecordedDiskette& diskette,
                                   const RecordedDescription& description) {
  // An empty path marks the description of the diskette itself, and `entry` decides that, whatever
  // the path holds. A path with an empty member describes an entry, and one with a member
  // describes something inside an archive.
  descriptions_.push_back({DiskIndex(diskette.disk_id), description.entry ? description.path : "",
                           description.member, description.text});
}

// The data is put together as one string before anything is written. The rows stay where they are
// and only lists of their indexes are sorted, so the indexes held by other rows remain good.
bool HtmlCatalogue::Write(std::FILE* out) {
  // Sections in the order of their numbers, each one's entries by name and extension, as
  // the printout lists them; the same name on several diskettes in the order they came.
  std::vector<uint32_t> by_number(categories_.size());
  std::iota(by_number.begin(), by_number.end(), 0);
  std::vector<Extended> numbers;
  // Parsed once, ahead of the sort, and compared as numbers, since as texts 10 would come before
  // 9. std::stold throws on a text that does not begin with a number, so NumberField must give one
  // for every category.
  for (const auto& category : categories_) numbers.push_back(std::stold(category.first));
  std::sort(by_number.begin(), by_number.end(),
            [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
  std::vector<uint32_t> rank(categories_.size());
  // The inverse of `by_number`, from a category's index to its place. For numbers that arrived as
  // 30, 10, 20, `by_number` is 1, 2, 0 and `rank` is 2, 0, 1.
  for (uint32_t r = 0; r < by_number.size(); ++r) rank[by_number[r]] = r;
  std::vector<uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::string> extensions = TableOf(extensions_);
  // Must be stable, or equal names would lose their order of arrival. The category has to come
  // first: the page starts a new heading wherever it changes from one row to the next, so a
  // section's entries must lie together.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Entry& x = entries_[a];
    const Entry& y = entries_[b];
    if (x.category != y.category) return rank[x.category] < rank[y.category];
    if (x.name != y.name) return x.name < y.name;
    return extensions[x.extension] < extensions[y.extension];
  });

  // Each entry's description, by its diskette and path: -1 for none.
  std::map<std::pair<uint32_t, std::string>, int64_t> described;
  for (size_t d = 0; d < descriptions_.size(); ++d) {
    const Description& description = descriptions_[d];
    if (!description.path.empty() && description.member.empty()) {
      // The diskette is part of the key because the same path can occur on many of them. When two
      // descriptions name one path, the first is kept.
      described.try_emplace({description.disk, description.path}, static_cast<int64_t>(d));
    }
  }
  const std::vector<std::string> folders = TableOf(folders_);
  // Rebuilds the entry's path from its parts and looks it up: UTILS, PKZIP and EXE give
  // UTILS\PKZIP.EXE. The root adds no backslash and an empty extension no dot. The match is exact,
  // so a description's path must have this same form and letter case.
  const auto description_of = [&](const Entry& e) -> int64_t {
    if (described.empty()) return -1;
    std::string path = folders[e.folder];
    if (!path.empty()) path += '\\';
    path += e.name;
    if (!extensions[e.extension].empty()) path.append(".").append(extensions[e.extension]);
    const auto found = described.find({e.disk, path});
    return found == described.end() ? -1 : found->second;
  };

  std::string data = "{\"categories\":{\"number\":";
  // The number goes in unquoted, so its text must also be a valid JSON number. Categories are
  // written by rank, which is why the entries' column gives the rank and not the stored index.
  AppendArray(data, categories_.size(), [&](size_t i) { data += categories_[by_number[i]].first; });
  data += ",\"name\":";
  AppendArray(data, categories_.size(),
              [&](size_t i) { AppendScriptString(data, categories_[by_number[i]].second); });
  data += "},\"diskettes\":{";
  // Writes one field of all diskettes as a column, in index order, since entries, members and
  // descriptions refer to that position. It ends with a comma, so another column must follow;
  // `numbers_of` adds none, which lets the last one close the object.
  const auto strings = [&](std::string_view key, auto field) {
    data.append("\"").append(key).append("\":");
    AppendArray(data, diskettes_.size(),
                [&](size_t i) { AppendScriptString(data, diskettes_[i].*field); });
    data += ',';
  };
  strings("id", &Diskette::disk_id);
  strings("label", &Diskette::label);
  strings("source", &Diskette::source);
  strings("fileSystem", &Diskette::file_system);
  strings("serial", &Diskette::serial);
  strings("sha1", &Diskette::image_sha1);
  const auto numbers_of = [&](std::string_view key, auto get) {
    data.append("\"").append(key).append("\":");
    AppendArray(data, diskettes_.size(), [&](size_t i) { data += std::to_string(get(i)); });
  };
  numbers_of("free", [&](size_t i) { return diskettes_[i].free_bytes; });
  data += ',';
  numbers_of("total", [&](size_t i) { return diskettes_[i].total_bytes; });
  data += ',';
  numbers_of("labelColumn", [&](size_t i) { return diskettes_[i].label_column; });
  data += "},\"extensions\":";
  AppendStrings(data, extensions);
  data += ",\"folders\":";
  AppendStrings(data, folders);
  data += ",\"members\":{\"diskette\":";
  AppendArray(data, members_.size(), [&](size_t i) { data += std::to_string(members_[i].disk); });
  data += ",\"archive\":";
  AppendArray(data, members_.size(),
              [&](size_t i) { AppendScriptString(data, members_[i].archive); });
  data += ",\"path\":";
  AppendArray(data, members_.size(), [&](size_t i) { AppendScriptString(data, members_[i].path); });
  data += ",\"size\":";
  AppendArray(data, members_.size(), [&](size_t i) { data += std::to_string(members_[i].size); });
  data += ",\"date\":";
  AppendArray(data, members_.size(), [&](size_t i) { data += std::to_string(members_[i].date); });
  data += "},\"descriptions\":{\"diskette\":";
  // Written in the order they were added, because `described` and the entries' description column
  // hold positions in this list.
  AppendArray(data, descriptions_.size(),
              [&](size_t i) { data += std::to_string(descriptions_[i].disk); });
  // Named members, not a structured binding: older clang cannot capture one in a lambda.
  for (const auto& column_of :
       {std::pair{"path", &Description::path}, std::pair{"member", &Description::member},
        std::pair{"text", &Description::text}}) {
    // The comma leads here, since the diskette column already stands before these three.
    data.append(",\"").append(column_of.first).append("\":");
    AppendArray(data, descriptions_.size(),
                [&](size_t i) { AppendScriptString(data, descriptions_[i].*column_of.second); });
  }
  data += '}';
  data += ",\"attributes\":";
  AppendStrings(data, TableOf(attributes_));
  data += ",\"fold\":";
  // The case rule of the searches, as pairs of glyphs: small letter, capital.
  std::vector<std::string> fold;
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t upper = Cp437Upper(static_cast<uint8_t>(byte));
    if (upper == byte) continue;
    // Each text is two glyphs run together, such as aA. The script splits it by code points into
    // small letter and capital, so its searches fold letters by the same table as Cp437Upper.
    // Bytes that are their own capital are left out.
    fold.emplace_back(Cp437Utf8(static_cast<uint8_t>(byte)));
    fold.back().append(Cp437Utf8(upper));
  }
  AppendStrings(data, fold);
  data += ",\"entries\":{";
  // Every column reads the entries through `order`, so position i means the same entry in all of
  // them. That sorted position is the entry's number on the page, used in its links and lists.
  const auto column = [&](std::string_view key, auto put, bool last = false) {
    data.append("\"").append(key).append("\":");
    AppendArray(data, order.size(), [&](size_t i) { put(entries_[order[i]]); });
    if (!last) data += ',';
  };
  column("name", [&](const Entry& e) { AppendScriptString(data, e.name); });
  column("extension", [&](const Entry& e) { data += std::to_string(e.extension); });
  column("folder", [&](const Entry& e) { data += std::to_string(e.folder); });
  column("size", [&](const Entry& e) { data += std::to_string(e.size); });
  column("diskette", [&](const Entry& e) { data += std::to_string(e.disk); });
  column("category", [&](const Entry& e) { data += std::to_string(rank[e.category]); });
  // The kind is a one-byte integer, which std::to_string writes as a number; appended directly it
  // would become a character.
  column("kind", [&](const Entry& e) { data += std::to_string(e.kind); });
  column("date", [&](const Entry& e) { data += std::to_string(e.date); });
  column("attributes", [&](const Entry& e) { data += std::to_string(e.attributes); });
  column(
      "description", [&](const Entry& e) { data += std::to_string(description_of(e)); }, true);
  data += "}}";

  const std::string_view head = HtmlPageHead();
  const std::string_view tail = HtmlPageTail();
  // A short count means the write failed. The chain stops at the first failure, so no later write
  // can overwrite the errno the caller reads.
  if (std::fwrite(head.data(), 1, head.size(), out) != head.size() ||
      std::fwrite(data.data(), 1, data.size(), out) != data.size() ||
      std::fwrite(tail.data(), 1, tail.size(), out) != tail.size()) {
    return false;
  }
  // Output still in the stream's buffer may fail only now, for example on a full disk, so this
  // result counts as well. The stream is left open for the caller.
  return std::fflush(out) == 0;
}

}  // namespace dz
