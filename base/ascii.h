// The one ASCII case rule of the program, as DOS applies it to file names: only a to z have
// an upper case; every other byte stays what it is.
#pragma once

#include <string>
#include <string_view>

namespace dz {

// One byte in upper case: a to z become A to Z, every other byte stays.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// A text in upper case by the same rule.
std::string UpperAsciiText(std::string_view s);
// Equal when the texts differ at most in the case of ASCII letters, as DOS compares names.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace dz
