// Damaged and unusual files, a crowded drive A: and file names of every kind, through the
// real binary: each gets the behaviour it is given or the apology, and no stored byte that
// the program does not own is changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/drives/fat_image_fixture.h"
#include "tests/robustness/robust_fixture.h"
#include "tests/support/scenario.h"

namespace dz::testing {
namespace {

// Indexes one diskette answering `answer` for each file, then prints the report and quits.
std::string IndexAndReport(const std::string& answer, int files) {
  std::string script =
      "key Enter\nwait \"Press Function Key\"\nkey F1\ntype \"n\"\n"
      "wait \"When Ready\"\ntype \" \"\n";
  for (int i = 0; i < files; ++i) {
    script += "type \"" + answer + "\"\n";
  }
  return script +
         "wait \"DO ANOTHER\"\ntype \"n\\r\"\nwait \"Press Function Key\"\n"
         "key F2\nwait \"printer ready\"\nkey Enter\nwait \"Press Function Key\"\n"
         "key F10\n";
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

size_t PrintedLines(const std::string& paper) {
  return static_cast<size_t>(std::count(paper.begin(), paper.end(), '\n'));
}

struct CategoryFileCase {
  const char* what;
  std::string bytes;
  const char* answer;  // for the only file
  int status;
  bool apology;
  size_t length_after;
};

TEST(BadInputTest, DamagedCategoryFile) {
  std::string many;
  for (int k = 1; k <= 151; ++k) {
    many += CategoryRecord("KIND " + std::to_string(k));
  }
  const std::string odd = CategoryRecord("LETTERS", " 3") + CategoryRecord("GAMES") + "\x7f";
  const CategoryFileCase cases[] = {
      // Random names and a random counter; the counter field of record 1 is the program's.
      {"random bytes", RandomBytes(90, 7), "1\\r", 0, false, 90},
      // Record 151 does not fit the table of 150: the apology before anything is written.
      {"151 records", many, "1\\r", 1, true, many.size()},
      // 61 bytes count as 2.03 records; a new category is record 3, over the stray byte.
      {"a length that is no multiple of 30", odd, "3\\rNEW\\r", 0, false, 90},
  };
  for (const CategoryFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.PutOnDiskette("A.TXT", 10);
    s.WriteWorkFile("FILTYPS.DAT", c.bytes);
    const ScenarioResult result = s.Run(IndexAndReport(c.answer, 1));
    EXPECT_EQ(result.status, c.status) << result.screen;
    EXPECT_EQ(result.screen.find(kApology) != std::string::npos, c.apology) << result.screen;
    const std::string after = s.ReadWorkFile("FILTYPS.DAT");
    EXPECT_EQ(after.size(), c.length_after);
    // Every whole record keeps its name; only record 1's counter field may change.
    for (size_t offset = 0; offset + 30 <= c.bytes.size(); offset += 30) {
      const size_t kept = offset == 0 ? 20 : 30;
      EXPECT_EQ(after.substr(offset, kept), c.bytes.substr(offset, kept))
          << "record " << offset / 30 + 1;
    }
    std::vector<std::string> lines;
    EXPECT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), lines));
    EXPECT_EQ(lines.size(), c.apology ? 0u : 1u);
  }
}

// Index files with NUL bytes, a byte 26, no final line end and a line of 10,000
// characters: the report prints whole pages from what it can read, and an indexing run
// appends whole lines behind what DISK1.IDX held, which it keeps byte for byte.
TEST(BadInputTest, DamagedIndexFiles) {
  const std::string line = " 1            LETTER   TXT      1234      DSK100- 1\r\n";
  const struct {
    const char* what;
    std::string index;
  } cases[] = {
      {"NUL bytes", line + std::string(30, '\0') + "\r\n" + line},
      {"a byte 26", line + "\x1a" + line},
      {"no final line end", line + " 1            NOEND    TXT        12      DSK100- 1"},
      {"a line of 10,000 characters", line + " 1" + std::string(10000, 'x') + "\r\n" + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.PutOnDiskette("A.TXT", 10);
    s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("LETTERS", " 1"));
    s.WriteWorkFile("DISK1.IDX", c.index);
    s.WriteWorkFile("disk2.idx", c.index);
    // The report over the damaged disk2.idx first, then an indexing run over DISK1.IDX.
    const ScenarioResult report = s.Run(
        "key Enter\nwait \"Press Function Key\"\nkey F2\nwait \"printer ready\"\nkey Enter\n"
        "wait \"Press Function Key\"\nkey F10\n");
    EXPECT_EQ(report.status, 0) << report.screen;
    const std::string paper = s.Printout();
    EXPECT_EQ(PrintedLines(paper) % 66, 0u);
    EXPECT_NE(paper.find("LETTER   TXT"), std::string::npos);
    const ScenarioResult index = s.Run(IndexAndReport("1\\r", 1));
    EXPECT_EQ(index.status, 0) << index.screen;
    const std::string after = s.ReadWorkFile("DISK1.IDX");
    ASSERT_EQ(after.compare(0, c.index.size(), c.index), 0);
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
  }
}

