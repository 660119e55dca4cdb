/*
 * Translates between code page 437 bytes, Unicode characters and UTF-8, and folds letter case
 * within the code page. One glyph table, indexed by byte value, is the source for two others
 * derived from it at compile time: the UTF-8 form of each glyph, and a list sorted by character
 * for the way back. Case folding works on bytes alone, through its own table, and the UTF-8
 * decoder uses none of the tables. Nothing here changes after compilation, so the functions need
 * no set-up and no order of calls.
 */
#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace dz {
namespace {

// The position in the list is the byte value, so an entry added, dropped or moved shifts the
// meaning of the bytes after it. Each character lies below 0x10000, which Encode relies on.
constexpr char32_t kGlyphs[256] = {
    // 0..31: the PC shows a symbol for every control code; 0 is a blank.
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 32..127: ASCII, and the house at 127.
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 128..175: accented letters, currency, punctuation.
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 176..223: shades, single and double lines, blocks.
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 224..255: Greek letters and mathematics; 255 is a no-break space.
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

// The length counts the bytes in use; the rest stay zero.
struct Utf8Glyph {
  char bytes[4] = {};
  uint8_t length = 0;
};

// Has no four-byte form, so a character from 0x10000 up would come out wrong. For example é, 0xE9,
// takes the middle branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9. ☺, 0x263A, takes the
// last one and gives E2 98 BA.
constexpr Utf8Glyph Encode(char32_t c) {
  Utf8Glyph g;
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = Encode(kGlyphs[i]);
  return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = MakeUtf8Table();

// The glyphs of codes 1 to 255 in the order of their characters, each with its code: the
// code of a character is found by a binary search (a character that were the glyph of two
// codes would find the lower one first).
struct GlyphCode {
  char32_t glyph;
  uint8_t code;
  constexpr bool operator<(const GlyphCode& other) const {
    return glyph != other.glyph ? glyph < other.glyph : code < other.code;
  }
};

// Starts at 1 because code 0 shows the same blank as code 32; with 0 in the list, the blank would
// stand there twice. Code i goes to place i - 1 before the sort.
constexpr std::array<GlyphCode, 255> MakeCodeTable() {
  std::array<GlyphCode, 255> table{};
  for (int i = 1; i < 256; ++i) table[i - 1] = {kGlyphs[i], static_cast<uint8_t>(i)};
  std::sort(table.begin(), table.end());
  return table;
}

constexpr std::array<GlyphCode, 255> kCodes = MakeCodeTable();

}  // namespace

char32_t Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

// The view points into the static table, so it stays valid for the whole run. Code 0 gives one
// blank, not an empty view.
std::string_view Cp437Utf8(uint8_t byte) {
  const Utf8Glyph& g = kUtf8[byte];
  return std::string_view(g.bytes, g.length);
}

int Cp437FromUnicode(char32_t character) {
  // These characters are their own codes and need no search. 127 is left out because that byte
  // shows the house: U+007F falls through to the search and gives -1, while ⌂ gives 127.
  if (character >= 32 && character < 127) return static_cast<int>(character);
  // The key's code 0 is below every stored code, so the search stops at the first entry with this
  // character, or at the next higher one when there is none. Hence the test for the end and then
  // for equality: é is found with code 130.
  const auto found = std::lower_bound(kCodes.begin(), kCodes.end(), GlyphCode{character, 0});
  return found != kCodes.end() && found->glyph == character ? found->code : -1;
}

// Failure shows in the length, not the value: a zero byte decodes to value 0 with length 1. A
// caller stepping through text by the length must handle 0 itself, or it would stand still.
Utf8Char DecodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot begin a character.
    return {};
  }
  // A sequence cut off by the end of the text is refused before the loop reads past it.
  if (text.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    // Each further byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 0x29 gives 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The least value is looked up by length: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach, and is refused.
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {};
  }
  return {value, length};
}

uint8_t Cp437Upper(uint8_t byte) {
  static constexpr std::array<uint8_t, 256> kUpper = [] {
    std::array<uint8_t, 256> table{};
    // Every byte first maps to itself, so whatever the next two loops leave alone is returned
    // unchanged.
    for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b);
    for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<uint8_t>(b - 32);
    // small letter, capital letter
    constexpr uint8_t kPairs[][2] = {{135, 128}, {129, 154}, {130, 144}, {132, 142},
                                     {134, 143}, {145, 146}, {148, 153}, {164, 165}};
    for (const auto& pair : kPairs) table[pair[0]] = pair[1];
    return table;
  }();
  return kUpper[byte];
}

std::string Cp437UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(Cp437Upper(static_cast<uint8_t>(c)));
  return upper;
}

bool SameIgnoringCp437Case(std::string_view a, std::string_view b) {
  // Folding turns one byte into one byte, so texts of different lengths can never match; the check
  // also keeps b[i] within b.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Cp437Upper(static_cast<uint8_t>(a[i])) != Cp437Upper(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace dz
