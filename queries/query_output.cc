#include "queries/query_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "pc/cp437.h"

namespace dz {
namespace {

// Whether a CSV field must be quoted.
bool NeedsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

constexpr size_t kSpillSize = 1 << 16;

// The fields of a CSV or JSON record, in their order; "group" only in grouped results.
constexpr std::string_view kFieldNames[] = {"group", "disk_id",  "name",          "extension",
                                            "size",  "category", "category_name", "type"};
// The fields a detailed writer adds after them.
constexpr std::string_view kDetailNames[] = {"path", "modified", "attributes", "crc32",
                                             "md5",  "sha1",     "description"};
// The details from attributes to sha1: letters and hexadecimal digits only.
constexpr size_t kFirstPlainDetail = 2, kLastPlainDetail = 5;
// The table's date column: "1994-03-12 15:30".
constexpr size_t kDateWidth = 16;
// A category name is at most one record's 20 bytes.
constexpr size_t kCategoryWidth = 20;

}  // namespace

bool ParseOutputFormat(std::string_view text, OutputFormat& format) {
  static constexpr struct {
    std::string_view name;
    OutputFormat format;
  } kFormats[] = {{"table", OutputFormat::kTable},
                  {"csv", OutputFormat::kCsv},
                  {"json", OutputFormat::kJson},
                  {"jsonl", OutputFormat::kJsonLines}};
  for (const auto& known : kFormats) {
    if (text == known.name) {
      format = known.format;
      return true;
    }
  }
  return false;
}

void AppendUtf8(std::string& out, std::string_view cp437) {
  for (const char byte : cp437) {
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(byte);  // printable ASCII is itself
    } else {
      out.append(Cp437Utf8(static_cast<uint8_t>(byte)));
    }
  }
}

namespace {

// The code page 437 bytes of `utf8`; a character the code page lacks (or a byte that is no
// UTF-8) ends it with false when `missing` is negative, else becomes that byte.
bool ConvertToCp437(std::string_view utf8, std::string& cp437, int missing) {
  cp437.clear();
  while (!utf8.empty()) {
    const Utf8Char c = DecodeUtf8(utf8);
    int byte = c.length == 0 ? -1 : Cp437FromUnicode(c.value);
    if (byte < 0) {
      if (missing < 0) return false;
      byte = missing;
    }
    cp437.push_back(static_cast<char>(byte));
    utf8.remove_prefix(std::max<size_t>(c.length, 1));
  }
  return true;
}

}  // namespace

bool ToCp437(std::string_view utf8, std::string& cp437) { return ConvertToCp437(utf8, cp437, -1); }

std::string ToCp437ForMatching(std::string_view utf8) {
  std::string cp437;
  ConvertToCp437(utf8, cp437, 0);
  return cp437;
}

