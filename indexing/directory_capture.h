// The directory capture: the listing of drive A: taken into TEMP.FIL, and every listing
// item with a dash shown, categorised and appended to the index.
#pragma once

#include <string>
#include <string_view>

namespace dz {

struct Program;
class IndexingAnswers;

inline constexpr int kListingFile = 2;  // TEMP.FIL in the file table

// The DirEntry of a listing item: its first 23 characters, or none (empty) when the item
// holds no dash (header and summary lines, blank lines) or is the volume line.
std::string DirEntryOf(std::string_view item);

// Runs "DIR A: >TEMP.FIL" after deleting TEMP.FIL, opens it as file 2 and DISK1.IDX as
// file 3, and categorises every file of the listing, one IndexLine each. Draws the picker
// again when the file lines reach row 24 and after a new category. Leaves both files open.
// With `answers` each file's category comes from them instead of the keyboard.
void CaptureAndCategorise(Program& p, IndexingAnswers* answers = nullptr);

}  // namespace dz
