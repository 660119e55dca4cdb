// The report's one pass over the index against the plain rules, a pass for every category:
// the same printer bytes and totals on generated indexes of every line form the reader
// meets, with the lines kept in memory, on the scratch file, and when the scratch file
// fails in the middle.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>

#include "report/category_sections.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/report/report_fixture.h"

namespace dz::testing {
namespace {

// An index of `lines` lines over `categories` categories, with the odd forms among them:
// three-digit and fractional categories, lines without a category, short lines, lines longer
// than the reader's 255 characters, and LF and CR alone inside lines.
std::string GeneratedIndex(int lines, int categories, unsigned seed) {
  std::mt19937 random(seed);
  std::string index;
  for (int i = 0; i < lines; ++i) {
    const int category = static_cast<int>(random() % static_cast<unsigned>(categories + 2));
    const std::string name = "F" + std::to_string(random() % 100000);
    const std::string size = std::to_string(random() % 400000);
    switch (random() % 12) {
      case 0:
        index += " 1" + std::to_string(category) + "    short\r\n";  // three digits
        break;
      case 1:
        index += std::to_string(category) + ".5" + std::string(10, ' ') + "x\r\n";
        break;
      case 2:
        index += "\r\n";
        break;
      case 3:
        index += IndexLine(category, name, "TXT", size, i).substr(0, 40) + "\r\n";
        break;
      case 4:
        index += IndexLine(category, name, "DAT", size, i) + std::string(300, 'L') + "\r\n";
        break;
      case 5:
        index += " " + std::to_string(category) + " \nsplit\rCR\r\n";
        break;
      default:
        index += IndexLine(category, name, "BAS", size, i);
        break;
    }
  }
  return index;
}

struct Printed {
  std::string bytes;
  Extended grand_files = 0;
  Extended grand_bytes = 0;
};

Printed PrintSections(const std::string& categories, const std::string& index,
                      const SectionReading& reading, bool scratch_fails = false) {
  ReportRig rig(nullptr, RigFiles::kInMemory);
  rig.memory.Put("FILTYPS.DAT", categories);
  rig.memory.Put("DISK2.IDX", index);
  if (scratch_fails) rig.memory.InjectFault(DosOp::kWrite, ENOSPC, 1000);
  EXPECT_TRUE(rig.RunFlow([&](Program& p) { PrintCategorySections(p, reading); }).returned);
  return {rig.printer.printed, rig.program.report.grand_files, rig.program.report.grand_bytes};
}

TEST(ReportSections, OnePassPrintsWhatAPassPerCategoryPrints) {
  struct Case {
    const char* name;
    int lines;
    int categories;
  };
  const Case kCases[] = {
      {"one category", 200, 1}, {"a few", 3000, 4}, {"many small", 4000, 40}, {"empty", 0, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string categories;
    for (int k = 1; k <= c.categories; ++k)
      categories += CategoryRecord("CAT " + std::to_string(k));
    categories += "PARTIAL";  // a partial record is never visited
    const std::string index = GeneratedIndex(c.lines, c.categories, 21u + c.lines);
    const Printed plain = PrintSections(categories, index, {false});
    for (const auto& [reading, fails] :
         {std::pair{SectionReading{true}, false}, std::pair{SectionReading{true, 600}, false},
          std::pair{SectionReading{true, 600}, true}}) {
      SCOPED_TRACE(std::to_string(reading.bucket_memory) + (fails ? ", scratch fails" : ""));
      const Printed one_pass = PrintSections(categories, index, reading, fails);
      EXPECT_TRUE(one_pass.bytes == plain.bytes);
      EXPECT_EQ(one_pass.grand_files, plain.grand_files);
      EXPECT_EQ(one_pass.grand_bytes, plain.grand_bytes);
    }
  }
}

}  // namespace
}  // namespace dz::testing
