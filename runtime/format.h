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
// single precision raises error 6.
Single Store(Extended value);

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

// Text operations. Whole-number arguments pass through `ToWhole` first.
std::string LeftOf(std::string_view s, Extended n);             // n < 0: error 5
std::string MidOf(std::string_view s, Extended p, Extended n);  // p < 1 or n < 0: error 5
std::string MidOf(std::string_view s, Extended p);              // from p to the end
std::string CharOf(Extended code);                              // outside 0..255: error 5
std::string RepeatChar(Extended n, Extended code);              // error 5
std::string RepeatFirst(Extended n, std::string_view s);        // n < 0 or s empty: error 5
std::string UpperOf(std::string_view s);
int PositionOf(std::string_view s, std::string_view p);    // 1-based; 0 when absent
std::string Join(std::string_view s, std::string_view t);  // > 32767: error 15

}  // namespace dz
