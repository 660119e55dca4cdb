/*
 * Writes query results to a C stream as an aligned table, CSV or JSON, and converts text between
 * UTF-8 and code page 437. The constructor or the first Write emits the opening, each Write adds
 * one record to pending_, and Finish closes the output after the last one. Spill hands the buffer
 * to fwrite; the first error stays in failed_ until Flush reports it. One glyph table serves both
 * directions, so ToCp437 accepts just the characters that AppendUtf8 can produce.
 */
#include "app/query_output.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace dz {
namespace {

// The glyph of every byte of code page 437 as the PC's screen drew it. 0 shows as a blank.
constexpr char16_t kGlyphs[256] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ',      u'!',      u'"',      u'#',      u'$',      u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'@',      u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'[',      u'\\',     u']',      u'^',      u'_',
    u'`',      u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'{',      u'|',      u'}',      u'~',      u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Three bytes are enough because the glyph table holds char16_t values. U+00E9 becomes C3 A9: 0xE9
// >> 6 is 3 and the low six bits are 0x29.
void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 character at `at`, moving past it; false for a malformed sequence.
bool DecodeUtf8(std::string_view text, size_t& at, char32_t& c) {
  // The caller must keep `at` below text.size(), since this byte is read before the length check.
  // On false `at` has not moved, though `c` may hold a partial value.
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length;
  if (lead < 0x80) {
    c = lead;
    length = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F;
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F;
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    c = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
  // which is below 0x80, and is refused.
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length]) return false;  // an overlong form
  at += length;
  return true;
}

// Whether a CSV field must be quoted.
bool NeedsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Write spills after a whole record, so pending_ can pass these 65536 bytes by the length of a
// record.
constexpr size_t kSpillSize = 1 << 16;

// The fields of a CSV or JSON record, in their order; "group" only in grouped results.
constexpr std::string_view kFieldNames[] = {"group", "disk_id",  "name",         "extension",
                                            "size",  "category", "category_name"};

}  // namespace

// Matches the exact lower-case name; `format` is left alone when nothing matches.
bool ParseOutputFormat(std::string_view text, OutputFormat& format) {
  static constexpr struct {
    std::string_view name;
    OutputFormat format;
  } kFormats[] = {
      {"table", OutputFormat::kTable}, {"csv", OutputFormat::kCsv}, {"json", OutputFormat::kJson}};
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
    AppendCodePoint(out, kGlyphs[static_cast<unsigned char>(byte)]);
  }
}

// Fails at the first character that is malformed or has no glyph, leaving the part before it in
// `cp437`. Control characters such as a line feed are refused, since the glyph table has pictures
// in their place.
bool ToCp437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  for (size_t at = 0; at < utf8.size();) {
    char32_t c;
    if (!DecodeUtf8(utf8, at, c)) return false;
    // Printable ASCII is itself; everything else is looked up, from byte 1 on (0 is a blank).
    int byte = (c >= 0x20 && c < 0x7F) ? static_cast<int>(c) : -1;
    for (int b = 1; byte < 0 && b < 256; ++b) {
      if (kGlyphs[b] == c) byte = b;
    }
    if (byte < 0) return false;
    cp437.push_back(static_cast<char>(byte));
  }
  return true;
}

std::string NumberField(Extended value) {
  // The bound lies within the range of long long, and NaN and infinity fail it, so the cast is
  // defined. Fractions and larger numbers go through NumberText.
  if (std::fabs(value) < 1e18L && value == std::trunc(value)) {
    return std::to_string(static_cast<long long>(value));
  }
  std::string text = NumberText(value);
  // The space has to go before the test for a leading point, which looks at the first character: "
  // .5" becomes ".5" and then "0.5", and "-.5" becomes "-0.5".
  if (text.front() == ' ') text.erase(0, 1);
  // A JSON number has a digit before its point.
  const size_t point = text.front() == '-' ? 1 : 0;
  if (text[point] == '.') text.insert(point, 1, '0');
  return text;
}

ResultWriter::ResultWriter(std::FILE* out, OutputFormat format, bool grouped)
    : out_(out), format_(format), grouped_(grouped) {
  // CSV and JSON get their opening at once, so a query without records still gives a heading line
  // or []. A table prints its heading with the first record.
  if (format_ != OutputFormat::kTable) Start();
}

