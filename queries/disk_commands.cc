/*
 * Lists, shows and records diskettes by bringing together two sources: the lines of DISK1.IDX and
 * the records of the database. A typed diskette name first passes through DiskIdOf, which gives it
 * the spelling the index uses. The list merges both sources into DiskRows and prints them as a
 * table or through RowWriter. Showing a diskette prefers the recorded tree and falls back on the
 * index lines, while the two scans resolve an image or drive per diskette and hand it to Record,
 * sharing one database connection within a run.
 */
#include "queries/disk_commands.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "drives/drive_source.h"
#include "drives/feed_log.h"
#include "pc/cp437.h"

namespace dz {
namespace {

// kNotDone is for a well-formed request without the wanted result, such as an unknown diskette or
// a failed recording; kTrouble is for one that could not be started, such as a malformed DiskId or
// an unreadable log.
constexpr int kDone = 0;
constexpr int kNotDone = 1;
constexpr int kTrouble = 2;

// "DSK100- 12" of a DiskId as typed, blanks and case aside, or of a diskette number.
std::optional<std::string> DiskIdOf(const std::string& typed) {
  // Blanks go first, so that the prefix and the digits can be tested without regard to spacing:
  // "dsk100-12", "DSK100- 12" and "012" all become "DSK100- 12".
  std::string key;
  for (const char c : typed) {
    if (c != ' ') key.push_back(UpperAscii(c));
  }
  const std::string prefix(kDiskIdPrefix);
  if (key.starts_with(prefix)) key.erase(0, prefix.size());
  // Admits 1 to 9 digits and nothing else, so signs, decimal points and exponents are refused
  // before TextValue sees them.
  if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // NumberText puts a blank in front of the digits, which gives the DiskId its inner blank.
  return prefix + NumberText(TextValue(key));
}

// The number of a DiskId, for the order of the list; 0 for another form.
Extended NumberOf(std::string_view disk_id) {
  // The 0 puts foreign names at the head of the list, and it fails the lower bound in
  // CountedDiskId.
  if (!disk_id.starts_with(kDiskIdPrefix)) return 0;
  return TextValue(disk_id.substr(kDiskIdPrefix.size()));
}

// Splits the 32 bits into two halves of four hex digits: 0x1A2B3C4D reads "1A2B-3C4D". An absent
// serial gives an empty text, which FieldsOf turns into an unknown value.
std::string SerialText(const std::optional<uint32_t>& serial) {
  if (!serial) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", *serial >> 16, *serial & 0xFFFF);
  return text;
}

std::string Utf8Of(std::string_view cp437) {
  std::string text;
  AppendUtf8(text, cp437);
  return text;
}

// One diskette of the list: its record, or what DISK1.IDX alone says of it.
struct DiskRow {
  std::string disk_id;  // code page 437, as the index reads
  // Borrowed from the catalogue's list of recorded diskettes, not owned; null when the diskette is
  // known from DISK1.IDX alone.
  const RecordedDiskette* record = nullptr;
  long long lines = 0;  // its file lines in DISK1.IDX
};

// A field of a row: a text (UTF-8) or a number, or unknown.
struct Field {
  std::string_view name;
  // Without a value the field is left empty in CSV and written as null in JSON.
  std::optional<std::string> value;
  // Makes JSON write the value without quotes, which also serves for true and false.
  bool number = false;
};

// Writes rows as CSV or JSON while they arrive. The table format is not handled here: ListDisks
// sends it to WriteDiskTable, and anything but CSV would come out as JSON objects.
class RowWriter {
 public:
  RowWriter(std::FILE* out, OutputFormat format) : out_(out), format_(format) {}

  void Write(const std::vector<Field>& fields) {
    std::string line;
    if (format_ == OutputFormat::kCsv) {
      // The heading comes from the first row's names, so later rows have to bring the same fields
      // in the same order.
      if (rows_ == 0) {
        for (size_t i = 0; i < fields.size(); ++i) {
          line.append(i > 0 ? "," : "").append(fields[i].name);
        }
        line.append("\r\n");
      }
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back(',');
        if (fields[i].value) AppendCsvField(line, *fields[i].value);
      }
      line.append("\r\n");
    } else {
      // The row ends without a line break in a JSON array; the next row or Finish supplies it.
      if (format_ == OutputFormat::kJson) line.append(rows_ == 0 ? "[\n" : ",\n");
      line.push_back('{');
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back(',');
        AppendJsonString(line, fields[i].name);
        line.push_back(':');
        if (!fields[i].value) {
          line.append("null");
        } else if (fields[i].number) {
          line.append(*fields[i].value);
        } else {
          AppendJsonString(line, *fields[i].value);
        }
      }
      line.push_back('}');
      if (format_ == OutputFormat::kJsonLines) line.push_back('\n');
    }
    std::fputs(line.c_str(), out_);
    ++rows_;
  }