void AppendCsvField(std::string& out, std::string_view utf8) {
  if (!NeedsQuotes(utf8)) {
    out.append(utf8);
    return;
  }
  out.push_back('"');
  for (const char c : utf8) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) < 0x20) {
      // Only host texts (a source path) can hold them; code page 437 texts are glyphs.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out.append(escaped);
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string NumberField(Extended value) {
  if (std::fabs(value) < 1e18L && value == std::trunc(value)) {
    return std::to_string(static_cast<long long>(value));
  }
  std::string text = NumberText(value);
  if (text.front() == ' ') text.erase(0, 1);
  // A JSON number has a digit before its point.
  const size_t point = text.front() == '-' ? 1 : 0;
  if (text[point] == '.') text.insert(point, 1, '0');
  return text;
}

ResultWriter::ResultWriter(std::FILE* out, OutputFormat format, bool grouped)
    : out_(out), format_(format), grouped_(grouped) {}

void ResultWriter::SetDetailed() { detailed_ = true; }

void ResultWriter::Start() {
  started_ = true;
  switch (format_) {
    case OutputFormat::kTable:
      PutRow({"DISK", "NAME", "EXT", "SIZE", "CAT", "CATEGORY", detailed_ ? "DATE" : "",
              detailed_ ? "PATH" : ""});
      break;
    case OutputFormat::kCsv:
      for (size_t field = grouped_ ? 0 : 1; field < std::size(kFieldNames); ++field) {
        Put(kFieldNames[field]);
        Put(field + 1 < std::size(kFieldNames) || detailed_ ? "," : "\r\n");
      }
      for (size_t field = 0; detailed_ && field < std::size(kDetailNames); ++field) {
        Put(kDetailNames[field]);
        Put(field + 1 < std::size(kDetailNames) ? "," : "\r\n");
      }
      break;
    case OutputFormat::kJson:
      Put("[");
      break;
    case OutputFormat::kJsonLines:
      break;
  }
}

void ResultWriter::PutSize(std::string_view size) {
  // Digits without a leading zero (as a recorded size reads) are the number already.
  const bool plain =
      !size.empty() && size.size() < 16 && (size[0] != '0' || size.size() == 1) &&
      std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (plain) {
    Put(size);
  } else {
    Put(NumberField(TextValue(size)));
  }
}

void ResultWriter::PutText(std::string_view cp437) {
  // Most texts are printable ASCII that needs neither quotes nor escapes: taken as they are.
  const bool csv = format_ == OutputFormat::kCsv;
  // kPlain[byte]: 1 plain in CSV, 2 plain in JSON.
  static constexpr std::array<uint8_t, 256> kPlain = [] {
    std::array<uint8_t, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<size_t>(c)] = 3;
    plain['"'] = 0;
    plain[','] = 2;
    plain['\\'] = 1;
    return plain;
  }();
  const uint8_t mask = csv ? 1 : 2;
  const bool plain = std::all_of(cp437.begin(), cp437.end(), [&](char c) {
    return (kPlain[static_cast<uint8_t>(c)] & mask) != 0;
  });
  if (plain) {
    if (!csv) pending_.push_back('"');
    pending_.append(cp437);
    if (!csv) pending_.push_back('"');
    return;
  }
  field_.clear();
  AppendUtf8(field_, cp437);
  PutUtf8(field_);
}

void ResultWriter::PutUtf8(std::string_view utf8) {
  if (format_ != OutputFormat::kCsv) {
    AppendJsonString(pending_, utf8);
  } else {
    AppendCsvField(pending_, utf8);
  }
}

void ResultWriter::PutRow(const std::array<std::string_view, kTableColumns>& cells) {
  // The widths of the fields in the index line, the DiskId's set by the caller; the
  // category name, last, as long as it is.
  const size_t widths[kTableColumns] = {disk_width_, 8, 3, 10, 3, detailed_ ? kCategoryWidth : 0,
                                        kDateWidth,  0};
  const bool right[kTableColumns] = {false, false, false, true, true, false, false, false};
  for (size_t i = 0; i < kTableColumns; ++i) {
    if (i > 0) Put(" ");
    // One glyph per byte, so the width counts bytes of the code page.
    const size_t fill = cells[i].size() < widths[i] ? widths[i] - cells[i].size() : 0;
    if (right[i]) pending_.append(fill, ' ');
    AppendUtf8(pending_, cells[i]);
    if (!right[i]) pending_.append(fill, ' ');
  }
  while (!pending_.empty() && pending_.back() == ' ') pending_.pop_back();
  Put("\n");
}

void ResultWriter::Begin(int group) {
  if (!started_) Start();
  if (format_ == OutputFormat::kTable && grouped_ && records_ > 0 && group != last_group_) {
    Put("\n");
  }
  if (format_ == OutputFormat::kJson) Put(records_ > 0 ? ",\n" : "\n");
}

void ResultWriter::Ended(int group) {
  last_group_ = group;
  ++records_;
  if (pending_.size() >= kSpillSize) Spill();
}

void ResultWriter::Write(const ResultRecord& record) {
  Begin(record.group);
  PutRecord(record);
  Ended(record.group);
}

void ResultWriter::Keep(const ResultRecord& record) {
  // Formatted where the output waits, each record's text after the last one's.
  std::swap(pending_, kept_texts_);
  PutRecord(record);
  std::swap(pending_, kept_texts_);
  kept_.push_back({record.group, kept_texts_.size()});
}

