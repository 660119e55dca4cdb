// The line reader that reuses its caller's storage gives the lines `ReadLine` gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_error.h"
#include "hostfiles/dos_files.h"
#include "runtime/files.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

TEST(ReadLineInto, GivesTheLinesOfReadLine) {
  // No expected lines are given: ReadLine's own result is the measure, so a case fails only where
  // the two readers differ.
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"CR LF lines", "A\r\nB\r\n"},
      {"LFs after a CR", "A\r\n\n\nB"},
      {"an LF inside a line", "A\nB\r\n"},
      {"a CR after an LF of the line", "A\n\rB\r\n"},
      {"a line longer than 255", std::string(300, 'x') + "\r\nshort\r\n"},
      {"Ctrl-Z ends the data",
       "A\r\nB\x1a"
       "C\r\n"},
      {"empty lines", "\r\n\r\n"},
      {"no line", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    DosFiles dos(dir.Path());
    FileTable files(dos);
    dir.Write("LINES.TXT", c.bytes);
    // The same file is open under two numbers, so each reader keeps its own position.
    files.Open("I", 1, "LINES.TXT");
    files.Open("I", 2, "LINES.TXT");
    std::vector<std::string> expected;
    while (!files.AtEnd(1)) expected.push_back(files.ReadLine(1));
    std::vector<std::string> got;
    // The old text shows that a line replaces what the string held and isn't added to it.
    std::string line = "left over from before";
    while (files.ReadLineInto(2, line)) got.push_back(line);
    EXPECT_EQ(got, expected);
    // For the case without lines this is still the text from before the loop.
    const std::string last = line;
    EXPECT_FALSE(files.ReadLineInto(2, line));
    EXPECT_EQ(line, last) << "the end of the data leaves the line as it was";
  }
}

TEST(ReadLineInto, NeedsAnInputFile) {
  TempDir dir;
  DosFiles dos(dir.Path());
  FileTable files(dos);
  std::string line;
  // Number 2 was never opened here, and number 3 is opened with "A" rather than "I"; both raise
  // 54.
  EXPECT_EQ(ErrorOf([&] { files.ReadLineInto(2, line); }), 54);
  files.Open("A", 3, "DISK1.IDX");
  EXPECT_EQ(ErrorOf([&] { files.ReadLineInto(3, line); }), 54);
}

}  // namespace
}  // namespace dz
