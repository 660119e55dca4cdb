// The reader's view of an IndexLine of the sorted index: the category a line belongs to
// and the column ranges the report prints. Per-line work of the report, kept cheap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/format.h"

namespace dz {

// Columns `first` (from 1) to `first + count - 1` of a line, or as much of them as the
// line holds; empty when the line ends before `first`.
inline std::string_view IndexColumns(std::string_view line, size_t first, size_t count) {
  if (first > line.size()) return {};
  return line.substr(first - 1, count);
}

// The category of a line: the whole part (`FloorOf`) of the `TextValue` of its columns
// 1-14, so three-digit categories read as themselves.
Extended IndexLineCategory(std::string_view line);

// The category of a line in the form every line of the indexing run has: the sign blank,
// one to three digits, then a blank or the end of the line. A blank ends a number, so the
// digits are the value `IndexLineCategory` gives. -1 for a line in any other form.
inline int QuickIndexLineCategory(std::string_view line) {
  const auto digit = [&](size_t at) {
    return at < line.size() ? static_cast<unsigned>(line[at] - '0') : 10u;
  };
  if (line.size() < 2 || line[0] != ' ' || digit(1) > 9) return -1;
  int value = static_cast<int>(digit(1));
  size_t at = 2;
  for (; at < 4 && digit(at) <= 9; ++at) value = value * 10 + static_cast<int>(digit(at));
  return at == line.size() || line[at] == ' ' ? value : -1;
}

namespace size_field {

// 0x80 in each byte of `v` that is zero, 0 in the others.
inline uint64_t ZeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}
inline constexpr uint64_t Spread(uint64_t byte) { return byte * 0x0101010101010101ULL; }
// 0x80 in each byte that is a blank; in each that is a digit.
inline uint64_t Blanks(uint64_t v) { return ZeroBytes(v ^ Spread(' ')); }
inline uint64_t Digits(uint64_t v) {
  const uint64_t y = v ^ Spread('0');
  const uint64_t above_nine = ((y & Spread(0x0F)) + Spread(0x06)) & Spread(0x10);
  return ZeroBytes(y & Spread(0xF0)) & ~(above_nine << 3);
}

}  // namespace size_field

// The `TextValue` of a size field (the 10 characters of columns 27-36 or fewer), read at once
// where it is blanks and then digits to its end (the form every listed size has); any other
// field goes to `TextValue`. Must agree with `TextValue` on every field (index_columns_test).
inline Extended SizeFieldValue(std::string_view field) {
  if (field.size() == 10) {
    // The whole field, as the loop below reads it, eight bytes and two at a time with no
    // branch on how many blanks lead (which the sizes of a listing make unpredictable).
    uint64_t lo = 0;
    uint16_t hi = 0;
    std::memcpy(&lo, field.data(), 8);
    std::memcpy(&hi, field.data() + 8, 2);
    using size_field::Blanks;
    using size_field::Digits;
    using size_field::Spread;
    const uint64_t blanks_lo = Blanks(lo), digits_lo = Digits(lo);
    const uint64_t blanks_hi = Blanks(hi) & 0x8080, digits_hi = Digits(hi) & 0x8080;
    const uint64_t leading = (blanks_lo >> 7) * 0xFF + 1;  // a power of two when blanks lead
    const bool usual = (blanks_lo | digits_lo) == Spread(0x80) &&
                       (blanks_hi | digits_hi) == 0x8080 && (digits_hi & 0x8000) != 0 &&
                       (leading & (leading - 1)) == 0 &&
                       (blanks_lo == Spread(0x80) || blanks_hi == 0);
    if (!usual) return TextValue(field);
    // The blanks as zeros, then the digits' values combined in pairs, fours and eights.
    uint64_t x = (lo ^ ((blanks_lo >> 7) * 0x10)) - Spread('0');
    x = x * 10 + (x >> 8);
    const uint64_t pairs = x & 0x00FF00FF00FF00FFULL;
    const uint64_t fours = (pairs * 100 + (pairs >> 16)) & 0x0000FFFF0000FFFFULL;
    const uint64_t last = (hi ^ ((blanks_hi >> 7) * 0x10)) - 0x3030;
    const uint64_t value =
        ((fours & 0xFFFF) * 10000 + (fours >> 32)) * 100 + (last & 0xFF) * 10 + (last >> 8);
    return static_cast<Extended>(static_cast<int64_t>(value));
  }
  size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  if (at == field.size() || field.size() - at > 18) return TextValue(field);
  uint64_t value = 0;
  for (size_t k = at; k < field.size(); ++k) {
    const unsigned digit = static_cast<unsigned char>(field[k]) - static_cast<unsigned>('0');
    if (digit > 9) return TextValue(field);
    value = value * 10 + digit;
  }
  return static_cast<Extended>(value);
}

// Whether lines are of one category, exactly as `IndexLineCategory` decides, with a test of
// the usual line form by table look-ups and no branch on the count of digits: the report
// puts every line of the index to it once per category.
class CategoryTest {
 public:
  explicit CategoryTest(Extended category);
  bool Matches(std::string_view line) const;

 private:
  Extended category_;
  // The first bytes of the category's lines in the usual form (" 12 ") as they load into a
  // number, and the mask of those bytes; a mask of 0 when no line in that form has it.
  uint64_t pattern_ = 0;
  uint64_t mask_ = 0;
};

namespace usual_form {

// The class of a byte: 0 any other, 1 a digit from 1 to 9, 2 the digit 0, 3 a blank.
inline constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> table{};
  for (int b = '1'; b <= '9'; ++b) table[b] = 1;
  table['0'] = 2;
  table[' '] = 3;
  return table;
}();

// By the classes of a line's columns 2 to 5 (two bits each, column 2 lowest): whether they
// are one to three digits, with no 0 before another digit, and a blank.
inline constexpr std::array<bool, 256> kUsual = [] {
  std::array<bool, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned c1 = i & 3, c2 = i >> 2 & 3, c3 = i >> 4 & 3, c4 = i >> 6 & 3;
    const auto digit = [](unsigned c) { return c == 1 || c == 2; };
    table[i] = (digit(c1) && c2 == 3) || (c1 == 1 && digit(c2) && c3 == 3) ||
               (c1 == 1 && digit(c2) && digit(c3) && c4 == 3);
  }
  return table;
}();

}  // namespace usual_form

inline bool CategoryTest::Matches(std::string_view line) const {
  if (line.size() >= 8) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(line[at]); };
    using usual_form::kByteClass;
    const unsigned classes = kByteClass[byte(1)] | kByteClass[byte(2)] << 2 |
                             kByteClass[byte(3)] << 4 | kByteClass[byte(4)] << 6;
    if (usual_form::kUsual[classes] && byte(0) == ' ') {
      uint64_t first;
      std::memcpy(&first, line.data(), sizeof first);
      return (first & mask_) == pattern_ && mask_ != 0;
    }
  }
  return IndexLineCategory(line) == category_;
}

}  // namespace dz