void ResultWriter::WriteKept(size_t number) {
  const Kept& kept = kept_[number];
  const size_t start = number == 0 ? 0 : kept_[number - 1].end;
  Begin(kept.group);
  pending_.append(std::string_view(kept_texts_).substr(start, kept.end - start));
  Ended(kept.group);
}

void ResultWriter::ForgetKept() {
  kept_texts_.clear();
  kept_.clear();
}

void ResultWriter::PutRecord(const ResultRecord& record) {
  if (!category_known_ || record.category != category_) {
    category_ = record.category;
    category_text_ = NumberField(record.category);
    category_known_ = true;
  }
  const std::string& category = category_text_;
  if (format_ == OutputFormat::kTable) {
    PutRow({record.disk_id, record.name, record.extension, record.size, category,
            record.category_name, record.detail.modified.substr(0, kDateWidth),
            record.detail.path});
  } else {
    const bool json = format_ != OutputFormat::kCsv;
    size_t field = grouped_ ? 0 : 1;
    const auto begin_field = [&] {
      if (field > (grouped_ ? 0u : 1u)) Put(",");
      if (json) {
        Put("\"");
        Put(kFieldNames[field]);
        Put("\":");
      }
      ++field;
    };
    if (json) Put("{");
    if (grouped_) {
      begin_field();
      Put(std::to_string(record.group));
    }
    begin_field();
    PutText(record.disk_id);
    begin_field();
    PutText(record.name);
    begin_field();
    PutText(record.extension);
    begin_field();
    // A directory or a header line has no size: an empty CSV field, a JSON null.
    if (record.kind == EntryKind::kFile) {
      PutSize(record.size);
    } else if (json) {
      Put("null");
    }
    begin_field();
    Put(category);
    begin_field();
    PutText(record.category_name);
    begin_field();
    PutText(EntryKindName(record.kind));
    if (detailed_) {
      const std::string_view details[] = {
          record.detail.path, record.detail.modified, record.detail.attributes, record.detail.crc32,
          record.detail.md5,  record.detail.sha1,     record.detail.description};
      for (size_t i = 0; i < std::size(details); ++i) {
        Put(",");
        if (json) {
          Put("\"");
          Put(kDetailNames[i]);
          Put("\":");
        }
        // Unknown details: an empty CSV field, a JSON null. The description is UTF-8; the
        // attributes and checksums are letters and digits, which need no quotes or escapes.
        if (!details[i].empty() && i + 1 == std::size(details)) {
          PutUtf8(details[i]);
        } else if (!details[i].empty() && i >= kFirstPlainDetail && i <= kLastPlainDetail) {
          if (json) pending_.push_back('"');
          pending_.append(details[i]);
          if (json) pending_.push_back('"');
        } else if (!details[i].empty()) {
          PutText(details[i]);
        } else if (json) {
          Put("null");
        }
      }
    }
    Put(format_ == OutputFormat::kCsv ? "\r\n" : format_ == OutputFormat::kJson ? "}" : "}\n");
  }
}

void ResultWriter::Finish(std::string_view table_footer) {
  // CSV's heading and JSON's brackets come even without a record.
  if (!started_ && format_ != OutputFormat::kTable) Start();
  if (format_ == OutputFormat::kJson) Put(records_ > 0 ? "\n]\n" : "]\n");
  if (format_ == OutputFormat::kTable && !table_footer.empty()) {
    Put(table_footer);
    Put("\n");
  }
  Spill();
}

void ResultWriter::Spill() {
  if (!pending_.empty() &&
      std::fwrite(pending_.data(), 1, pending_.size(), out_) != pending_.size()) {
    if (failed_ == 0) failed_ = errno != 0 ? errno : EIO;
  }
  pending_.clear();
}

bool ResultWriter::Flush() {
  Spill();
  if (std::fflush(out_) != 0 && failed_ == 0) failed_ = errno != 0 ? errno : EIO;
  return failed_ == 0;
}

}  // namespace dz
