// Passing over lines in bulk gives, line for line, what ReadLine would have read.
#include "runtime/text_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hostfiles/dos_files.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

constexpr size_t kBlock = TextReader::kBlockSize;

std::vector<std::string> LinesOfReadLine(DosFiles& dos, const std::string& name) {
  DosHandle handle;
  EXPECT_FALSE(dos.Open(name, DosOpen::kReadExisting, handle));
  TextReader reader(dos, handle);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  dos.Close(handle);
  return lines;
}

// The lines passed over and the lines read after each stop, in the order met. `choose`
// decides for the n-th line offered whether it is passed over.
template <class Choose>
std::vector<std::string> LinesOfSkipping(DosFiles& dos, const std::string& name, Choose choose) {
  DosHandle handle;
  EXPECT_FALSE(dos.Open(name, DosOpen::kReadExisting, handle));
  TextReader reader(dos, handle);
  std::vector<std::string> lines;
  size_t offered = 0;
  for (;;) {
    const size_t before = lines.size();
    const size_t passed = reader.SkipLines([&](std::string_view line) {
      if (!choose(offered++)) return false;
      lines.emplace_back(line);
      return true;
    });
    EXPECT_EQ(passed, lines.size() - before);
    if (reader.AtEnd()) break;
    lines.push_back(reader.ReadLine());
  }
  dos.Close(handle);
  return lines;
}

// Index-like lines and the ways a block can end inside a line end; with `odd_lines`, also
// the odd cases ReadLine has, so that every block has some.
std::string TrickyText(std::mt19937& random, bool odd_lines) {
  std::string text;
  while (text.size() < 4 * kBlock) {
    const unsigned kind = odd_lines ? random() % 40 : 40;
    const size_t to_block_end = kBlock - text.size() % kBlock;
    if (to_block_end < 200 && to_block_end > 3 && random() % 2 == 0) {
      // A block that ends with the CR, or with the CR LF, of a line; more LFs may follow.
      const size_t ending = 1 + random() % 2;
      text += std::string(to_block_end - ending, 'e') + std::string("\r\n").substr(0, ending);
      text += std::string(random() % 3, '\n');
    } else if (kind == 1) {
      text += std::string(254 + random() % 3, 'L') + "\r\n";  // at the 255 limit
    } else if (kind == 2) {
      text += "lf\ninside\r\n";
    } else if (kind == 3) {
      text += "cr after lf\n\r\n";
    } else if (kind == 4) {
      text += "lone cr\rgoes on\r\n";
    } else if (kind == 5) {
      text += "lfs\r\n\n\n";
    } else if (kind == 6) {
      text += "\r\n";
    } else {
      text += " " + std::to_string(random() % 150) + "   LETTER   TXT   " +
              std::to_string(random()) + "\r\n";
    }
  }
  return text;
}

TEST(TextReader, PassingOverLinesMeetsTheLinesReadLineReads) {
  std::mt19937 random(5);
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"lines of every odd kind over four blocks", TrickyText(random, true)},
      {"usual lines over four blocks", TrickyText(random, false)},
      {"Ctrl-Z in the second block", TrickyText(random, false).insert(kBlock + 1000, "\x1a")},
      {"no line end at the very end", "A\r\nB"},
      {"a CR as the last byte", "A\r\nB\r"},
      {"Ctrl-Z ends the data",
       "A\r\nB\r\n\x1a"
       "C\r\n"},
      {"a first line longer than the block", std::string(kBlock + 10, 'x') + "\r\nshort\r\n"},
      {"nothing", ""},
  };
  const struct {
    const char* what;
    bool (*choose)(size_t);
  } kChoices[] = {
      {"all", [](size_t) { return true; }},
      {"none", [](size_t) { return false; }},
      {"most", [](size_t n) { return n % 7 != 3; }},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    DosFiles dos(dir.Path());
    dir.Write("DISK2.IDX", c.bytes);
    const std::vector<std::string> expected = LinesOfReadLine(dos, "DISK2.IDX");
    if (const size_t stop = c.bytes.find('\x1a'); stop != std::string::npos) {
      dir.Write("CUT.IDX", c.bytes.substr(0, stop));
      EXPECT_TRUE(LinesOfReadLine(dos, "CUT.IDX") == expected)
          << c.what << ": nothing after the 26";
    }
    for (const auto& choice : kChoices) {
      SCOPED_TRACE(std::string(c.what) + ", passing over " + choice.what);
      EXPECT_TRUE(LinesOfSkipping(dos, "DISK2.IDX", choice.choose) == expected);
    }
  }
}

}  // namespace
}  // namespace dz
