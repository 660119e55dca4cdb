// Printouts in tests: split into lines at CR LF and put back together, compared with an
// expected printout or a golden file, naming the first differing page and line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/golden.h"

namespace dz::testing {

// The lines of a printout split at CR LF; a last line without its line end is kept.
inline std::vector<std::string> PaperLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    lines.emplace_back(bytes.substr(start, end - start));
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

// Lines back on paper: every one followed by CR LF.
inline std::string PaperBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The byte offset at which line `line` (from 0) of a printout starts.
inline size_t OffsetOfLine(std::string_view bytes, size_t line) {
  size_t offset = 0;
  for (size_t k = 0; k < line && offset != std::string_view::npos; ++k) {
    offset = bytes.find("\r\n", offset);
    if (offset != std::string_view::npos) offset += 2;
  }
  return offset == std::string_view::npos ? bytes.size() : offset;
}

// Compares two printouts: the first differing line with its page and line on the page,
// and whether the actual one consists of whole pages of 66 lines.
inline void ExpectSamePaper(std::string_view actual, std::string_view expected) {
  const std::vector<std::string> got = PaperLines(actual);
  const std::vector<std::string> want = PaperLines(expected);
  EXPECT_EQ(got.size() % 66, 0u) << got.size() << " lines are no whole number of pages";
  EXPECT_EQ(actual.substr(actual.size() - std::min<size_t>(2, actual.size())), "\r\n")
      << "the printout does not end with a line end";
  for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
    const std::string* g = k < got.size() ? &got[k] : nullptr;
    const std::string* w = k < want.size() ? &want[k] : nullptr;
    if (!g || !w || *g != *w) {
      ADD_FAILURE() << "page " << k / 66 + 1 << ", line " << k % 66 + 1 << ":\n  printed  '"
                    << (g ? *g : "<nothing>") << "'\n  expected '" << (w ? *w : "<nothing>") << "'";
      return;
    }
  }
}

// Compares a printout with the golden file tests/NAME (rewritten first when regenerating).
inline void ExpectGoldenPaper(std::string_view actual, const std::string& name) {
  SCOPED_TRACE("golden file tests/" + name);
  ExpectSamePaper(actual, GoldenFile(name, actual));
}

}  // namespace dz::testing
