#include "catalog/search_pattern.h"

#include <gtest/gtest.h>

namespace dz {
namespace {

TEST(FilePattern, MatchesNamesAsDosUsersExpect) {
  struct Case {
    const char* pattern;
    const char* name;
    const char* extension;
    bool matches;
  };
  const Case cases[] = {
      // '*' in the extension, in either case.
      {"*.BAS", "GAMES", "BAS", true},
      {"*.bas", "GAMES", "BAS", true},
      {"*.BAS", "GAMES", "BAK", false},
      {"*.BAS", "BAS", "", false},
      // No dot: any extension, none included.
      {"GAME*", "GAME", "EXE", true},
      {"GAME*", "GAMES", "BAS", true},
      {"GAME*", "GAME", "", true},
      {"GAME*", "GAM", "EXE", false},
      {"README", "README", "TXT", true},
      {"README", "READMEX", "TXT", false},
      {"*", "ANYTHING", "", true},
      // A final dot: no extension.
      {"README.", "README", "", true},
      {"README.", "README", "TXT", false},
      // '?' is one character, and none at the end of a part.
      {"LETTER?.TXT", "LETTER1", "TXT", true},
      {"LETTER?.TXT", "LETTER", "TXT", true},
      {"LETTER?.TXT", "LETTER12", "TXT", false},
      {"L?TTER.TXT", "LTTER", "TXT", false},
      {"L?TTER.TXT", "LETTER", "TXT", true},
      {"*.?", "A", "", true},
      {"*.?", "A", "C", true},
      {"*.?", "A", "CC", false},
      // '*' anywhere, with what follows it still counting.
      {"*GAME*", "MYGAMES", "EXE", true},
      {"*GAME", "MYGAME", "EXE", true},
      {"*GAME", "MYGAMES", "EXE", false},
      {"A*B*C", "AXBYBZC", "", true},
      {"A*B*C", "AXBYBZ", "", false},
      {"*.*", "A", "", true},
      {"*.*", "", "", true},
      {"?*", "", "TXT", true},
      // Exact names.
      {"LETTER.TXT", "LETTER", "TXT", true},
      {"LETTER.TXT", "LETTERS", "TXT", false},
      // The code page's letters of two cases match either way, in pattern and name alike:
      // u-umlaut 0x81 and 0x9A, e-acute 0x82 and 0x90, c-cedilla 0x87 and 0x80, n-tilde
      // 0xA4 and 0xA5, ae 0x91 and 0x92; a-acute 0xA0 has no capital and matches only itself.
      {"\x81*.TXT",
       "\x9A"
       "BER",
       "TXT", true},
      {"\x9A"
       "BER.TXT",
       "\x81"
       "ber",
       "txt", true},
      {"m\x81*", "M\x9ALL", "TXT", true},
      {"*.\x82", "A", "\x90", true},
      {"GAR\x80ON", "gar\x87on", "", true},
      {"ESPA\xA4"
       "A",
       "espa\xA5"
       "a",
       "", true},
      {"\x91*", "\x92RA", "", true},
      {"\xA0*", "A", "", false},
      {"\xA0*",
       "\xA0"
       "B",
       "", true},
      {"\x81*", "UBER", "", false},
      {"A.B.C", "A.B", "C", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(ParseFilePattern(c.pattern), c.name, c.extension), c.matches)
        << "pattern '" << c.pattern << "' against '" << c.name << "' '" << c.extension << "'";
  }
}

}  // namespace
}  // namespace dz
