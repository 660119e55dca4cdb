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
      // Exact names; bytes beyond ASCII compare as they are.
      {"LETTER.TXT", "LETTER", "TXT", true},
      {"LETTER.TXT", "LETTERS", "TXT", false},
      {"\x9A"
       "BER.TXT",
       "\x9A"
       "BER",
       "TXT", true},
      {"\x81"
       "BER.TXT",
       "\x9A"
       "BER",
       "TXT", false},
      {"A.B.C", "A.B", "C", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(ParseFilePattern(c.pattern), c.name, c.extension), c.matches)
        << "pattern '" << c.pattern << "' against '" << c.name << "' '" << c.extension << "'";
  }
}

}  // namespace
}  // namespace dz
