#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "catalog/index_layout.h"
#include "drives/directory_drive.h"
#include "hostfiles/dos_files.h"
#include "runtime/commands.h"
#include "runtime/index_sort.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/memory_drive.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

// What a sort command left in a folder of its own.
struct SortResult {
  bool made = false;        // DISK2.IDX exists
  std::string output;       // DISK2.IDX
  std::string input_after;  // DISK1.IDX
};

// Runs `command` with `input` as DISK1.IDX.
SortResult SortByCommand(const std::string& input, const std::string& command) {
  TempDir dir;
  DosFiles dos(dir.Path());
  DirectoryDrive drive(dir.Path());
  CommandRunner runner(dos, drive, [](std::string_view text) { ADD_FAILURE() << text; });
  dir.Write("DISK1.IDX", input);
  runner.Run(command);
  return {dir.Exists("DISK2.IDX"), dir.Read("DISK2.IDX"), dir.Read("DISK1.IDX")};
}

// Sorts `input` as DISK1.IDX from column 13 into DISK2.IDX with at most `limit` bytes in
// memory at once: in runs on scratch files of the folder. The last merge is made both ways,
// in one and in key ranges by several threads (into a new output), and the two must agree.
SortResult SortInRuns(const std::string& input, size_t limit) {
  TempDir dir;
  DosFiles dos(dir.Path());
  dir.Write("DISK1.IDX", input);
  std::string outputs[2];
  for (bool in_ranges : {false, true}) {
    DosHandle in, out;
    EXPECT_FALSE(dos.Open("DISK1.IDX", DosOpen::kReadExisting, in));
    EXPECT_FALSE(dos.Open("DISK2.IDX", DosOpen::kWriteTruncate, out));
    EXPECT_FALSE(SortLines(dos, in, out, 13, limit, in_ranges));
    EXPECT_FALSE(dos.Close(in));
    EXPECT_FALSE(dos.Close(out));
    outputs[in_ranges] = dir.Read("DISK2.IDX");
  }
  EXPECT_TRUE(outputs[0] == outputs[1]) << "the merge in key ranges differs";
  return {dir.Exists("DISK2.IDX"), outputs[1], dir.Read("DISK1.IDX")};
}

// Sorts `input` as DISK1.IDX into disk2.idx, once by the command in memory and once in runs
// on disk.
std::vector<std::string> SortBothWays(const std::string& input) {
  std::vector<std::string> outputs;
  for (const SortResult& sorted :
       {SortByCommand(input, "sort /+13 <disk1.idx >disk2.idx"), SortInRuns(input, 40)}) {
    EXPECT_TRUE(sorted.made);
    outputs.push_back(sorted.output);
  }
  return outputs;
}

TEST(Sort, OrdersByTheBytesFromColumn13) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::string a1 = IndexLineText(5, "ALPHA    TXT      1234 ", "DSK100- 1");
  const std::string a10 = IndexLineText(2, "ALPHA    TXT      1234 ", "DSK100- 10");
  const std::string a2 = IndexLineText(1, "ALPHA    TXT      1234 ", "DSK100- 2");
  const std::string b = IndexLineText(1, "BETA     DOC        12 ", "DSK100- 1");
  const Case cases[] = {
      {"empty input", "", ""},
      {"disk ids as text", a2 + b + a10 + a1, a1 + a10 + a2 + b},
      {"equal keys keep their order", "123456789012same\r\nabcdefghijklsame\r\n",
       "123456789012same\r\nabcdefghijklsame\r\n"},
      {"missing final CR LF", "xxxxxxxxxxxxB\r\nxxxxxxxxxxxxA",
       "xxxxxxxxxxxxA\r\nxxxxxxxxxxxxB\r\n"},
      {"byte 26 ends the data", std::string("xxxxxxxxxxxxB\r\n\x1axxxxxxxxxxxxA\r\n", 31),
       "xxxxxxxxxxxxB\r\n"},
      {"LF alone ends a line too", "xxxxxxxxxxxxB\nxxxxxxxxxxxxA\n",
       "xxxxxxxxxxxxA\r\nxxxxxxxxxxxxB\r\n"},
      {"short lines have empty keys", "xxxxxxxxxxxxA\r\nshort\r\n\r\nalso short\r\n",
       "short\r\n\r\nalso short\r\nxxxxxxxxxxxxA\r\n"},
      {"a beginning comes before the longer line", "xxxxxxxxxxxxAB\r\nxxxxxxxxxxxxA\r\n",
       "xxxxxxxxxxxxA\r\nxxxxxxxxxxxxAB\r\n"},
      {"bytes compare unsigned", "xxxxxxxxxxxx\x82\r\nxxxxxxxxxxxxz\r\nxxxxxxxxxxxx-\r\n",
       "xxxxxxxxxxxx-\r\nxxxxxxxxxxxxz\r\nxxxxxxxxxxxx\x82\r\n"},
      {"a key past eight bytes", "xxxxxxxxxxxx12345678B\r\nxxxxxxxxxxxx12345678A\r\n",
       "xxxxxxxxxxxx12345678A\r\nxxxxxxxxxxxx12345678B\r\n"},
      {"a lone CR ends a line", "xxxxxxxxxxxxB\rA\r\nxxxxxxxxxxxxB\r\n",
       "A\r\nxxxxxxxxxxxxB\r\nxxxxxxxxxxxxB\r\n"},
      {"CR alone ends every line", "xxxxxxxxxxxxB\rxxxxxxxxxxxxC\rxxxxxxxxxxxxA\r",
       "xxxxxxxxxxxxA\r\nxxxxxxxxxxxxB\r\nxxxxxxxxxxxxC\r\n"},
      {"CR CR LF is a line and an empty line", "xxxxxxxxxxxxB\r\r\nxxxxxxxxxxxxA\n",
       "\r\nxxxxxxxxxxxxA\r\nxxxxxxxxxxxxB\r\n"},
      {"a CR before a byte 26", std::string("xxxxxxxxxxxxB\rxxxxxxxxxxxxA\r\x1a\nZ", 31),
       "xxxxxxxxxxxxA\r\nxxxxxxxxxxxxB\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& output : SortBothWays(c.input)) EXPECT_EQ(output, c.expected);
  }
}

