#include "queries/query_output.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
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
  for (const char byte : cp437) out.append(Cp437Utf8(static_cast<uint8_t>(byte)));
}

bool ToCp437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  while (!utf8.empty()) {
    const Utf8Char c = DecodeUtf8(utf8);
    const int byte = c.length == 0 ? -1 : Cp437FromUnicode(c.value);
    if (byte < 0) return false;
    cp437.push_back(static_cast<char>(byte));
    utf8.remove_prefix(c.length);
  }
  return true;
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
    : out_(out), format_(format), grouped_(grouped) {
  if (format_ != OutputFormat::kTable) Start();
}

void ResultWriter::Start() {
  started_ = true;
  switch (format_) {
    case OutputFormat::kTable:
      PutRow({"DISK", "NAME", "EXT", "SIZE", "CAT", "CATEGORY"});
      break;
    case OutputFormat::kCsv:
      for (size_t field = grouped_ ? 0 : 1; field < std::size(kFieldNames); ++field) {
        Put(kFieldNames[field]);
        Put(field + 1 < std::size(kFieldNames) ? "," : "\r\n");
      }
      break;
    case OutputFormat::kJson:
      Put("[");
      break;
    case OutputFormat::kJsonLines:
      break;
  }
}

void AppendField(std::string& out, std::string_view cp437, OutputFormat format) {
  // Reused, as the writers put every field of a large catalogue through here.
  thread_local std::string utf8;
  utf8.clear();
  AppendUtf8(utf8, cp437);
  if (format != OutputFormat::kCsv) {
    out += '"';
    for (const char c : utf8) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out += '"';
  } else if (NeedsQuotes(utf8)) {
    out += '"';
    for (const char c : utf8) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out += '"';
  } else {
    out += utf8;
  }
}

void ResultWriter::PutText(std::string_view cp437) { AppendField(pending_, cp437, format_); }

void ResultWriter::PutRow(const std::array<std::string_view, kTableColumns>& cells) {
  // The widths of the fields in the index line, the DiskId's set by the caller; the
  // category name, last, as long as it is.
  const size_t widths[kTableColumns] = {disk_width_, 8, 3, 10, 3, 0};
  const bool right[kTableColumns] = {false, false, false, true, true, false};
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

void ResultWriter::Write(const ResultRecord& record) {
  if (!started_) Start();
  const std::string category = NumberField(record.category);
  if (format_ == OutputFormat::kTable) {
    if (grouped_ && records_ > 0 && record.group != last_group_) Put("\n");
    PutRow({record.disk_id, record.name, record.extension, record.size, category,
            record.category_name});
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
    if (format_ == OutputFormat::kJson) Put(records_ > 0 ? ",\n" : "\n");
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
      Put(NumberField(TextValue(record.size)));
    } else if (json) {
      Put("null");
    }
    begin_field();
    Put(category);
    begin_field();
    PutText(record.category_name);
    begin_field();
    PutText(EntryKindName(record.kind));
    Put(format_ == OutputFormat::kCsv ? "\r\n" : format_ == OutputFormat::kJson ? "}" : "}\n");
  }
  last_group_ = record.group;
  ++records_;
  if (pending_.size() >= kSpillSize) Spill();
}

void ResultWriter::Finish(std::string_view table_footer) {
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
