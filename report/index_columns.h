// The reader's view of an IndexLine of the sorted index: the category a line belongs to
// and the column ranges the report prints. Per-line work of the report, kept cheap.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/format.h"

namespace dz {

// Columns `first` (from 1) to `first + count - 1` of a line, or as much of them as the
// line holds; empty when the line ends before `first`.
std::string_view IndexColumns(std::string_view line, size_t first, size_t count);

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

// Whether lines are of one category, exactly as `IndexLineCategory` decides, with a test of
// the usual line form that takes a line's first eight bytes at once and has no branch on
// the count of digits: the report puts every line of the index to it once per category.
class CategoryTest {
 public:
  explicit CategoryTest(Extended category);
  bool Matches(std::string_view line) const;

 private:
  Extended category_;
  // The first bytes of the category's lines in the usual form (" 12 "), as they load into a
  // number; a mask of 0 when no line in that form has the category.
  uint64_t pattern_ = 0;
  uint64_t mask_ = 0;
};

inline bool CategoryTest::Matches(std::string_view line) const {
  if (std::endian::native == std::endian::little && line.size() >= 8) {
    uint64_t x;
    std::memcpy(&x, line.data(), sizeof x);
    constexpr uint64_t kOnes = 0x0101010101010101u, kLow7 = 0x7F * kOnes, kHigh = 0x80 * kOnes;
    // The high bit of each byte that is a blank, and of each that is a digit.
    const uint64_t t = x ^ (0x20 * kOnes);
    const uint64_t blank = ~(((t & kLow7) + kLow7) | t) & kHigh;
    const uint64_t y = x & kLow7;
    const uint64_t digit = (y + 0x50 * kOnes) & ~(y + 0x46 * kOnes) & ~x & kHigh;
    // A blank, one to three digits without a leading zero, a blank: the digits counted from
    // the second byte, the blank looked for behind them.
    const uint64_t others = (~digit & kHigh) >> 8 | uint64_t{1} << 63;
    const unsigned digits = std::min(static_cast<unsigned>(__builtin_ctzll(others)) / 8, 4u);
    const bool plain_digits = (digits - 1 < 3) & ((digits == 1) | ((x >> 8 & 0xFF) != '0'));
    const uint64_t usual = blank & (blank >> (8 * (digits + 1))) & (uint64_t{plain_digits} << 7);
    if (usual & 0x80) return (x & mask_) == pattern_ && mask_ != 0;
  }
  return IndexLineCategory(line) == category_;
}

}  // namespace dz