TEST(Sort, RunsOnDiskGiveTheSameOrderAsOneSortInMemory) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    std::string name(8, ' ');
    for (int k = 0; k < 3; ++k) name[k] = static_cast<char>('A' + random() % 4);
    std::string line = IndexLineText(static_cast<Extended>(random() % 150),
                                     name + " TXT" + std::to_string(random() % 3),
                                     "DSK100- " + std::to_string(i % 17));
    lines.push_back(line);
    input += line;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(12, a.size() - 14) < b.substr(12, b.size() - 14);
  });
  std::string expected;
  for (const std::string& line : lines) expected += line;
  for (const SortResult& sorted :
       {SortByCommand(input, "SORT /+13 < DISK1.IDX > DISK2.IDX"), SortInRuns(input, 1 << 16),
        SortInRuns(input, 1 << 14), SortInRuns(input, 1000), SortInRuns(input, 60)}) {
    EXPECT_TRUE(sorted.output == expected);
    EXPECT_EQ(sorted.input_after, input);
  }
}

}  // namespace
}  // namespace dz

namespace dz {
namespace {

// A sort that cannot finish (a full disk) leaves the sorted index of the last run whole and
// no scratch file behind; one that finishes replaces it, keeping the name's case.
TEST(Sort, ReplacesTheSortedIndexOnlyWhenDone) {
  MemoryDosFiles dos;
  testing::MemoryDrive drive;
  std::string shown;
  CommandRunner runner(dos, drive, [&](std::string_view text) { shown += text; });
  const std::string old_sorted = IndexLineText(1, "OLD      TXT        10", "DSK100- 1");
  const std::string line_b = IndexLineText(1, "B        TXT        20", "DSK100- 2");
  const std::string line_a = IndexLineText(1, "A        TXT        30", "DSK100- 2");
  dos.Put("disk2.idx", old_sorted);
  dos.Put("DISK1.IDX", line_b + line_a);

  dos.InjectFault(DosOp::kWrite, ENOSPC);
  int raised = 0;
  try {
    runner.Run("sort /+13 <disk1.idx >disk2.idx");
  } catch (const RunError& error) {
    raised = error.number;
  }
  EXPECT_EQ(raised, 61) << "a full disk is raised after the sort";
  EXPECT_EQ(shown, "");
  EXPECT_EQ(dos.Contents("disk2.idx"), old_sorted);
  const std::vector<std::string> only_the_two = {"DISK1.IDX", "disk2.idx"};
  EXPECT_EQ(dos.Names(), only_the_two);  // no scratch output left
  EXPECT_EQ(dos.OpenCount(), 0u);

  runner.Run("sort /+13 <disk1.idx >disk2.idx");
  EXPECT_EQ(dos.Contents("disk2.idx"), line_a + line_b);
  EXPECT_EQ(dos.Names(), only_the_two);
}

// The file the sorted lines are written to first is always made new: a link planted under
// its name (pointing at a file or at nothing) is removed, never written through, and a
// stale one left by a kill, read-only or not, gives way.
TEST(Sort, TheScratchOutputNeverFollowsALinkPlantedUnderItsName) {
  TempDir dir;
  DosFiles dos(dir.Path());
  DirectoryDrive drive(dir.Path());
  std::string shown;
  CommandRunner runner(dos, drive, [&](std::string_view text) { shown += text; });
  const std::string line = IndexLineText(1, "A        TXT        30", "DSK100- 1");
  dir.Write("DISK1.IDX", line);
  dir.Write("victim", "keep me");
  dir.Write("disk2.idx", "old");
  struct Planted {
    const char* what;
    std::function<void()> plant;
  };
  const Planted cases[] = {
      {"a link to a file",
       [&] {
         ASSERT_EQ(symlink(dir.PathOf("victim").c_str(), dir.PathOf("DISK2.$$$").c_str()), 0);
       }},
      {"a link to nothing",
       [&] { ASSERT_EQ(symlink(dir.PathOf("made").c_str(), dir.PathOf("disk2.$$$").c_str()), 0); }},
      {"a stale read-only file",
       [&] {
         dir.Write("DISK2.$$$", "stale");
         chmod(dir.PathOf("DISK2.$$$").c_str(), 0444);
       }},
  };
  for (const Planted& planted : cases) {
    SCOPED_TRACE(planted.what);
    planted.plant();
    runner.Run("sort /+13 <disk1.idx >disk2.idx");
    EXPECT_EQ(shown, "");
    EXPECT_EQ(dir.Read("disk2.idx"), line);
    EXPECT_EQ(dir.Read("victim"), "keep me");
    EXPECT_FALSE(dir.Exists("made"));
    EXPECT_FALSE(dir.Exists("DISK2.$$$"));
    EXPECT_FALSE(dir.Exists("disk2.$$$"));
    struct stat st {};
    ASSERT_EQ(lstat(dir.PathOf("disk2.idx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
}

}  // namespace
}  // namespace dz

namespace dz {
namespace {

// The sort's contract restated plainly: lines split at CR LF, LF and CR alone, the data cut at
// the first byte 26, a stable sort by the bytes from column 13.
std::string ReferenceSort(std::string input) {
  input = input.substr(0, input.find('\x1a'));
  std::vector<std::string> lines;
  for (size_t start = 0; start < input.size();) {
    const size_t end = std::min(input.find_first_of("\r\n", start), input.size());
    lines.push_back(input.substr(start, end - start));
    start = end + (input.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  std::stable_sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
    return a.substr(std::min<size_t>(12, a.size())) < b.substr(std::min<size_t>(12, b.size()));
  });
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Lines far longer than the memory the sort may use are merged from the input and from the
// runs without being held, in the order of a plain stable sort: long keys equal in their
// first bytes, equal long lines, CR LF, LF and CR line ends at block edges, a byte 26 and a
// last line without LF.
TEST(Sort, LinesLongerThanItsMemoryKeepTheOrder) {
  std::mt19937 random(21);
  auto text = [&](size_t length) {
    std::string s(length, 'A');
    for (char& c : s) c = "AB\0Z"[random() % 4];
    return s;
  };
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const std::string shared(5000, 'K');
  std::string input;
  for (int i = 0; i < 400; ++i) {
    switch (random() % 6) {
      case 0:
        input += "xxxxxxxxxxxx" + shared + text(random() % 3) + "\r\n";
        break;
      case 1:
        input += text(random() % 20000) + ends[random() % 3];
        break;
      case 2:
        input += "xxxxxxxxxxxx" + shared + "\r\n";  // equal long lines
        break;
      default:
        input += "xxxxxxxxxxxx" + text(random() % 40) + "\r\n";
        break;
    }
  }
  input += "xxxxxxxxxxxx" + shared + "\r";  // no LF at the end, a CR that ends it
  const std::string expected = ReferenceSort(input);
  EXPECT_TRUE(SortByCommand(input, "sort /+13 <disk1.idx >disk2.idx").output == expected);
  for (size_t limit : {size_t{1} << 16, size_t{4096}, size_t{40}}) {
    SCOPED_TRACE(limit);
    EXPECT_TRUE(SortInRuns(input, limit).output == expected);
  }
  const std::string cut = input.substr(0, input.size() / 2) + "\x1a" + input;
  EXPECT_TRUE(SortInRuns(cut, 4096).output == ReferenceSort(cut));
}

// Mixed line ends under every small memory limit, so that each line end, a CR LF split
// between two reads among them, falls at every place of a chunk, of a long line's read
// blocks and of the merge's buffers: the lines split as a plain split at CR LF, LF and CR.
TEST(Sort, EveryLineEndSplitsAlikeWhereverTheReadsEnd) {
  std::mt19937 random(5);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string input;
  for (int i = 0; i < 120; ++i) {
    std::string line(random() % 50, 'x');
    for (size_t k = 12; k < line.size(); ++k) line[k] = "ABC\0"[random() % 4];
    input += line + ends[random() % 3];
  }
  input += "xxxxxxxxxxxxAB\r";  // a CR that ends the data
  const std::string expected = ReferenceSort(input);
  EXPECT_TRUE(SortByCommand(input, "sort /+13 <disk1.idx >disk2.idx").output == expected);
  for (size_t limit = 32; limit <= 100; ++limit) {
    SCOPED_TRACE(limit);
    EXPECT_TRUE(SortInRuns(input, limit).output == expected);
    EXPECT_TRUE(SortInRuns(input.substr(0, input.size() - 1), limit).output ==
                ReferenceSort(input.substr(0, input.size() - 1)));
  }
}

// An input large enough that its lines are split, ordered and written by several threads,
// each over a part of it: the lines and their order those of one plain split and stable sort,
// wherever the parts begin (in a CR LF, between CR and CR LF, in an empty line), into a new
// output and onto the end of one alike, and in runs.
TEST(Sort, ALargeInputSharedOutToThreadsSortsAsOneSplit) {
  std::mt19937 random(9);
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\n"};
  std::string input;
  while (input.size() < (9u << 20)) {
    std::string line = "xxxxxxxxxxxx";
    for (size_t k = random() % 24; k > 0; --k) line.push_back("ABCD \xe9"[random() % 6]);
    input += line + ends[random() % 5];
  }
  for (const std::string& shifted : {input, "\n" + input, "xxxxxxxxxxxxZ\r" + input + "AB"}) {
    const std::string expected = ReferenceSort(shifted);
    EXPECT_TRUE(SortByCommand(shifted, "sort /+13 <disk1.idx >disk2.idx").output == expected);
    EXPECT_TRUE(SortInRuns(shifted, kSortMemoryLimit).output == expected);
  }
  // Runs of more than 8 MiB, each written by several threads, merged in key ranges.
  const std::string twice = input + "\r" + input;
  EXPECT_TRUE(SortInRuns(twice, 17u << 20).output == ReferenceSort(twice));
}

// The worst case for a sort that grows its chunk to hold a line: a DISK1.IDX that a crash
// left with a zero-filled region of more than 1 GiB without a line end (a sparse file here),
// between ordinary lines. The sort finishes with the memory limit it always has, and the
// long line comes out whole in its place.
TEST(Sort, AZeroRegionOfMoreThanAGibibyteIsOneLine) {
  TempDir dir;
  DosFiles dos(dir.Path());
  DirectoryDrive drive(dir.Path());
  CommandRunner runner(dos, drive, [](std::string_view text) { ADD_FAILURE() << text; });
  const std::string before = IndexLineText(1, "B        TXT        20", "DSK100- 1");
  const std::string after = IndexLineText(2, "A        TXT        30", "DSK100- 2");
  const uint64_t zeros = (uint64_t{1} << 30) + 12345;
  const std::string path = dir.Path() + "/DISK1.IDX";
  dir.Write("DISK1.IDX", before);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(before.size() + zeros)), 0);
  WriteWholeFile(path, "\r\n" + after, true);

  runner.Run("sort /+13 <disk1.idx >disk2.idx");

  // The zeros' key comes first; the two ordinary lines follow in their order.
  std::ifstream out(dir.Path() + "/DISK2.IDX", std::ios::binary);
  std::vector<char> block(1 << 20);
  uint64_t zeros_seen = 0;
  while (zeros_seen < zeros) {
    out.read(block.data(),
             static_cast<std::streamsize>(std::min<uint64_t>(block.size(), zeros - zeros_seen)));
    ASSERT_GT(out.gcount(), 0);
    ASSERT_EQ(std::count(block.data(), block.data() + out.gcount(), '\0'), out.gcount());
    zeros_seen += static_cast<uint64_t>(out.gcount());
  }
  std::string rest((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, "\r\n" + after + before);
}

}  // namespace
}  // namespace dz
