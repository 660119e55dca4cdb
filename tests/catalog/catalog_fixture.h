// A catalogue for tests: the bytes of FILTYPS.DAT and DISK1.IDX made as the indexing run
// writes them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace dz::testing {

// The 23 characters that the directory listing gives for a file: name, blank, extension,
// the size right-justified in 10 and a blank.
inline std::string DirEntry(std::string_view name, std::string_view extension,
                            std::string_view size) {
  std::string entry(name);
  entry.resize(8, ' ');
  entry += ' ';
  entry += extension;
  entry.resize(12, ' ');
  entry.append(size.size() < 10 ? 10 - size.size() : 0, ' ');
  entry += size;
  entry += ' ';
  return entry;
}

inline std::string DiskId(int counter) { return "DSK100-" + NumberText(counter); }

// One IndexLine with its CR LF: number form, zone move, DirEntry, zone move, DiskId.
inline std::string IndexLine(Extended category, std::string_view dir_entry,
                             std::string_view disk_id) {
  std::string line = NumberForm(category);
  line.append(14 - line.size() % 14, ' ');
  line += dir_entry;
  line.append(14 - line.size() % 14, ' ');
  line += disk_id;
  line += "\r\n";
  return line;
}

inline std::string IndexLine(Extended category, std::string_view name, std::string_view extension,
                             std::string_view size, int counter) {
  return IndexLine(category, DirEntry(name, extension, size), DiskId(counter));
}

// 30-byte records: the name padded to 20, the second field of record 1 the DiskCounter.
inline std::string CategoryRecords(std::initializer_list<std::string_view> names,
                                   int disk_counter = 0) {
  std::string file;
  for (const std::string_view name : names) {
    std::string record(name.substr(0, 20));
    record.resize(20, ' ');
    std::string second = file.empty() ? NumberText(disk_counter) : std::string();
    second.resize(10, file.empty() ? ' ' : '\0');
    file += record + second;
  }
  return file;
}

}  // namespace dz::testing
