// Made-up collections for the benchmarks: an index of many diskettes in the IndexLine
// layout the program writes, a category file, and the files of one diskette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dz::bench {

// Writes `lines` IndexLines to `path`, the way indexing runs append them: diskette after
// diskette (8 to 112 files each, DiskIds counted from 'DSK100- 1'), every file with a
// made-up 8.3 name (a share of them the well-known names found on many diskettes), a size
// and a whole category from 1 to `categories`. Gives the number of diskettes begun.
int WriteIndexFile(const std::string& path, size_t lines, int categories, uint64_t seed);

// A FILTYPS.DAT of `categories` 30-byte records with made-up names, record 1 holding the
// counter of `diskettes` indexed so far.
void WriteCategoryFile(const std::string& path, int categories, int diskettes);

// `files` files with distinct 8.3 names in `folder` (created when missing), sparse, of
// made-up sizes. Gives the first 12 characters of their DIR lines (name, blank, extension)
// in the order DIR lists them.
std::vector<std::string> PutDisketteFiles(const std::string& folder, int files, uint64_t seed);

}  // namespace dz::bench