// A drive folder of 10,000 files with long names: all of them listed under distinct
// short names; a few are answered and the run is left with F10.
TEST(BadInputTest, DriveOfTenThousandFiles) {
  Scenario s;
  for (int i = 0; i < 10000; ++i) {
    s.PutOnDiskette("a long file name number " + std::to_string(10000 + i) + ".text", 0);
  }
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("LETTERS"));
  const ScenarioResult result = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\ntype \"n\"\nwait \"When Ready\"\n"
      "type \" \"\ntype \"1\\r1\\r1\\r\"\nwait \"ALONGF~4\"\nkey F10\ntype \"1\\r\"\n");
  EXPECT_EQ(result.status, 0) << result.screen;
  std::vector<std::string> listing;
  ASSERT_TRUE(WholeLines(s.ReadWorkFile("TEMP.FIL"), listing));
  std::set<std::string> names;
  for (const std::string& entry : listing) {
    if (entry.find('-') != std::string::npos) {
      names.insert(entry.substr(0, 12));
    }
  }
  EXPECT_EQ(names.size(), 10000u);
  std::vector<std::string> lines;
  ASSERT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), lines));
  // F10 acts at the first poll point after the entry it came in: before that file's line.
  EXPECT_EQ(lines.size(), 3u);
}

// Names with control bytes, quotes, commas, dashes and bytes that are not UTF-8: each
// file is asked for once and gets one whole index line with its size in place.
TEST(BadInputTest, FileNamesOfEveryKind) {
  const std::vector<std::string> names = {
      "bell\x07name.txt", "new\nline.txt", "car\rriage", "tab\tbed", "esc\x1b[2J.txt",
      "say \"hi\".doc",   "a,b,c.csv",     "-dash-.txt", "x-y-z",    "caf\xe9.txt",
      "\xff\xfe.bin",     "ok.txt",
  };
  Scenario s;
  for (size_t i = 0; i < names.size(); ++i) {
    s.PutOnDiskette(names[i], 100 + i);
  }
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("LETTERS"));
  const ScenarioResult result = s.Run(IndexAndReport("1\\r", static_cast<int>(names.size())));
  EXPECT_EQ(result.status, 0) << result.screen;
  std::vector<std::string> lines;
  ASSERT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), lines));
  ASSERT_EQ(lines.size(), names.size());
  std::set<std::string> sizes;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.substr(0, 14), " 1            ") << line;
    EXPECT_EQ(line.substr(42), "DSK100- 1") << line;
    sizes.insert(line.substr(26, 10));
    for (const char c : line) {
      EXPECT_TRUE(c >= 32 && c < 127) << "a byte " << static_cast<int>(c) << " in " << line;
    }
  }
  EXPECT_EQ(sizes.size(), names.size());
  EXPECT_EQ(PrintedLines(s.Printout()) % 66, 0u);
}

// A diskette image holds whatever bytes its directory was given: a byte 26, a quote, CR,
// LF, a comma, form feed and ESC in names, and a label with a dash. Every file is listed
// and indexed with the bytes DOS does not allow in a name shown as '_', and the volume line
// is no file.
TEST(BadInputTest, HostileNamesOnAnImageAreListedWhole) {
  struct Named {
    const char* stored;  // the 8 + 3 bytes of the entry
    const char* listed;  // columns 15-26 of its index line
  };
  const Named files[] = {
      {"NOTE\x1aX  TXT", "NOTE_X   TXT"},    {"\"QUOTE  TXT", "_QUOTE   TXT"},
      {"CR\rLF\n  TXT", "CR_LF_   TXT"},     {"A,B     TXT", "A_B      TXT"},
      {"FF\x0c\x1b[2J TXT", "FF___2J  TXT"}, {"LAST    TXT", "LAST     TXT"},
  };
  TestImage image(k360K);
  image.SetEntry(0, "MY-DISK    ", 0x08);
  for (uint32_t i = 0; i < std::size(files); ++i) {
    image.SetEntry(i + 1, files[i].stored, 0x20, 10, 0, (9 << 9) | (1 << 5) | 1);
  }
  Scenario s;
  WriteBytes(s.root / "hostile.img", image.bytes);
  s.drive_on_diskette_folder = false;
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("LETTERS"));
  const ScenarioResult result = s.Run(IndexAndReport("1\\r", static_cast<int>(std::size(files))),
                                      "--drive-a '" + (s.root / "hostile.img").string() + "'");
  EXPECT_EQ(result.status, 0) << result.screen;
  std::vector<std::string> lines;
  ASSERT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), lines));
  ASSERT_EQ(lines.size(), std::size(files)) << s.ReadWorkFile("DISK1.IDX");
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(14, 12), files[i].listed) << lines[i];
    EXPECT_EQ(lines[i].substr(42), "DSK100- 1") << lines[i];
  }
  const std::string listing = s.ReadWorkFile("TEMP.FIL");
  EXPECT_NE(listing.find(" Volume in drive A is MY-DISK\r\n"), std::string::npos) << listing;
  for (const char c : listing) {
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n')
        << "a byte " << static_cast<int>(c) << " in the listing";
  }
}

}  // namespace
}  // namespace dz::testing
