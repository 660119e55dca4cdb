// Search patterns for the file names of the catalogue, written as DOS users write them:
// "*.BAS", "LETTER?.TXT", "GAME*". Matched without regard to case: the letters of code page 437
// that have two cases (a and A, ü and Ü, é and É, ...) match either.
#pragma once

#include <string>
#include <string_view>

#include "runtime/format.h"

namespace dz {

// A pattern split at its last dot into a name part and an extension part. '*' stands for
// any run of characters (none included) within its part, wherever it stands; '?' for one
// character, and '?'s at the end of a part also for none, as in DOS ("LETTER?.TXT" finds
// LETTER.TXT). A pattern without a dot leaves the extension free ("GAME*" finds GAME.EXE
// and GAMES.BAS); a pattern ending in a dot asks for no extension ("README.").
struct FilePattern {
  std::string name;       // by Cp437Upper
  std::string extension;  // by Cp437Upper
  bool any_extension = false;
};

FilePattern ParseFilePattern(std::string_view text);

// `name` and `extension` are the parts of a directory entry without their padding blanks.
bool Matches(const FilePattern& pattern, std::string_view name, std::string_view extension);

}  // namespace dz
