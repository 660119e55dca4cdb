/*
 * Checks the code page 437 tables in both directions: byte to glyph, glyph to UTF-8, and back to
 * the byte. The UTF-8 decoder is used for the round trip and then tested alone on malformed input.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace dz {
namespace {

TEST(Cp437Test, EveryByteIsOnePrintableGlyphAndTheyAreDistinct) {
  std::set<char32_t> seen;
  // An int, because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437Glyph(static_cast<uint8_t>(byte));
    // Nothing a terminal would take as a control: C0, DEL, C1.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0));
    // Byte 0 shows as a space, the same glyph as byte 32, so it is left out of the uniqueness
    // check and maps back to 32.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice";
    }
    const Utf8Char decoded = DecodeUtf8(Cp437Utf8(static_cast<uint8_t>(byte)));
    EXPECT_EQ(decoded.value, glyph);
    EXPECT_EQ(decoded.length, Cp437Utf8(static_cast<uint8_t>(byte)).size());
    EXPECT_EQ(Cp437FromUnicode(glyph), byte == 0 ? 32 : byte);
  }
}

TEST(Cp437Test, TheProgramsLineDrawingAndTheControlCodeSymbols) {
  const std::pair<int, const char*> cases[] = {
      {0, " "},        {1, "\u263a"},   {7, "\u2022"},   {13, "\u266a"},  {27, "\u2190"},
      {31, "\u25bc"},  {127, "\u2302"}, {176, "\u2591"}, {179, "\u2502"}, {185, "\u2563"},
      {186, "\u2551"}, {187, "\u2557"}, {188, "\u255d"}, {196, "\u2500"}, {200, "\u255a"},
      {201, "\u2554"}, {204, "\u2560"}, {205, "\u2550"}, {219, "\u2588"}, {223, "\u2580"},
      {130, "\u00e9"}, {225, "\u00df"}, {255, "\u00a0"}, {65, "A"},
  };
  for (const auto& [byte, utf8] : cases) {
    EXPECT_EQ(Cp437Utf8(static_cast<uint8_t>(byte)), utf8) << byte;
  }
  // The euro sign has no place in the code page, and -1 cannot be mistaken for a byte.
  EXPECT_EQ(Cp437FromUnicode(U'\u20ac'), -1);
}

TEST(Cp437Test, MalformedUtf8DecodesToNothing) {
  // In order: a lone continuation byte, a cut sequence, an overlong zero, a surrogate, a value
  // above U+10FFFF and empty input.
  for (const char* bad : {"\x80", "\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", ""}) {
    EXPECT_EQ(DecodeUtf8(bad).length, 0u) << bad;
  }
  EXPECT_EQ(DecodeUtf8("\xf0\x9f\x98\x80").value, U'\U0001F600');
}

}  // namespace
}  // namespace dz
