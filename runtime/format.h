// The number and text rules shared by the screen, the printer and the files: numbers are
// stored in single precision and computed on an extended intermediate; they are turned into
// text (`NumberForm`, `NumberText`) and read back (`TextValue`) by one set of rules.
#pragma once

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace dz {

using Single = float;          // a stored number (IEEE 754 binary32)
using Extended = long double;  // the intermediate: x86-64 long double, 64-bit significand

// Rounds an intermediate to single precision, ties to even. A finite value too large for
// single precision raises error 6. Inline: the report stores three numbers for every line.
[[noreturn]] void RaiseStoreOverflow();  // error 6, for Store
inline Single Store(Extended value) {
  // Values at or beyond the midpoint between the largest single and 2^128 round to infinity.
  constexpr Extended kSingleOverflow = 0x1.ffffffp127L;
  if (__builtin_fabsl(value) >= kSingleOverflow && !__builtin_isinf(value)) RaiseStoreOverflow();
  return static_cast<Single>(value);
}

// Sign position, digits, one trailing blank. Error 6 for a value that is not a number or
// an infinity.
std::string NumberForm(Extended value);
// `NumberForm` without its trailing blank.
std::string NumberText(Extended value);
// The number written at the start of a text; 0 when there is none. Never raises.
Extended TextValue(std::string_view text);
// Rounded to nearest, ties to even; a result outside -32768..32767 raises error 6.
int ToWhole(Extended value);
// The largest whole number not above the value, with no range limit.
Extended FloorOf(Extended value);

// The text in upper case: ASCII letters only.
std::string UpperOf(std::string_view s);

}  // namespace dz
