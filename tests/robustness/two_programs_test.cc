// Two programs on one catalogue folder: the second program that would index or print finds
// the first one's lock and says who holds it, queries run beside it, and two processes
// appending to DISK1.IDX at once lose no line and splice none.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostfiles/catalogue_lock.h"
#include "hostfiles/dos_files.h"
#include "tests/queries/query_run.h"
#include "tests/robustness/robust_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

const char kToTheMenuAndOut[] = "key Enter\nwait \"Press Function Key\"\nkey F10\n";

TEST(TwoProgramsTest, ASecondProgramSaysWhoHoldsTheCatalogueAndLeavesItAlone) {
  Scenario s;
  s.WriteWorkFile("DISK1.IDX", " 1            A        TXT        10      DSK100- 1\r\n");
  {
    const CatalogueLock first(s.work.string());
    ASSERT_TRUE(first.Held()) << first.Problem();
    const ScenarioResult second = s.Run(kToTheMenuAndOut);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.screen, "") << "the screen is never touched";
    const std::string said = s.ReadFile((s.root / "stderr.txt").string());
    EXPECT_NE(said.find("in use by process " + std::to_string(getpid())), std::string::npos)
        << said;
    EXPECT_FALSE(s.WorkFileExists("FILTYPS.DAT"));

    // Queries read beside the program that holds the catalogue.
    const std::string find = std::string("'") + DIZORUZ_BINARY + "' -C '" + s.work.string() +
                             "' find '*' >/dev/null 2>&1";
    const int raw = std::system(find.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  }
  // The lock goes with the process that held it.
  EXPECT_EQ(s.Run(kToTheMenuAndOut).status, 0);
}

// Both processes open DISK1.IDX for appending before either writes, as two programs
// indexing at once did: every line of both is there, whole.
TEST(TwoProgramsTest, TwoProcessesAppendingLoseNoLineAndSpliceNone) {
  TempDir dir;
  dir.Write("DISK1.IDX", "");
  constexpr int kLines = 2000;
  // Opens, says so on `opened`, waits for a byte on `go`, then appends its lines.
  auto append = [&](const std::string& who, int opened, int go) {
    DosFiles dos(dir.Path());
    DosHandle handle;
    char byte = 0;
    if (dos.Open("DISK1.IDX", DosOpen::kAppend, handle) || write(opened, "o", 1) != 1 ||
        read(go, &byte, 1) != 1) {
      return false;
    }
    for (int i = 0; i < kLines; ++i) {
      if (dos.Write(handle, who + " " + std::to_string(i) + "\r\n")) return false;
    }
    return !dos.Close(handle);
  };
  int child_opened[2], parent_opened[2];
  ASSERT_EQ(pipe(child_opened), 0);
  ASSERT_EQ(pipe(parent_opened), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(append("child", child_opened[1], parent_opened[0]) ? 0 : 1);
  EXPECT_TRUE(append("parent", parent_opened[1], child_opened[0]));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {child_opened[0], child_opened[1], parent_opened[0], parent_opened[1]}) close(fd);

  std::vector<std::string> lines;
  ASSERT_TRUE(WholeLines(dir.Read("DISK1.IDX"), lines));
  std::vector<int> next(2, 0);  // each process's lines come in its own order
  for (const std::string& line : lines) {
    const bool parent = line.rfind("parent ", 0) == 0;
    ASSERT_TRUE(parent || line.rfind("child ", 0) == 0) << line;
    int& expected = next[parent ? 0 : 1];
    ASSERT_EQ(line.substr(line.find(' ') + 1), std::to_string(expected)) << line;
    ++expected;
  }
  EXPECT_EQ(next[0], kLines);
  EXPECT_EQ(next[1], kLines);
}

// A query run while another process appends lines reads whole lines only: every record it
// gives is one the writer wrote, never a part of one.
TEST(TwoProgramsTest, AQueryBesideAnAppendingProcessSeesNoHalfLine) {
  TempDir dir;
  dir.Write("DISK1.IDX", "");
  const std::string line = " 1            LETTER   TXT      1234      DSK100- 7\r\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosFiles dos(dir.Path());
    DosHandle handle;
    if (dos.Open("DISK1.IDX", DosOpen::kAppend, handle)) _exit(1);
    for (int i = 0; i < 20000; ++i) {
      if (dos.Write(handle, line)) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  size_t largest = 0;
  // Passes while the writer is at work, and one more once it has ended.
  for (bool writing = true, last = false; !last;) {
    last = !writing;
    writing = writing && waitpid(child, &status, WNOHANG) == 0;
    const QueryResult result = Query(dir, {"export", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    size_t records = 0;
    for (size_t at = result.out.find('\n') + 1; at < result.out.size(); ++records) {
      const size_t end = result.out.find('\n', at);
      ASSERT_EQ(result.out.substr(at, end - at), "DSK100- 7,LETTER,TXT,1234,1,,file\r")
          << "record " << records;
      at = end + 1;
    }
    largest = std::max(largest, records);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(largest, 20000u);
}

}  // namespace
}  // namespace dz::testing
