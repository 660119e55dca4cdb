// The program killed at any moment of a long indexing run loses no answer it took: every
// answer is in DISK1.IDX as a whole line by the time the next key is asked for, the files
// are well-formed after SIGKILL wherever it struck, and a new run goes on from there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/robustness/robust_fixture.h"
#include "tests/support/scenario.h"

namespace dz::testing {
namespace {

constexpr int kFilesPerDiskette = 6;

// The answer for file `file` of diskette `diskette` (both from 0): the first file of the
// first diskette makes category 4, the others take 1 to 4 in turn.
std::string Answer(int diskette, int file) {
  if (diskette == 0 && file == 0) {
    return "4\rGAMES\r";
  }
  return std::to_string((diskette + file) % 4 + 1) + "\r";
}

std::string Categories() {
  return CategoryRecord("LETTERS") + CategoryRecord("PROGRAMS") + CategoryRecord("DATA");
}

TEST(KillTest, EveryAnswerIsInTheIndexBeforeTheNextKey) {
  Rig rig;
  rig.work.Write("FILTYPS.DAT", Categories());
  for (int i = 0; i < kFilesPerDiskette; ++i) {
    rig.PutOnDiskette("F" + std::to_string(i) + ".TXT", 100 + i);
  }
  int answered = 0;
  std::vector<std::string> lines;
  const auto check = [&] {
    ASSERT_TRUE(WholeLines(rig.work.Read("DISK1.IDX"), lines));
    EXPECT_EQ(static_cast<int>(lines.size()), answered);
    EXPECT_EQ(rig.work.Read("FILTYPS.DAT").size(), (answered > 0 ? 4u : 3u) * 30);
  };
  rig.keys.Type("N");
  for (int diskette = 0; diskette < 3; ++diskette) {
    rig.keys.Type("x");
    for (int file = 0; file < kFilesPerDiskette; ++file) {
      rig.keys.Do([&, diskette] {
        SCOPED_TRACE("diskette " + std::to_string(diskette) + ", answer " +
                     std::to_string(answered));
        check();
        ++answered;
      });
      rig.keys.Type(Answer(diskette, file));
    }
    rig.keys.Do([&] { check(); });
    rig.keys.Type(diskette < 2 ? "Y\r" : "N\r");
  }
  EXPECT_TRUE(rig.Index().returned);
  EXPECT_EQ(answered, 3 * kFilesPerDiskette);
  check();
}

// --- SIGKILL of the real binary ---------------------------------------------------------

constexpr int kDiskettes = 40;

// The key script of a run of `count` diskettes, the first of them `first` (from 0). A run
// that resumes after a kill answers 1 for every file, as category 4 may or may not exist.
std::string RunScript(int first, int count, bool resume = false) {
  std::string script = "key Enter\nwait \"Press Function Key\"\nkey F1\ntype \"n\"\n";
  for (int d = first; d < first + count; ++d) {
    script += "wait \"When Ready\"\ntype \" \"\n";
    for (int file = 0; file < kFilesPerDiskette; ++file) {
      std::string answer = resume ? "1\r" : Answer(d, file);
      for (size_t at; (at = answer.find('\r')) != std::string::npos;) {
        answer.replace(at, 1, "\\r");
      }
      script += "type \"" + answer + "\"\n";
    }
    script +=
        "wait \"DO ANOTHER\"\ntype \"" + std::string(d + 1 < first + count ? "y" : "n") + "\\r\"\n";
  }
  return script + "wait \"Press Function Key\"\nkey F10\n";
}

// Starts the binary on the scenario's folders; gives its process id.
pid_t Start(const Scenario& s, const std::string& script) {
  const std::string path = (s.root / "kill.keys").string();
  std::ofstream(path, std::ios::binary) << script;
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string work = s.work.string();
    const std::string drive = s.diskette.string();
    const std::string printer = s.printer.string();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(DIZORUZ_BINARY, DIZORUZ_BINARY, "-C", work.c_str(), "--drive-a", drive.c_str(),
          "--printer", printer.c_str(), "--keys", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

off_t SizeOf(const std::filesystem::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// What must hold of the files wherever the program was killed: DISK1.IDX is whole lines of
// the undisturbed run, in its order; FILTYPS.DAT whole records; a category that a line names
// is in FILTYPS.DAT; the counter counts the diskettes whose lines are all there; every whole
// line of disk2.idx is a line of DISK1.IDX.
void CheckAfterKill(const Scenario& s, const std::vector<std::string>& reference, int& counter) {
  std::vector<std::string> lines;
  ASSERT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), lines));
  ASSERT_LE(lines.size(), reference.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], reference[i]) << "line " << i;
  }
  const std::string categories = s.ReadWorkFile("FILTYPS.DAT");
  ASSERT_EQ(categories.size() % 30, 0u);
  ASSERT_GE(categories.size(), 90u);
  if (!lines.empty()) {
    ASSERT_EQ(categories.substr(90, 20), std::string("GAMES") + std::string(15, ' '));
  }
  counter = static_cast<int>(TextValue(categories.substr(20, 10)));
  EXPECT_GE(static_cast<int>(lines.size()), counter * kFilesPerDiskette);
  EXPECT_LE(static_cast<int>(lines.size()), (counter + 1) * kFilesPerDiskette);
  std::string sorted = s.ReadWorkFile("disk2.idx");
  sorted.erase(sorted.rfind("\r\n") == std::string::npos ? 0 : sorted.rfind("\r\n") + 2);
  std::vector<std::string> sorted_lines;
  ASSERT_TRUE(WholeLines(sorted, sorted_lines));
  for (const std::string& line : sorted_lines) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

TEST(KillTest, KilledAtRandomMomentsTheFilesStayWholeAndANewRunGoesOn) {
  std::vector<std::string> reference;
  {
    Scenario s;
    for (int i = 0; i < kFilesPerDiskette; ++i) {
      s.PutOnDiskette("F" + std::to_string(i) + ".TXT", 100 + static_cast<size_t>(i));
    }
    s.WriteWorkFile("FILTYPS.DAT", Categories());
    ASSERT_EQ(s.Run(RunScript(0, kDiskettes)).status, 0);
    ASSERT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), reference));
    ASSERT_EQ(reference.size(), static_cast<size_t>(kDiskettes * kFilesPerDiskette));
  }
  const off_t full_size = static_cast<off_t>(reference.size() * reference[0].size());
  std::mt19937 random(20261222);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    Scenario s;
    for (int i = 0; i < kFilesPerDiskette; ++i) {
      s.PutOnDiskette("F" + std::to_string(i) + ".TXT", 100 + static_cast<size_t>(i));
    }
    s.WriteWorkFile("FILTYPS.DAT", Categories());
    // Killed once DISK1.IDX and then disk2.idx have grown past a point of the run,
    // somewhere between its start and the end of its sort.
    const off_t point = static_cast<off_t>(random() % static_cast<unsigned>(2 * full_size + 1));
    const pid_t pid = Start(s, RunScript(0, kDiskettes));
    ASSERT_GT(pid, 0);
    int status = 0;
    while (SizeOf(s.work / "DISK1.IDX") + SizeOf(s.work / "disk2.idx") < point &&
           waitpid(pid, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    int counter = 0;
    ASSERT_NO_FATAL_FAILURE(CheckAfterKill(s, reference, counter));
    // A new run of one diskette goes on from the counter.
    std::vector<std::string> before;
    WholeLines(s.ReadWorkFile("DISK1.IDX"), before);
    ASSERT_EQ(s.Run(RunScript(counter, 1, true)).status, 0);
    std::vector<std::string> after;
    ASSERT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), after));
    ASSERT_EQ(after.size(), before.size() + kFilesPerDiskette);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    const std::string disk_id = "DSK100- " + std::to_string(counter + 1);
    EXPECT_EQ(after.back().substr(42), disk_id);
    EXPECT_EQ(TextValue(s.ReadWorkFile("FILTYPS.DAT").substr(20, 10)), counter + 1);
  }
}

}  // namespace
}  // namespace dz::testing