  // To be called once, after the last row. It closes the JSON array, or writes "[]" when there was
  // no row, and gives an empty CSV list its heading from the names in `heading`, whose values are
  // ignored.
  void Finish(const std::vector<Field>& heading) {
    if (format_ == OutputFormat::kJson) std::fputs(rows_ == 0 ? "[]\n" : "\n]\n", out_);
    if (format_ == OutputFormat::kCsv && rows_ == 0) {
      std::string line;
      for (size_t i = 0; i < heading.size(); ++i) {
        line.append(i > 0 ? "," : "").append(heading[i].name);
      }
      std::fputs((line + "\r\n").c_str(), out_);
    }
  }

 private:
  std::FILE* out_;
  OutputFormat format_;
  long long rows_ = 0;
};

// Turns a row into the fixed list of fields that RowWriter needs. An empty text counts as unknown,
// whereas a number of 0 stays a known 0.
std::vector<Field> FieldsOf(const DiskRow& row) {
  const RecordedDiskette* r = row.record;
  const auto text = [&](const std::string& value) {
    return r != nullptr && !value.empty() ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto number = [&](std::optional<uint64_t> value) {
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
  };
  // The null test stands before each call because an argument such as r->label is evaluated before
  // the lambda could check anything. The file count falls back on the index lines when there is no
  // record.
  return {
      {"disk_id", Utf8Of(row.disk_id)},
      {"recorded", r != nullptr ? "true" : "false", true},
      {"label", r != nullptr ? text(r->label) : std::nullopt},
      {"serial", r != nullptr ? text(SerialText(r->serial)) : std::nullopt},
      {"file_system", r != nullptr ? text(r->file_system) : std::nullopt},
      {"free_bytes", r != nullptr ? number(r->free_bytes) : std::nullopt, true},
      {"total_bytes", r != nullptr ? number(r->total_bytes) : std::nullopt, true},
      {"files", std::to_string(r != nullptr ? r->files : row.lines), true},
      {"source", r != nullptr ? text(r->source) : std::nullopt},
      {"kind", r != nullptr ? text(r->kind) : std::nullopt},
      {"image_size", r != nullptr ? number(r->image_size) : std::nullopt, true},
      {"image_crc32", r != nullptr ? text(r->image_crc32) : std::nullopt},
      {"image_md5", r != nullptr ? text(r->image_md5) : std::nullopt},
      {"image_sha1", r != nullptr ? text(r->image_sha1) : std::nullopt},
  };
}

std::string Padded(std::string text, size_t width, bool right = false) {
  // UTF-8 texts: the width counts characters.
  size_t glyphs = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
  // letter takes one column. A text wider than `width` is returned whole, never cut.
  for (const char c : text) glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  const std::string fill(glyphs < width ? width - glyphs : 0, ' ');
  return right ? fill + text : text + fill;
}

void WriteDiskTable(std::FILE* out, const std::vector<DiskRow>& rows) {
  // The widths 10, 11, 9, 6, 10 and 5 are repeated in both kinds of row below and have to change
  // together with them.
  std::string table = Padded("DISK", 10) + " " + Padded("LABEL", 11) + " " + Padded("SERIAL", 9) +
                      " " + Padded("FS", 6) + " " + Padded("FREE", 10, true) + " " +
                      Padded("FILES", 5, true) + " SOURCE\n";
  for (const DiskRow& row : rows) {
    const RecordedDiskette* r = row.record;
    std::string line = Padded(Utf8Of(row.disk_id), 10) + " ";
    if (r == nullptr) {
      line += Padded("", 11) + " " + Padded("", 9) + " " + Padded("", 6) + " " +
              Padded("", 10, true) + " " + Padded(std::to_string(row.lines), 5, true) +
              " (DISK1.IDX only)";
    } else {
      line += Padded(r->label, 11) + " " + Padded(SerialText(r->serial), 9) + " " +
              Padded(r->file_system, 6) + " " + Padded(std::to_string(r->free_bytes), 10, true) +
              " " + Padded(std::to_string(r->files), 5, true) + " " + r->source;
      if (!r->image_sha1.empty()) line += " sha1 " + r->image_sha1;
    }
    // For a line of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    table += line + "\n";
  }
  table += std::to_string(rows.size()) + (rows.size() == 1 ? " diskette\n" : " diskettes\n");
  std::fputs(table.c_str(), out);
}

// The diskettes of the index and of the database, in the order of their numbers.
std::vector<DiskRow> DiskRows(CatalogueAccess& access) {
  // Keyed by the DiskId in code page 437, so that an index line and a database record of the same
  // diskette meet in one row.
  std::map<std::string, DiskRow, std::less<>> rows;
  access.for_each_line([&](const IndexEntry& entry) {
    if (entry.disk_id.empty()) return;
    // A line of any kind creates the row, but only file lines add to its count.
    DiskRow& row = rows[std::string(entry.disk_id)];
    row.disk_id = entry.disk_id;
    if (entry.kind == EntryKind::kFile) ++row.lines;
  });
  for (const RecordedDiskette& d : access.recorded.Diskettes()) {
    std::string cp437;
    // A DiskId that has no form in code page 437 keeps its database spelling as the key, so the
    // diskette is still listed.
    if (!ToCp437(d.disk_id, cp437)) cp437 = d.disk_id;
    DiskRow& row = rows[cp437];
    row.disk_id = cp437;
    row.record = &d;
  }
  std::vector<DiskRow> ordered;
  for (auto& [key, row] : rows) ordered.push_back(row);
  // The map holds the keys in text order, where "DSK100- 10" comes before "DSK100- 9"; sorting by
  // number puts 9 first. The stable sort keeps text order among rows that share a number, such as
  // those with 0.
  std::stable_sort(ordered.begin(), ordered.end(), [](const DiskRow& a, const DiskRow& b) {
    return NumberOf(a.disk_id) < NumberOf(b.disk_id);
  });
  return ordered;
}

// The DiskId of a diskette the catalogue has counted, or a message.
bool CountedDiskId(CatalogueAccess& access, const std::string& typed, std::string& disk_id) {
  const std::optional<std::string> id = DiskIdOf(typed);
  if (!id) {
    std::fprintf(access.err, "dizoruz: scan: '%s' is no DiskId (DSK100- 12, or 12)\n",
                 typed.c_str());
    return false;
  }
  // A diskette has to lie within 1 and the counter of FILTYPS.DAT, so a scan cannot record one
  // that the index has not yet counted.
  if (NumberOf(*id) < 1 || NumberOf(*id) > access.names.DiskCounter()) {
    // The + 1 steps over the blank that NumberText puts before the digits.
    std::fprintf(access.err,
                 "dizoruz: scan: %s has not been indexed: FILTYPS.DAT counts %s diskettes\n",
                 id->c_str(), NumberText(access.names.DiskCounter()).c_str() + 1);
    return false;
  }
  disk_id = *id;
  return true;
}

// Records one diskette; says what happened on standard output, or why not on standard error.
bool Record(CatalogueAccess& access, std::unique_ptr<SqliteDb>& db, const std::string& disk_id,
            const std::string& source) {
  // The drive is declared before the volume it opens, so it is destroyed after it.
  std::unique_ptr<DriveA> drive = MakeDriveA(source);
  std::string problem;
  std::unique_ptr<DisketteVolume> volume = drive->OpenVolume(problem);
  if (!volume) {
    std::fprintf(access.err, "dizoruz: scan: %s not recorded: %s\n", disk_id.c_str(),
                 problem.c_str());
    return false;
  }
  try {
    // The database is opened after the volume, so a source that cannot be read leaves it
    // untouched. The caller keeps the connection for its next diskette.
    if (!db) db = OpenCatalogForWriting(CatalogDbPath(access.folder));
    const RecordOutcome outcome = RecordVolume(*db, disk_id, *volume, TimeNowText());
    std::fprintf(access.out, "%s: recorded from %s, %lld %s%s\n", disk_id.c_str(), source.c_str(),
                 outcome.files, outcome.files == 1 ? "file" : "files",
                 outcome.replaced ? " (its earlier record replaced)" : "");
    // Files without checksums are reported but do not make the recording fail.
    for (const std::string& unread : outcome.unread) {
      std::fprintf(access.err, "dizoruz: scan: %s: no checksums of %s\n", disk_id.c_str(),
                   unread.c_str());
    }
    return true;
  } catch (const DbError& error) {
    std::fprintf(access.err, "dizoruz: scan: %s not recorded: %s\n", disk_id.c_str(), error.what());
    // Drops the connection after an error, so that the next call opens a new one instead of going
    // on with this one.
    db.reset();
    return false;
  }
}

}  // namespace

