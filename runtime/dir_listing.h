// The text that "DIR A:" writes: the layout of the DOS 3.3 directory listing, with CR LF
// line ends, made from a directory listing of drive A:.
#pragma once

#include <string>

#include "pc/drive_a.h"

namespace dz {

// A blank line, the volume line, " Directory of  A:\", a blank line, one line per entry
// (name, extension, size or <DIR>, date mm-dd-yy, time hh:mm with a or p), then the count
// of entries and the free bytes.
std::string DirListingText(const DirectoryListing& listing);

// One entry line without its line end: 39 characters.
std::string DirEntryLine(const DirectoryEntry& entry);

}  // namespace dz
