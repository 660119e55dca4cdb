/*
 * Lays out a directory listing as text with fixed columns: the volume line, the heading, a line
 * for each entry and the totals. The label and the names go through one filter on their way in, so
 * they cannot upset the layout.
 */
#include "runtime/dir_listing.h"

#include <cinttypes>
#include <cstdio>

namespace dz {

std::string ListedName(std::string_view name) {
  constexpr std::string_view kRefused = "\"*+,/:;<=>?[\\]|";
  std::string listed(name);
  for (char& c : listed) {
    if (static_cast<unsigned char>(c) < 32 || kRefused.find(c) != std::string_view::npos) c = '_';
  }
  return listed;
}

std::string DirEntryLine(const DirectoryEntry& entry) {
  char size[16];
  if (entry.is_directory) {
    // Ten characters, like the size column, so the date starts at the same place for files and
    // directories.
    std::snprintf(size, sizeof size, " <DIR>    ");
  } else {
    std::snprintf(size, sizeof size, "%10" PRIu32, entry.size);
  }
  // Hour 0 gives 12 and hour 13 gives 1; the letter tells midnight (12:00a) from noon (12:00p).
  int hour = entry.hour % 12 == 0 ? 12 : entry.hour % 12;
  char line[96];
  // The precisions cut longer names to 8 and 3 characters, which keeps the columns in line.
  std::snprintf(line, sizeof line, "%-8.8s %-3.3s%s %2d-%02d-%02d  %2d:%02d%c",
                ListedName(entry.name).c_str(), ListedName(entry.extension).c_str(), size,
                entry.month, entry.day, entry.year % 100, hour, entry.minute,
                entry.hour < 12 ? 'a' : 'p');
  return line;
}

std::string DirListingText(const DirectoryListing& listing) {
  std::string text = "\r\n";
  if (listing.volume_label) {
    text +=
        " " + std::string(kVolumeLineStart) + "is " + ListedName(*listing.volume_label) + "\r\n";
  } else {
    text += " " + std::string(kVolumeLineStart) + "has no label\r\n";
  }
  text += " Directory of  A:\\\r\n\r\n";
  for (const DirectoryEntry& entry : listing.entries) text += DirEntryLine(entry) + "\r\n";
  char summary[64];
  std::snprintf(summary, sizeof summary, "%9zu File(s) %9" PRIu64 " bytes free\r\n",
                listing.entries.size(), listing.free_bytes);
  return text + summary;
}

}  // namespace dz