int ListDisks(CatalogueAccess& access, OutputFormat format) {
  try {
    // The counting comes before the rows are built, since they read each record's `files`. A
    // failure is reported and the list is printed all the same.
    access.recorded.CountFiles();
  } catch (const DbError& error) {
    access.unreadable(error);
  }
  const std::vector<DiskRow> rows = DiskRows(access);
  if (format == OutputFormat::kTable) {
    WriteDiskTable(access.out, rows);
    return kDone;
  }
  RowWriter writer(access.out, format);
  for (const DiskRow& row : rows) writer.Write(FieldsOf(row));
  // An empty row is enough here, as Finish needs nothing but the field names.
  writer.Finish(FieldsOf(DiskRow{}));
  return kDone;
}

namespace {

// A description under what it describes: each line after "| ", indented to `depth`.
std::string DescriptionLines(std::string_view text, size_t depth) {
  std::string lines;
  size_t start = 0;
  while (start < text.size()) {
    // Without a further line break find gives npos, which min cuts to the end of the text. At
    // depth 1 the text "a\nb" becomes "  | a" and "  | b"; a closing line break adds no empty
    // line.
    const size_t end = std::min(text.find('\n', start), text.size());
    lines += std::string(2 * depth, ' ') + "| " + std::string(text.substr(start, end - start));
    while (!lines.empty() && lines.back() == ' ') lines.pop_back();
    lines += "\n";
    start = end + 1;
  }
  return lines;
}

// The tree of a recorded diskette as show prints it. Throws DbError.
std::string RecordedTree(CatalogueAccess& access, const RecordedDiskette& r) {
  // Builds the whole text before anything is printed, so that a DbError halfway leaves no partial
  // tree on the output and ShowDisk can still use the index lines.
  access.recorded.CountFiles();
  std::string head = r.disk_id + "  recorded " + r.recorded + "\n";
  head += "source  " + r.source + " (" + r.kind;
  if (r.image_size) head += ", " + std::to_string(*r.image_size) + " bytes";
  if (!r.image_sha1.empty()) head += ", sha1 " + r.image_sha1;
  head += ")\nvolume  " + (r.label.empty() ? std::string("no label") : "label " + r.label);
  if (r.serial) head += ", serial " + SerialText(r.serial);
  head += ", " + r.file_system + ", " + std::to_string(r.free_bytes) + " bytes free of " +
          std::to_string(r.total_bytes) + ", " + std::to_string(r.files) +
          (r.files == 1 ? " file\n" : " files\n");
  // The archives' formats and damage, and the descriptions of the diskette itself.
  std::map<std::string, std::string> archives;  // by the archive's path (UTF-8)
  if (CatalogReader* reader = access.recorded.Reader()) {
    for (const RecordedArchive& a : reader->Archives(r.id)) {
      archives[a.path] = a.damage.empty() ? a.format : a.format + ", damaged: " + a.damage;
    }
    for (const RecordedDescription& d : reader->Descriptions(r.id)) {
      // A description without an entry belongs to the diskette as a whole; those of entries are
      // added below their lines further down.
      if (!d.entry) head += DescriptionLines(d.text, 0);
    }
  }
  std::string tree = head;
  access.recorded.ForEachEntry(r, [&](const RecordedResult& e) {
    // A member of an archive lies one level below the archive, its folders below that.
    const size_t depth =
        static_cast<size_t>(std::count(e.path.begin(), e.path.end(), '\\') + (e.member ? 1 : 0));
    std::string name = std::string(2 * depth, ' ') + Utf8Of(e.name) +
                       (e.extension.empty() ? "" : ".") + Utf8Of(e.extension) +
                       (e.kind == EntryKind::kDirectory ? "\\" : "");
    std::string line = Padded(name, 24) + " " + Padded(Utf8Of(e.size), 10, true) + "  " +
                       e.modified + "  " + Padded(e.attributes, 5) + " " +
                       Padded(Utf8Of(NumberText(e.category)), 4, true) + " " +
                       Padded(Utf8Of(access.names.NameOf(e.category)), 20) + " " + e.sha1;
    // The format and damage go on the archive's own line, not on its members. The map's keys are
    // UTF-8, so the path is converted for the lookup.
    if (!e.member) {
      if (const auto archive = archives.find(Utf8Of(e.path)); archive != archives.end()) {
        line += "  [" + archive->second + "]";
      }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    tree += line + "\n" + DescriptionLines(e.description, depth + 1);
  });
  return tree;
}

}  // namespace

int ShowDisk(CatalogueAccess& access, const std::string& disk) {
  const std::optional<std::string> id = DiskIdOf(disk);
  if (!id) {
    std::fprintf(access.err, "dizoruz: show: '%s' is no DiskId (DSK100- 12, or 12)\n",
                 disk.c_str());
    return kTrouble;
  }
  std::string out;
  const RecordedDiskette* record = access.recorded.Recorded(*id);
  long long line_count = 0;
  // One pass serves both outcomes: it passes the diskette's lines to the recorded side, which has
  // to happen before RecordedTree runs, and it builds the text used when there is no readable
  // record.
  access.for_each_line([&](const IndexEntry& entry) {
    if (entry.disk_id != *id) return;
    ++line_count;
    if (record != nullptr) access.recorded.NoteLine(entry);
    std::string line =
        Padded(Utf8Of(entry.name) + (entry.extension.empty() ? "" : ".") + Utf8Of(entry.extension),
               13) +
        Padded(Utf8Of(entry.size), 10, true) + "  " +
        Padded(Utf8Of(NumberText(entry.category)), 4, true) + " " +
        Utf8Of(access.names.NameOf(entry.category));
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  });
  if (record != nullptr) {
    try {
      // On success the index text in `out` is discarded.
      const std::string tree = RecordedTree(access, *record);
      std::fputs(tree.c_str(), access.out);
      return kDone;
    } catch (const DbError& error) {
      access.unreadable(error);  // its lines of DISK1.IDX stand for it
    }
  }
  if (line_count == 0) {
    std::fprintf(access.err, "dizoruz: show: the catalogue has no diskette %s\n", id->c_str());
    return kNotDone;
  }
  std::fprintf(access.out, "%s  %sits lines of DISK1.IDX:\n%s", id->c_str(),
               record == nullptr ? "not recorded in DIZORUZ.DB; " : "", out.c_str());
  return kDone;
}

int ScanDisk(CatalogueAccess& access, const std::string& disk, const std::string& source) {
  std::string disk_id;
  if (!CountedDiskId(access, disk, disk_id)) return kTrouble;
  // Left empty on purpose: Record opens the database once the source has proved readable.
  std::unique_ptr<SqliteDb> db;
  return Record(access, db, disk_id, source) ? kDone : kNotDone;
}

int ScanFeedLog(CatalogueAccess& access, const std::string& feed) {
  const std::string log = access.folder.HostPath("FEED.LOG");
  // Without a folder given, relative image names are taken from the folder that holds FEED.LOG.
  const std::string feed_folder =
      feed.empty() ? std::filesystem::path(log).parent_path().string() : feed;
  std::vector<FeedLogLine> lines;
  std::string problem;
  if (!ReadFeedLog(log, lines, problem)) {
    std::fprintf(access.err, "dizoruz: scan: %s\n", problem.c_str());
    return kTrouble;
  }
  // The last image counted under a DiskId is the one its lines came from.
  std::vector<std::string> order;
  std::map<std::string, std::string> images;
  for (const FeedLogLine& line : lines) {
    if (line.kind != FeedLogLine::Kind::kCounted || !DiskIdOf(line.disk_id)) continue;
    // The order follows the first mention while the image is overwritten by later ones: with 1
    // from a.img, 2 from b.img and 1 from c.img, diskette 1 is recorded first, from c.img.
    if (images.find(line.disk_id) == images.end()) order.push_back(line.disk_id);
    // Names inside the feed's folder are relative to it.
    images[line.disk_id] =
        line.image.starts_with('/') ? line.image : feed_folder + "/" + line.image;
  }
  if (order.empty()) {
    std::fprintf(access.err, "dizoruz: scan: %s names no counted image\n", log.c_str());
    return kNotDone;
  }
  std::unique_ptr<SqliteDb> db;
  bool all = true;
  for (const std::string& disk_id : order) {
    // Record stands on the left of && so that it runs even after a failure; with the operands
    // swapped, the first failure would skip the remaining diskettes.
    all = Record(access, db, disk_id, images[disk_id]) && all;
  }
  return all ? kDone : kNotDone;
}

}  // namespace dz
