/*
 * Runs the program through the shell and gathers what it leaves in files. The constructor lays out
 * one temporary folder; tests put input into it, call Run, then read the work files and printout.
 * These stay between runs, so a second Run continues from the first one's state.
 */
#include "tests/support/scenario.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

namespace dz::testing {

// The paths build on folder_ and root, which the class must keep declared ahead of them.
Scenario::Scenario()
    : root(folder_.Path()),
      work(root / "work"),
      diskette(root / "diskette"),
      printer(root / "printer.prn") {
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(diskette);
}

ScenarioResult Scenario::Run(const std::string& script, const std::string& extra_args) {
  const auto script_path = root / "script.keys";
  const auto dump_path = root / "last-screen.txt";
  WriteWholeFile(script_path, script);
  // Without this, a run that dumps no screen would hand back the previous run's.
  std::filesystem::remove(dump_path);
  const std::string drive =
      drive_on_diskette_folder ? " --drive-a '" + diskette.string() + "'" : std::string();
  // extra_args goes in unquoted so the shell can split it; callers quote their own paths.
  const std::string command = std::string("'") + DIZORUZ_BINARY + "' -C '" + work.string() + "'" +
                              drive + " --printer '" + printer.string() + "' --keys '" +
                              script_path.string() + "' --dump-screen '" + dump_path.string() +
                              "' " + extra_args + " </dev/null 2>'" +
                              (root / "stderr.txt").string() + "'";
  const int raw = std::system(command.c_str());
  ScenarioResult result;
  // Death by signal 9 gives 137, as shells report it.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.screen = ReadWholeFile(dump_path);
  result.errors = ReadWholeFile(root / "stderr.txt");
  return result;
}

void Scenario::PutOnDiskette(const std::string& name, size_t size) {
  WriteWholeFile(diskette / name, std::string(size, 'x'));
}

void Scenario::WriteWorkFile(const std::string& name, const std::string& bytes) {
  WriteWholeFile(work / name, bytes);
}

std::string Scenario::ReadWorkFile(const std::string& name) const {
  return ReadWholeFile(work / name);
}

std::string Scenario::ReadFile(const std::string& path) const { return ReadWholeFile(path); }

bool Scenario::WorkFileExists(const std::string& name) const {
  return std::filesystem::exists(work / name);
}

std::string Scenario::Printout() const { return ReadWholeFile(printer); }

std::string ScreenRow(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  // Row 3 takes three reads, each replacing the line before; row 0 reads nothing and gives an
  // empty string.
  for (int r = 1; r <= row && std::getline(lines, line); ++r) {
  }
  return line;
}

}  // namespace dz::testing
