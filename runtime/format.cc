#include "runtime/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/run_error.h"

namespace dz {
namespace {

// Whole numbers below 2^52 are written with all their digits.
constexpr Extended kAllDigitsBound = 4503599627370496.0L;

// Writes the decimal digits of `n` (no leading zeros; "0" for 0) so that they end just
// before `end`; gives their start.
char* DigitsBefore(char* end, uint64_t n) {
  do {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return end;
}

// Appends the decimal digits of `n`.
void AppendDigits(std::string& out, uint64_t n) {
  char buffer[20];
  char* const end = buffer + sizeof buffer;
  const char* const begin = DigitsBefore(end, n);
  out.append(begin, static_cast<size_t>(end - begin));
}

// Appends the magnitude of a value that is not a whole number below 2^52: 16 significant
// digits, correctly rounded (ties to even) from the exact binary value, in fixed form for
// 0.1 <= a < 10^16 and in exponent form otherwise, trailing zeros after the point removed.
void AppendSixteenDigits(std::string& out, Extended magnitude) {
  // glibc prints a long double exactly and rounds to nearest, ties to even: d.ddd...e±x.
  char printed[48];
  std::snprintf(printed, sizeof printed, "%.15Le", magnitude);
  char digits[16];
  digits[0] = printed[0];
  for (int i = 0; i < 15; ++i) digits[i + 1] = printed[i + 2];
  const int exponent = std::atoi(printed + 18);  // decimal exponent of the first digit
  const int k = exponent - 15;                   // value = digits x 10^k

  // Writes digits[0..count) with a point after `before_point` of them, then removes
  // trailing zeros after the point and a point that no digit follows.
  auto append_pointed = [&out](const char* from, int count, int before_point) {
    out.append(from, before_point);
    int last = count;
    while (last > before_point && from[last - 1] == '0') --last;
    if (last > before_point) {
      out.push_back('.');
      out.append(from + before_point, last - before_point);
    }
  };
  if (k == 0) {
    out.append(digits, 16);
  } else if (k >= -16 && k <= -1) {
    append_pointed(digits, 16, 16 + k);
  } else {
    append_pointed(digits, 16, 1);
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    // Three digits with leading zeros; the intermediate's exponents can reach four.
    const int power = std::abs(exponent);
    if (power < 100) out.push_back('0');
    if (power < 10) out.push_back('0');
    AppendDigits(out, static_cast<uint64_t>(power));
  }
}

// Ten to the powers that a long double holds exactly (5^27 < 2^64).
constexpr int kExactPowers = 27;
constexpr Extended kPowersOfTen[kExactPowers + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The whole number `digits` times 10^power, rounded once to the extended intermediate.
Extended ScaleDecimal(uint64_t digits, int power) {
  if (digits == 0) return 0.0L;
  // One operation on two exact operands is correctly rounded.
  if (power >= 0 && power <= kExactPowers) {
    return static_cast<Extended>(digits) * kPowersOfTen[power];
  }
  if (power < 0 && power >= -kExactPowers) {
    return static_cast<Extended>(digits) / kPowersOfTen[-power];
  }
  char text[48];
  std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), power);
  return std::strtold(text, nullptr);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "&H1F", "&O17", "&17", "&B101": a whole number in another base, as a 16-bit signed value
// ("&HFFFF" is -1). Digits beyond 16 bits keep the low 16 bits; the first character that is
// not a digit of the base ends the number.
Extended BasedValue(std::string_view text, size_t at) {
  unsigned base = 8;
  if (at < text.size()) {
    const char letter = static_cast<char>(text[at] & ~0x20);
    if (letter == 'H') {
      base = 16;
      ++at;
    } else if (letter == 'O') {
      ++at;
    } else if (letter == 'B') {
      base = 2;
      ++at;
    }
  }
  uint32_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    unsigned digit;
    if (IsDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = (value * base + digit) & 0xFFFF;
  }
  return static_cast<Extended>(static_cast<int16_t>(static_cast<uint16_t>(value)));
}

}  // namespace

void RaiseStoreOverflow() { RaiseError(kErrOverflow, "value too large for single precision"); }

std::string NumberForm(Extended value) {
  if (!std::isfinite(value)) RaiseError(kErrOverflow, "number form of a non-finite value");
  const char sign = value < 0 ? '-' : ' ';
  const Extended magnitude = std::fabs(value);
  if (magnitude < kAllDigitsBound) {
    // The common case, a whole number: built in place, one string made from it.
    const auto whole = static_cast<int64_t>(magnitude);
    if (static_cast<Extended>(whole) == magnitude) {
      char buffer[24];
      char* const end = buffer + sizeof buffer;
      end[-1] = ' ';
      char* begin = DigitsBefore(end - 1, static_cast<uint64_t>(whole));
      *--begin = sign;
      return std::string(begin, end);
    }
  }
  std::string out(1, sign);
  AppendSixteenDigits(out, magnitude);
  out.push_back(' ');
  return out;
}

std::string NumberText(Extended value) {
  std::string text = NumberForm(value);
  text.pop_back();
  return text;
}

Extended TextValue(std::string_view text) {
  const size_t size = text.size();
  size_t at = 0;
  while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  if (at == size) return 0.0L;
  if (text[at] == '&') return BasedValue(text, at + 1);

  bool negative = false;
  if (text[at] == '+' || text[at] == '-') {
    negative = text[at] == '-';
    ++at;
  }
  // Digits before and after the point, all counted; at most 18 make a value, and 18
  // digits fit a 64-bit whole number exactly.
  uint64_t digits = 0;
  int digit_count = 0;
  int fraction_digits = 0;
  for (; at < size && IsDigit(text[at]); ++at) {
    digits = digits * 10 + static_cast<uint64_t>(text[at] - '0');
    if (++digit_count > 18) return 0.0L;
  }
  if (at == size || (text[at] != '.' && (text[at] & ~0x20) != 'E' && (text[at] & ~0x20) != 'D')) {
    // The common case, a whole number and nothing more of it: exact, below 10^18 < 2^63.
    const auto whole = static_cast<Extended>(static_cast<int64_t>(digits));
    return negative && digits != 0 ? -whole : whole;
  }
  if (at < size && text[at] == '.') {
    for (++at; at < size && IsDigit(text[at]); ++at) {
      digits = digits * 10 + static_cast<uint64_t>(text[at] - '0');
      ++fraction_digits;
      if (++digit_count > 18) return 0.0L;
    }
  }
  if (digit_count == 0) return 0.0L;

  int power = -fraction_digits;
  if (at < size) {
    const char letter = static_cast<char>(text[at] & ~0x20);
    if (letter == 'E' || letter == 'D') {
      ++at;
      bool exponent_negative = false;
      if (at < size && (text[at] == '+' || text[at] == '-')) {
        exponent_negative = text[at] == '-';
        ++at;
      }
      if (at == size || !IsDigit(text[at])) return 0.0L;
      int exponent = 0;
      for (; at < size && IsDigit(text[at]); ++at) {
        // Beyond 10000 the power is out of range whatever the fraction digits are.
        if (exponent < 10000) exponent = exponent * 10 + (text[at] - '0');
      }
      power += exponent_negative ? -exponent : exponent;
    }
  }
  if (power < -306 || power > 306) return 0.0L;
  const Extended value = ScaleDecimal(digits, power);
  return negative && digits != 0 ? -value : value;  // "-0" reads as plain 0
}

int ToWhole(Extended value) {
  // lrintl rounds in the current rounding mode, which the program leaves at its default, to
  // nearest with ties to even: one conversion. A cast would change the mode twice (to
  // truncate and back), which stalls the processor, and the library's nearbyint saves and
  // restores the whole floating-point environment.
  if (value >= -32768.5L && value <= 32767.5L) {
    const long whole = std::lrintl(value);
    if (whole >= -32768 && whole <= 32767) return static_cast<int>(whole);
  }
  RaiseError(kErrOverflow, "whole number out of range");
}

Extended FloorOf(Extended value) { return std::floor(value); }

std::string UpperOf(std::string_view s) { return UpperAsciiText(s); }

}  // namespace dz
