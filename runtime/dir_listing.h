// The text that "DIR A:" writes: the layout of the DOS 3.3 directory listing, with CR LF
// line ends, made from a directory listing of drive A:.
#pragma once

#include <string>
#include <string_view>

#include "pc/drive_a.h"

namespace dz {

// The volume line without its leading blank, as a reader of the listing's items meets it:
// "Volume in drive A is LABEL" or "Volume in drive A has no label".
inline constexpr std::string_view kVolumeLineStart = "Volume in drive A ";

// A name or label as the listing shows it: every byte DOS does not allow in a file name
// (codes below 32 and "*+,/:;<=>?[\]|) becomes '_', so that no name can end the listing
// early (26), split or swallow its line (CR, LF, a comma, a quote) or reach the index and
// the printer as a control code.
std::string ListedName(std::string_view name);

// A blank line, the volume line, " Directory of  A:\", a blank line, one line per entry
// (name, extension, size or <DIR>, date mm-dd-yy, time hh:mm with a or p), then the count
// of entries and the free bytes.
std::string DirListingText(const DirectoryListing& listing);

// One entry line without its line end: 39 characters.
std::string DirEntryLine(const DirectoryEntry& entry);

}  // namespace dz