void ResultWriter::Start() {
  started_ = true;
  switch (format_) {
    case OutputFormat::kTable:
      // The heading is padded to the same disk_width_ as the rows, so that width has to be settled
      // before the first Write.
      PutColumn("DISK", disk_width_, false);
      Put(" NAME     EXT       SIZE CAT CATEGORY\n");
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
  }
}

// Converts to UTF-8 first and escapes afterwards, byte by byte. That works because the bytes of a
// multi-byte UTF-8 character are all above 0x7F and cannot be taken for a quote or a backslash.
void ResultWriter::PutText(std::string_view cp437) {
  field_.clear();
  AppendUtf8(field_, cp437);
  if (format_ == OutputFormat::kJson) {
    Put("\"");
    for (const char c : field_) {
      // These two are enough: the glyph table turns bytes below 32 into printable characters, so
      // no control character gets here.
      if (c == '"' || c == '\\') pending_.push_back('\\');
      pending_.push_back(c);
    }
    Put("\"");
  } else if (NeedsQuotes(field_)) {
    Put("\"");
    for (const char c : field_) {
      if (c == '"') pending_.push_back('"');
      pending_.push_back(c);
    }
    Put("\"");
  } else {
    Put(field_);
  }
}

void ResultWriter::PutColumn(std::string_view cp437, size_t width, bool right) {
  // One glyph per byte, so the width counts bytes of the code page.
  const size_t fill = cp437.size() < width ? width - cp437.size() : 0;
  if (right) pending_.append(fill, ' ');
  AppendUtf8(pending_, cp437);
  if (!right) pending_.append(fill, ' ');
}

void ResultWriter::Write(const ResultRecord& record) {
  if (!started_) Start();
  const std::string category = NumberField(record.category);
  if (format_ == OutputFormat::kTable) {
    // A blank line separates groups. Each record is compared just with the one before it, so the
    // records of a group have to arrive together.
    if (grouped_ && records_ > 0 && record.group != last_group_) Put("\n");
    PutColumn(record.disk_id, disk_width_, false);
    Put(" ");
    PutColumn(record.name, 8, false);
    Put(" ");
    PutColumn(record.extension, 3, false);
    Put(" ");
    PutColumn(record.size, 10, true);
    Put(" ");
    PutColumn(category, 3, true);
    if (!record.category_name.empty()) {
      Put(" ");
      AppendUtf8(pending_, record.category_name);
    }
    while (pending_.back() == ' ') pending_.pop_back();
    Put("\n");
  } else {
    const bool json = format_ == OutputFormat::kJson;
    size_t field = grouped_ ? 0 : 1;
    // Starts the next field: a comma unless it is the record's first, then in JSON its name. Each
    // call moves `field` on, so the calls below must keep the order of kFieldNames.
    const auto begin_field = [&] {
      if (field > (grouped_ ? 0u : 1u)) Put(",");
      if (json) {
        Put("\"");
        Put(kFieldNames[field]);
        Put("\":");
      }
      ++field;
    };
    // The comma goes before a record, not after it, so Finish can close the array without a
    // trailing one.
    if (json) Put(records_ > 0 ? ",\n{" : "\n{");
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
    // The record holds the size as text; it becomes a number here, so JSON gets it unquoted.
    Put(NumberField(TextValue(record.size)));
    begin_field();
    Put(category);
    begin_field();
    PutText(record.category_name);
    Put(json ? "}" : "\r\n");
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
    // Later errors do not replace the first, and EIO stands in when errno is 0. The buffer is
    // cleared even after a failure, so unwritten output is dropped and does not pile up.
    if (failed_ == 0) failed_ = errno != 0 ? errno : EIO;
  }
  pending_.clear();
}

bool ResultWriter::Flush() {
  // Spill has to come first, because fflush pushes out just what fwrite has already received. A
  // full disk may show up only at the fflush, since fwrite can succeed by filling the stream's own
  // buffer.
  Spill();
  if (std::fflush(out_) != 0 && failed_ == 0) failed_ = errno != 0 ? errno : EIO;
  return failed_ == 0;
}

}  // namespace dz
