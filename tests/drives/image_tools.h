// Test helpers that run the outside image tools (dosfstools, mtools, dsktrans, zip, sfdisk)
// and bring mdir's listing and the program's to one form, so that the two can be compared.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "pc/drive_a.h"
#include "tests/support/shell.h"

namespace dz::testing {

// The image tools (dosfstools, mtools) are run through the shell; mkfs.fat lives in sbin.
inline const char kToolEnvironment[] =
    "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; ";

inline bool HaveImageTools() {
  static const bool have =
      std::system((std::string(kToolEnvironment) +
                   "sh -c 'command -v mkfs.fat && command -v mcopy && command -v mdir' "
                   ">/dev/null 2>&1")
                      .c_str()) == 0;
  return have;
}

// Runs a tool; returns what it printed, and fails the test when it fails.
inline std::string Tool(const std::string& command) {
  int status = -1;
  const std::string output = RunShell(kToolEnvironment + command + " 2>&1", &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// One line per listed entry, "NAME EXT SIZE-or-<DIR> YYYY-MM-DD HH:MM", then the label and
// the free bytes: the form both listings below are brought to.
inline std::string Summary(const DirectoryListing& listing) {
  std::ostringstream out;
  for (const DirectoryEntry& e : listing.entries) {
    out << e.name << " " << e.extension << " "
        << (e.is_directory ? "<DIR>" : std::to_string(e.size)) << " " << e.year << "-"
        << TwoDigits(e.month) << "-" << TwoDigits(e.day) << " " << TwoDigits(e.hour) << ":"
        << TwoDigits(e.minute) << "\n";
  }
  out << "label " << listing.volume_label.value_or("(none)") << "\nfree " << listing.free_bytes;
  return out.str();
}

// What mdir prints for the root of `image`, brought to the form of Summary:
//   " Volume in drive : is MY-DISK    " or " Volume in drive : has no label"
//   "README   TXT      1234 1991-03-04  15:07  long name, if any"
//   "SUB          <DIR>     2024-05-21  14:04 "
//   "                          1 455 616 bytes free"
// `image` may name a partition as mtools does, "disk.img@@32256"; `directory` is "::" for the
// root or "::SUB" for a subdirectory.
inline std::string MdirSummary(const std::filesystem::path& image,
                               const std::string& directory = "::") {
  std::istringstream lines(Tool("mdir -i " + Quote(image) + " " + directory));
  std::ostringstream out;
  std::string label = "(none)", free, line;
  bool in_entries = false;
  while (std::getline(lines, line)) {
    if (line.starts_with(" Volume in drive : is ")) {
      label = line.substr(22);
      label.erase(label.find_last_not_of(' ') + 1);
    } else if (line.starts_with("Directory for")) {
      in_entries = true;
    } else if (line.ends_with(" bytes free")) {
      for (char c : line) {
        if (c >= '0' && c <= '9') {
          free += c;
        }
      }
    } else if (in_entries && line.size() > 12 && line[0] != ' ') {
      auto field = [&](size_t at, size_t width) {
        std::string text = line.substr(at, width);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      };
      std::istringstream rest(line.substr(12));
      std::string size, date, time;
      rest >> size >> date >> time;
      // mdir writes the hours before ten without their leading zero ("0:05"), DIR with it.
      if (time.size() == 4) time.insert(0, "0");
      out << field(0, 8) << " " << field(9, 3) << " " << size << " " << date << " " << time << "\n";
    }
  }
  out << "label " << label << "\nfree " << free;
  return out.str();
}

}  // namespace dz::testing
