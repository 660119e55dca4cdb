// The glyphs of code page 437, the PC's character set: every byte 0..255 has one Unicode
// character, so data bytes are always shown as glyphs and never reach a terminal raw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dz {

// The Unicode character the PC shows for the byte. Codes 1..31 and 127 are the PC's
// symbols (smileys, card suits, arrows); code 0 shows as a blank.
char32_t Cp437Glyph(uint8_t byte);
// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view Cp437Utf8(uint8_t byte);
// The byte whose glyph is the character, or -1 when code page 437 has none. A blank gives
// 32, never 0.
int Cp437FromUnicode(char32_t character);

// The case rule of the catalogue's searches: a to z, and the letters of the code page that
// come in both cases (Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ), become their capital; every
// other byte stays, the accented small letters without a capital in the code page (á, â,
// ...) and the Greek letters among them. Searches fold both sides by this one rule.
uint8_t Cp437Upper(uint8_t byte);
std::string Cp437UpperText(std::string_view text);
// Equal when the texts differ at most in case by that rule.
bool SameIgnoringCp437Case(std::string_view a, std::string_view b);

// Decodes one UTF-8 character from the start of `text`: its value and its length in bytes;
// a length of 0 when the bytes are not well-formed UTF-8.
struct Utf8Char {
  char32_t value = 0;
  size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

}  // namespace dz
