// Expected printer output of a report, built line by line from the page layouts written
// out literally, and a comparison that names the first differing page and line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dz::testing {

inline std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

inline std::string PadRight(std::string_view text, size_t width) {
  std::string padded(text.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

inline std::string PadLeft(std::string_view text, size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

// One file of the index as the indexing run writes it.
struct IndexedFile {
  IndexedFile(std::string name_in, std::string extension_in, long size_in, int disk_in = 1,
              std::string size_text_in = {})
      : name(std::move(name_in)),
        extension(std::move(extension_in)),
        size(size_in),
        disk(disk_in),
        size_text(std::move(size_text_in)) {}

  std::string name;       // up to 8 characters
  std::string extension;  // up to 3 characters
  long size = 0;
  int disk = 1;           // the DiskId is "DSK100-" and the number with its sign blank
  std::string size_text;  // the size field as listed when it is no number ("<DIR>")

  std::string NameAndExtension() const { return PadRight(name, 8) + " " + PadRight(extension, 3); }
  std::string SizeField() const {
    return size_text.empty() ? PadLeft(std::to_string(size), 10) : PadRight(size_text, 10);
  }
  std::string DiskId() const { return "DSK100- " + std::to_string(disk); }
};

// The IndexLine of a file under a category written in number form (" 5 ", " 123 "):
// category, zone fill to column 15, the 23-character directory entry, zone fill to
// column 43, the DiskId, CR LF.
inline std::string IndexLine(std::string_view category_form, const IndexedFile& file) {
  std::string line = PadRight(category_form, 14);
  line += file.NameAndExtension() + file.SizeField() + " ";
  line += Spaces(5) + file.DiskId() + "\r\n";
  return line;
}

inline const std::string kRule(80, static_cast<char>(196));

class Paper {
 public:
  void Line(std::string_view text) { lines_.emplace_back(text); }
  void Blank(int count) {
    for (int k = 0; k < count; ++k) Line("");
  }

  void CoverPage(std::string_view date) {
    Blank(30);
    Line(Spaces(26) + "Categorized Diskette Index");
    Blank(1);
    Line(Spaces(27) + "Compiled by DIZORUZ V1.0");
    Blank(1);
    Line(Spaces(34) + std::string(date));
    Blank(31);
  }

  // Lines 1 to 9 of a section page; "**** " of the name starts in `name_column`.
  void PageHeader(int page, std::string_view header_name, int name_column) {
    Line("Page  " + std::to_string(page) + " ");
    Line(Spaces(name_column - 1) + "**** " + std::string(header_name) + " ****");
    Blank(1);
    Line(Spaces(18) + "**** Categorized Disk Index ****");
    Blank(1);
    Line(Spaces(17) + "**** Catalogued with DIZORUZ ****");
    Blank(1);
    Line(kRule);
    Line("Name     Ext        Size         Disk #");
  }

  void FileLine(const IndexedFile& file) {
    Line(file.NameAndExtension() + "---" + file.SizeField() + "---- " + file.DiskId());
  }

  void SectionTotals(std::string_view bytes, std::string_view files) {
    Line(" " + std::string(bytes) + "  Total Bytes used in  " + std::string(files) + "  files");
  }

  // A whole section: 51 file lines to a page, a new page header at once after the 51st,
  // the totals on line 64 of the last page. Returns the page after the section.
  int Section(int first_page, std::string_view header_name, int name_column,
              const std::vector<IndexedFile>& files, std::string_view bytes) {
    int page = first_page;
    PageHeader(page, header_name, name_column);
    int on_page = 0;
    for (const IndexedFile& file : files) {
      FileLine(file);
      if (++on_page == 51) {
        Blank(6);
        PageHeader(++page, header_name, name_column);
        on_page = 0;
      }
    }
    Blank(54 - on_page);
    SectionTotals(bytes, std::to_string(files.size()));
    Blank(2);
    return page + 1;
  }

  void TocHeader(int page) {
    Line("Page  " + std::to_string(page) + " ");
    Line(Spaces(31) + "Table of Contents");
    Blank(1);
    Line(Spaces(27) + "Compiled by DIZORUZ V1.0");
    Blank(1);
    Line(kRule);
    Line("Category" + Spaces(11 + 53) + "Page #");
  }

  // `page_form` is the page number as the name line shows it after the full stops.
  void TocEntry(std::string_view name_field, std::string_view page_form, std::string_view files,
                std::string_view bytes, std::string_view diskettes) {
    Line(std::string(name_field) + std::string(55, '.') + std::string(page_form));
    Line("    " + std::string(files) + "  files =  " + std::string(bytes) + "  bytes");
    Line("    These Files could be put on approx. " + std::string(diskettes) + "  diskettes");
  }

  void GrandTotals(std::string_view bytes, std::string_view files) {
    Line("    Grand Total" + Spaces(13) + " " + std::string(bytes) + "  Bytes");
    Line(Spaces(28) + " " + std::string(files) + "  Files");
  }

  // A table of contents that shows `page` on each of its pages: 18 entries to a page,
  // 5 blank lines after them when more follow, the grand totals after the last entry.
  struct Entry {
    std::string name_field, page_form, files, bytes, diskettes;
  };
  void TableOfContents(int page, const std::vector<Entry>& entries, std::string_view bytes,
                       std::string_view files) {
    TocHeader(page);
    int on_page = 0;
    for (const Entry& e : entries) {
      TocEntry(e.name_field, e.page_form, e.files, e.bytes, e.diskettes);
      if (++on_page == 18) {
        Blank(5);
        TocHeader(page);
        on_page = 0;
      }
    }
    GrandTotals(bytes, files);
    Blank(57 - 3 * on_page);
  }

  int LineCount() const { return static_cast<int>(lines_.size()); }
  std::vector<std::string>& Lines() { return lines_; }

  // The bytes on paper: every line followed by CR LF.
  std::string Bytes() const {
    std::string bytes;
    for (const std::string& line : lines_) bytes += line + "\r\n";
    return bytes;
  }

 private:
  std::vector<std::string> lines_;
};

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

}  // namespace dz::testing
