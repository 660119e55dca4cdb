#include "runtime/format_fields.h"

#include <cstring>
#include <string>

#include "base/run_error.h"

namespace dz {
namespace {

constexpr size_t kMaxFormatLength = 255;
constexpr size_t kNoField = std::string_view::npos;

enum class FieldKind { kNumber, kTextWidth, kTextFirst, kTextWhole };

struct Field {
  FieldKind kind = FieldKind::kNumber;
  size_t begin = 0;
  size_t end = 0;  // one past the field's last character
};

bool IsNumberFieldChar(char c) { return c != '\0' && std::strchr("#.+-*$,^", c) != nullptr; }
bool IsTextFieldChar(char c) { return c == '\\' || c == '!' || c == '&'; }

// Copies the literal characters from `from` up to the next field; "_" makes the character
// after it literal. Gives the start of that field, or kNoField at the end of the format.
size_t CopyLiterals(std::string_view format, size_t from, std::string& out) {
  size_t at = from;
  while (at < format.size()) {
    const char c = format[at];
    if (IsNumberFieldChar(c) || IsTextFieldChar(c)) return at;
    if (c == '_' && at + 1 < format.size()) ++at;
    out.push_back(format[at]);
    ++at;
  }
  return kNoField;
}

Field ReadField(std::string_view format, size_t begin) {
  Field field;
  field.begin = begin;
  const char first = format[begin];
  if (first == '!' || first == '&') {
    field.kind = first == '!' ? FieldKind::kTextFirst : FieldKind::kTextWhole;
    field.end = begin + 1;
    return field;
  }
  if (first == '\\') {
    size_t at = begin + 1;
    while (at < format.size() && format[at] == ' ') ++at;
    if (at == format.size() || format[at] != '\\') {
      RaiseError(kErrArgument, "text field without its closing backslash or with a non-blank");
    }
    field.kind = FieldKind::kTextWidth;
    field.end = at + 1;
    return field;
  }
  size_t at = begin;
  while (at < format.size() && IsNumberFieldChar(format[at])) ++at;
  field.kind = FieldKind::kNumber;
  field.end = at;
  return field;
}

// Rounds the magnitude written in a number form ("123", ".5", "2.299999952316284",
// "5.000000074505806E-002") to `decimals` digits after the point, a dropped first digit of
// 5 or more rounding up. Gives the integer digits (no leading zeros, maybe empty) and the
// fraction digits.
void RoundDecimal(std::string_view magnitude, int decimals, std::string& integer,
                  std::string& fraction) {
  std::string digits;
  int point = -1;  // digits before the point
  size_t at = 0;
  for (; at < magnitude.size() && magnitude[at] != 'E'; ++at) {
    if (magnitude[at] == '.') {
      point = static_cast<int>(digits.size());
    } else {
      digits.push_back(magnitude[at]);
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  if (at < magnitude.size()) point += std::stoi(std::string(magnitude.substr(at + 1)));
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  const size_t kept = static_cast<size_t>(point + decimals);
  if (digits.size() <= kept) {
    digits.append(kept - digits.size(), '0');
  } else {
    const bool round_up = digits[kept] >= '5';
    digits.resize(kept);
    size_t carry = kept;
    while (round_up && carry > 0 && digits[carry - 1] == '9') digits[--carry] = '0';
    if (round_up && carry > 0) {
      ++digits[carry - 1];
    } else if (round_up) {
      digits.insert(0, 1, '1');
      ++point;
    }
  }
  size_t first = 0;
  while (first < static_cast<size_t>(point) && digits[first] == '0') ++first;
  integer = digits.substr(first, static_cast<size_t>(point) - first);
  fraction = digits.substr(static_cast<size_t>(point));
}

// A number field: every character is a position; a point splits the positions into the
// whole part and the decimals. Right-aligned, no sign position; "%" and the number form
// when the number does not fit.
void AppendNumberField(std::string& out, std::string_view field, Extended value) {
  const std::string form = NumberForm(value);
  const size_t point = field.find('.');
  const int decimals = point == kNoField ? 0 : static_cast<int>(field.size() - point - 1);
  std::string integer;
  std::string fraction;
  RoundDecimal(std::string_view(form).substr(1, form.size() - 2), decimals, integer, fraction);

  std::string text;
  const bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
  if (form[0] == '-' && !zero) text.push_back('-');
  if (integer.empty() && point != 0) integer = "0";
  text += integer;
  if (point != kNoField) {
    text.push_back('.');
    text += fraction;
  }
  if (text.size() > field.size()) {
    out.push_back('%');
    out.append(form, form[0] == ' ' ? 1 : 0, std::string::npos);
    return;
  }
  out.append(field.size() - text.size(), ' ');
  out += text;
}

}  // namespace

void FieldFormat::Set(std::string_view format) {
  if (format.size() > kMaxFormatLength) {
    RaiseError(kErrArgument, "format of " + std::to_string(format.size()) + " characters");
  }
  format_.assign(format);
  position_ = 0;
}

std::string FieldFormat::Number(Extended value) { return FormatItem(&value, {}); }

std::string FieldFormat::Text(std::string_view text) { return FormatItem(nullptr, text); }

std::string FieldFormat::FormatItem(const Extended* number, std::string_view text) {
  std::string out;
  const size_t begin = CopyLiterals(format_, position_, out);
  if (begin == kNoField) RaiseError(kErrArgument, "format without a field");
  const Field field = ReadField(format_, begin);
  const bool number_field = field.kind == FieldKind::kNumber;
  if (number_field != (number != nullptr)) {
    RaiseError(kErrWrongItemKind,
               number_field ? "text item at a number field" : "number item at a text field");
  }
  switch (field.kind) {
    case FieldKind::kNumber:
      AppendNumberField(out, std::string_view(format_).substr(begin, field.end - begin), *number);
      break;
    case FieldKind::kTextWidth: {
      const size_t width = field.end - begin;
      out.append(text.substr(0, width));
      if (text.size() < width) out.append(width - text.size(), ' ');
      break;
    }
    case FieldKind::kTextFirst:
      out.push_back(text.empty() ? ' ' : text.front());
      break;
    case FieldKind::kTextWhole:
      out.append(text);
      break;
  }
  const size_t next = CopyLiterals(format_, field.end, out);
  position_ = next == kNoField ? 0 : next;
  return out;
}

}  // namespace dz
