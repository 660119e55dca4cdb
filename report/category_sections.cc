#include "report/category_sections.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "catalog/category_file.h"
#include "catalog/index_columns.h"
#include "catalog/index_layout.h"
#include "program/program.h"
#include "report/category_buckets.h"
#include "report/page_layout.h"
#include "runtime/text_reader.h"

namespace dz {
namespace {

constexpr int kIndexFile = 2;
constexpr int kHeaderLines = 9;
constexpr int kLastFileLine = 60;  // a page break follows this line at once
constexpr int kTotalsLine = 64;
constexpr int kTrimLimit = 18;

// The pieces of an IndexLine a file line of the report prints, from the usual layout: the
// name, blank and extension; the size field; the blank before the DiskId and the DiskId.
constexpr size_t kNameColumn = index_layout::kDirEntryColumn + index_layout::kNameOffset;
constexpr size_t kNameLength = index_layout::kSizeOffset - index_layout::kNameOffset;
constexpr size_t kSizeColumn = index_layout::kDirEntryColumn + index_layout::kSizeOffset;
constexpr size_t kSizeLength = index_layout::kSizeLength;
constexpr size_t kDiskIdColumn = index_layout::kDiskIdColumn - 1;
constexpr size_t kDiskIdLength = 12;
// The lines kept for later sections hold the columns printed, and nothing of the category.
static_assert(CategoryBuckets::kFirstKept > index_layout::kCategoryColumns &&
              CategoryBuckets::kFirstKept <= kNameColumn &&
              CategoryBuckets::kLastKept >= kDiskIdColumn + kDiskIdLength - 1);

// The working values of the section being printed.
struct Section {
  Single category = 0;
  CategoryTest test{0};  // of the same category
  std::string header_name;
};

bool BelongsTo(std::string_view line, const Section& section) { return section.test.Matches(line); }

// "**** ", the text, " ****", from column ToWhole(30 - length / 2) of the text alone.
void PrintStarredLine(Program& p, std::string_view text) {
  const Extended column = 30 - static_cast<Extended>(text.size()) / 2;
  p.Step([&] {
    p.printer.ColumnMove(ToWhole(column));
    p.printer.TextLine({"**** ", text, " ****"});
  });
}

void PrintPageHeader(Program& p, Section& section) {
  ReportState& r = p.report;
  p.Step([&] { r.page = Store(r.page + 1); });
  section.header_name = TrimmedHeaderName(section.header_name);
  PrintPageNumberLine(p);
  for (const std::string_view text : {std::string_view(section.header_name),
                                      std::string_view("Categorized Disk Index"), kSectionCredit}) {
    PrintStarredLine(p, text);
    PrintBlankLines(p, 1);
  }
  PrintRuleLine(p);
  p.Step([&] { p.printer.TextLine({"Name     Ext        Size         Disk #"}); });
  p.Step([&] { r.line_count = kHeaderLines; });
}

// Name and extension, "---", the size field, "----", the blank before the DiskId and the
// DiskId; a short line gives short pieces, and nothing is filled in.
void PrintFileLine(Program& p, std::string_view line) {
  constexpr size_t kFullLine = kDiskIdColumn + kDiskIdLength - 1;
  // A line with all the columns (every line the indexing run writes) is put together here by
  // copies of fixed sizes: the same bytes as the pieces the step gives the printer otherwise.
  char text[kNameLength + 3 + kSizeLength + 4 + kDiskIdLength];
  const bool full = line.size() >= kFullLine;
  if (full) {
    char* at = text;
    const auto put = [&](const char* from, size_t size) {
      std::memcpy(at, from, size);
      at += size;
    };
    put(line.data() + kNameColumn - 1, kNameLength);
    put("---", 3);
    put(line.data() + kSizeColumn - 1, kSizeLength);
    put("----", 4);
    put(line.data() + kDiskIdColumn - 1, kDiskIdLength);
  }
  p.Step([&] {
    if (full) {
      p.printer.TextLine({std::string_view(text, sizeof text)});
    } else {
      p.printer.TextLine({IndexColumns(line, kNameColumn, kNameLength), "---",
                          IndexColumns(line, kSizeColumn, kSizeLength), "----",
                          IndexColumns(line, kDiskIdColumn, kDiskIdLength)});
    }
  });
}

// A line of the section being printed.
void HandleSectionLine(Program& p, Section& section, std::string_view line) {
  ReportState& r = p.report;
  if (r.line_count == 0) {
    section.header_name = p.Step([&] { return p.files.FieldText(kCategoryFile, kNameView); });
    PrintPageHeader(p, section);
    p.Step([&] { r.AppendToc(section.category, r.page); });
  }
  PrintFileLine(p, line);
  p.Step([&] {
    r.section_bytes =
        Store(r.section_bytes + SizeFieldValue(IndexColumns(line, kSizeColumn, kSizeLength)));
    r.section_files = Store(r.section_files + 1);
    r.line_count = Store(r.line_count + 1);
  });
  if (r.line_count == kLastFileLine) {
    PrintBlankLines(p, kPageLines - kLastFileLine);
    PrintPageHeader(p, section);
  }
}

// Blank lines up to line 63, the totals on line 64, two blank lines; then the section's
// sums go to the grand totals and to the category's slot.
void CloseSection(Program& p, const Section& section) {
  ReportState& r = p.report;
  PrintBlankLines(p, kTotalsLine - 1 - r.line_count);
  p.Step([&] {
    p.printer.Number(r.section_bytes);
    p.printer.Text(" Total Bytes used in ");
    p.printer.Number(r.section_files);
    p.printer.Text(" files");
    p.printer.LineEnd();
  });
  PrintBlankLines(p, kPageLines - kTotalsLine);
  p.Step([&] {
    CategoryTotals& slot = r.Totals(section.category);
    r.grand_bytes = Store(r.grand_bytes + r.section_bytes);
    r.grand_files = Store(r.grand_files + r.section_files);
    slot = CategoryTotals{r.section_files, r.section_bytes};
    r.section_bytes = 0;
    r.section_files = 0;
  });
}

// The next line of the index into `line`; false at the end of the file. The lines of
// other categories before it are passed over in bulk, each handed to `other` and still a
// poll point; the line given may be of another category too.
template <class Other>
bool ReadIndexLine(Program& p, const Section& section, std::string& line, Other&& other) {
  const size_t passed = p.Step([&] {
    return p.files.InputReader(kIndexFile).SkipLines([&](std::string_view text) {
      if (BelongsTo(text, section)) return false;
      other(text);
      return true;
    });
  });
  p.console.PollPoints(passed);
  return p.Step([&] { return p.files.ReadLineInto(kIndexFile, line); });
}

// More categories than this are each printed by a pass of their own.
constexpr size_t kMostBuckets = 1u << 16;

// A pass over the whole index for one category, as the plain rules have it: disk2.idx read
// again from its first line, every line tested. With `buckets`, the lines of the categories
// after this one are kept for them on the way.
void PrintByPass(Program& p, Section& section, std::string& line, CategoryBuckets* buckets) {
  p.Step([&] { p.files.Close(kIndexFile); });
  p.Step([&] { p.report.line_count = 0; });
  p.Step([&] { p.files.Open("i", kIndexFile, "disk2.idx"); });
  const auto keep = [&](std::string_view other) {
    if (buckets == nullptr || !buckets->Usable()) return;
    // A line in the usual form has its category as a whole number at once, the value
    // IndexLineCategory gives, compared and used as one: no extended value is loaded or
    // converted to an index (which changes the processor's rounding mode twice) for it.
    if (const int quick = QuickIndexLineCategory(other); quick >= 0) {
      if (static_cast<Single>(quick) > section.category &&
          static_cast<size_t>(quick) <= buckets->Last()) {
        buckets->Keep(static_cast<size_t>(quick), other);
      }
      return;
    }
    const Extended category = IndexLineCategory(other);
    if (category > section.category && category <= static_cast<Extended>(buckets->Last())) {
      buckets->Keep(static_cast<size_t>(category), other);
    }
  };
  while (ReadIndexLine(p, section, line, keep)) {
    if (BelongsTo(line, section)) {
      HandleSectionLine(p, section, line);
    } else {
      keep(line);
    }
  }
}

// The section from the lines kept for it: the same lines in the same order as a pass gives,
// each still a poll point.
void PrintFromBucket(Program& p, Section& section, CategoryBuckets& buckets) {
  const size_t category = static_cast<size_t>(section.category);
  p.Step([&] { p.report.line_count = 0; });
  std::string_view block;
  for (size_t k = 0; k < buckets.BlockCount(category); ++k) {
    p.Step([&] {
      if (DosError error = buckets.ReadBlock(category, k, block)) {
        RaiseError(error.number, error.detail);
      }
    });
    CategoryBuckets::ForEachLine(
        block, [&](std::string_view line) { HandleSectionLine(p, section, line); });
  }
}

}  // namespace

std::string TrimmedHeaderName(std::string name) {
  for (size_t i = 1; i <= kTrimLimit && i < name.size(); ++i) {
    if (name[i - 1] == ' ' && name[i] == ' ') {
      name.resize(i);
      break;
    }
  }
  return name;
}

void PrintCategorySections(Program& p, const SectionReading& reading) {
  FileTable& files = p.files;
  ReportState& r = p.report;
  OpenCategoryFileForReport(p);
  CountCategories(p);  // unrounded, so a partial record at the end is never visited
  Section section;
  std::string line;
  // The plain rules read the whole index once for every category. The first pass keeps the
  // lines of the categories after the first for them (on a scratch file, so memory stays
  // bounded), and each of those is printed from its lines alone. This must agree with the
  // plain rules: the same lines in the same order, the same steps and printer bytes, and a
  // poll point for every line (report_sections_test compares the two on generated indexes).
  // Where the scratch file cannot be had or written, the categories left take their passes.
  std::unique_ptr<CategoryBuckets> buckets;
  for (Single c = 1; c <= p.category_count; c = Store(c + 1)) {
    section.category = c;
    section.test = CategoryTest(c);
    p.Step([&] { files.ReadRecord(kCategoryFile, c); });
    if (buckets && buckets->Usable()) {
      PrintFromBucket(p, section, *buckets);
    } else {
      if (reading.one_pass && c == 1 && p.category_count >= 2 && p.category_count <= kMostBuckets) {
        buckets = std::make_unique<CategoryBuckets>(p.runtime.devices.files,
                                                    static_cast<size_t>(FloorOf(p.category_count)),
                                                    reading.bucket_memory);
      }
      PrintByPass(p, section, line, c == 1 ? buckets.get() : nullptr);
      if (c == 1 && buckets) buckets->FinishKeeping();
    }
    if (r.section_files >= 1) {
      CloseSection(p, section);
    }
  }
}

}  // namespace dz
