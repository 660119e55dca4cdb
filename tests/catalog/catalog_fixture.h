// A catalogue for tests: the bytes of FILTYPS.DAT and DISK1.IDX made as the indexing run
// writes them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "catalog/index_layout.h"
#include "runtime/format.h"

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

inline std::string DiskId(int counter) { return DiskIdOf(counter); }

// One IndexLine with its CR LF, as the indexing run writes it.
inline std::string IndexLine(Extended category, std::string_view dir_entry,
                             std::string_view disk_id) {
  return IndexLineText(category, dir_entry, disk_id);
}

inline std::string IndexLine(Extended category, std::string_view name, std::string_view extension,
                             std::string_view size, int counter) {
  return IndexLine(category, DirEntry(name, extension, size), DiskId(counter));
}

// A record of FILTYPS.DAT: the name padded to 20 and the second field to 10, with blanks
// or with `fill`.
inline std::string CategoryRecord(std::string name, std::string second = {}, char fill = ' ') {
  name.resize(20, ' ');
  second.resize(10, fill);
  return name + second;
}

// 30-byte records: the second field of record 1 the DiskCounter, of the others zero bytes.
inline std::string CategoryRecords(std::initializer_list<std::string_view> names,
                                   int disk_counter = 0) {
  std::string file;
  for (const std::string_view name : names) {
    file += file.empty() ? CategoryRecord(std::string(name), NumberText(disk_counter))
                         : CategoryRecord(std::string(name), {}, '\0');
  }
  return file;
}

}  // namespace dz::testing
