// Helpers for tests of printouts: a recording printer, poppler's tools run on a document, its
// text laid back onto the 66 x 80 grid, and pages of known content.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pc/printer_port.h"
#include "printers/pdf_render.h"
#include "tests/support/shell.h"

namespace dz::testing {

// Keeps every byte it takes; the calls of Send() numbered in `failing` (from 0) are refused
// with out of paper.
class RecordingPort : public PrinterPort {
 public:
  int Send(unsigned char byte) override {
    if (failing.count(calls++) != 0) return 27;
    bytes.push_back(static_cast<char>(byte));
    return 0;
  }
  void Flush() override { ++flushes; }
  std::string Describe() const override { return "recorder"; }

  std::set<int> failing;
  int calls = 0;
  int flushes = 0;
  std::string bytes;
};

inline bool HavePoppler() {
  int status = -1;
  RunShell("command -v pdftotext && command -v pdftoppm && command -v pdfinfo", &status);
  return status == 0;
}

#define DZ_SKIP_WITHOUT_POPPLER() \
  if (!::dz::testing::HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed"

// The page count pdfinfo reports, or -1 when it finds no valid document.
inline int PdfPageCount(const std::string& path) {
  int status = -1;
  const std::string info = RunShell("pdfinfo '" + path + "' 2>/dev/null", &status);
  const size_t label = info.find("Pages:");
  if (status != 0 || label == std::string::npos) return -1;
  const size_t digits = info.find_first_not_of(" \t", label + 6);
  if (digits == std::string::npos || digits == label + 6 ||
      !std::isdigit(static_cast<unsigned char>(info[digits]))) {
    return -1;
  }
  return std::stoi(info.substr(digits));
}

// What qpdf finds wrong in the document's structure (the cross-reference table, the objects,
// the streams and their compression); empty when nothing. A reader such as poppler mends a
// wrong table silently, so its pages say nothing of the table.
inline std::string PdfStructureFaults(const std::string& path) {
  int status = -1;
  const std::string report = RunShell("qpdf --check '" + path + "' 2>&1", &status);
  return status == 0 ? "" : report.empty() ? "qpdf is not installed" : report;
}

// The page geometry of the printouts: a quarter-inch margin, 80 x 66 cells on US Letter.
inline constexpr double kMarginPt = 18;
inline constexpr double kCellWidthPt = 576.0 / kPaperColumns;
inline constexpr double kCellHeightPt = 756.0 / kPaperLines;

using PageLines = std::vector<std::string>;  // 66 lines, trailing blanks removed

inline std::string Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                                  {"&quot;", "\""}, {"&apos;", "'"},
                                                                  {"&#39;", "'"},   {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::strlen(entity), character);
    }
  }
  return text;
}

// One word of pdftotext -bbox: its left, top and bottom edges and its text.
struct WordBox {
  double x_min = 0;
  double y_min = 0;
  double y_max = 0;
  std::string text;
};

// The value of attribute `name` in `line` after `from` as a number; `from` moves past it.
inline bool ReadAttribute(const std::string& line, const char* name, size_t* from, double* value) {
  const std::string opening = std::string(name) + "=\"";
  const size_t at = line.find(opening, *from);
  if (at == std::string::npos) return false;
  const size_t begin = at + opening.size();
  const size_t end = line.find('"', begin);
  if (end == std::string::npos || end == begin ||
      line.find_first_not_of("0123456789.", begin) != end) {
    return false;
  }
  *value = std::stod(line.substr(begin, end - begin));
  *from = end + 1;
  return true;
}

// A line <word xMin="..." yMin="..." xMax="..." yMax="...">text</word>.
inline bool ParseWordBox(const std::string& line, WordBox* box) {
  size_t at = line.find("<word ");
  const size_t close = line.rfind("</word>");
  double x_max = 0;
  if (at == std::string::npos || close == std::string::npos || close < at ||
      !ReadAttribute(line, "xMin", &at, &box->x_min) ||
      !ReadAttribute(line, "yMin", &at, &box->y_min) || !ReadAttribute(line, "xMax", &at, &x_max) ||
      !ReadAttribute(line, "yMax", &at, &box->y_max) || at >= line.size() || line[at] != '>' ||
      close < at + 1) {
    return false;
  }
  box->text = line.substr(at + 1, close - at - 1);
  return true;
}

// The text of every page, each word put back into the cells its position names (pdftotext
// -layout guesses the spacing; the positions are exact).
inline std::vector<PageLines> PdfTextPages(const std::string& path) {
  const std::string html = RunShell("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<std::vector<std::vector<std::string>>> grids;
  size_t line_start = 0;
  while (line_start < html.size()) {
    size_t line_end = html.find('\n', line_start);
    if (line_end == std::string::npos) line_end = html.size();
    const std::string line = html.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    if (line.find("<page ") != std::string::npos) {
      grids.emplace_back(kPaperLines, std::vector<std::string>(kPaperColumns, " "));
      continue;
    }
    WordBox box;
    if (grids.empty() || !ParseWordBox(line, &box)) continue;
    const double x = box.x_min;
    const double y_middle = (box.y_min + box.y_max) / 2;
    int column = static_cast<int>(std::lround((x - kMarginPt) / kCellWidthPt));
    const int row = static_cast<int>(std::floor((y_middle - kMarginPt) / kCellHeightPt));
    const std::string word = Unescape(box.text);
    for (size_t i = 0; i < word.size();) {
      size_t length = 1;
      while (i + length < word.size() && (word[i + length] & 0xC0) == 0x80) ++length;
      if (row >= 0 && row < kPaperLines && column >= 0 && column < kPaperColumns) {
        grids.back()[row][column] = word.substr(i, length);
      }
      i += length;
      ++column;
    }
  }
  std::vector<PageLines> pages;
  for (const auto& grid : grids) {
    PageLines& page = pages.emplace_back();
    for (const auto& cells : grid) {
      std::string text;
      for (const std::string& cell : cells) text += cell;
      text.erase(text.find_last_not_of(' ') + 1);
      page.push_back(text);
    }
  }
  return pages;
}

// A page as the printer channel sends it: every line ended by CR LF (the channel ends an
// 80-character line by itself), filled to 66 lines.
inline std::string PrinterPage(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < kPaperLines; ++i) {
    if (i < lines.size()) out += lines[i];
    out += "\r\n";
  }
  return out;
}

// The lines of a page laid out like a page of the table of contents: heading, a line of 80
// code 196, entries whose names are followed by 55 full stops, the grand totals.
inline std::vector<std::string> TocLikeLines() {
  const std::string stops(55, '.');
  return {
      "Page  3 ",
      std::string(31, ' ') + "Table of Contents",
      "",
      std::string(28, ' ') + "made on a modern PC     ",
      "",
      std::string(80, '\xC4'),
      "Category" + std::string(11, ' ') + std::string(53, ' ') + "Page #",
      "UTILITIES           " + stops + " 1 ",
      "    12  files =  400000  bytes",
      "    These Files could be put on approx. 2  diskettes",
      "GAMES & <TOYS>      " + stops + " 2 ",
      "    7  files =  880  bytes",
      "    These Files could be put on approx. 1  diskettes",
      "    Grand Total             400880  Bytes",
      "                            19  Files",
  };
}

}  // namespace dz::testing
