#include "tests/support/scenario.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace dz::testing {
namespace {

std::filesystem::path MakeRoot() {
  std::random_device device;
  const auto base = std::filesystem::temp_directory_path() /
                    ("dizoruz-scenario-" + std::to_string(device()) + std::to_string(device()));
  std::filesystem::create_directories(base);
  return base;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

Scenario::Scenario()
    : root(MakeRoot()), work(root / "work"), diskette(root / "diskette"),
      printer(root / "printer.prn") {
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(diskette);
}

Scenario::~Scenario() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

ScenarioResult Scenario::Run(const std::string& script, const std::string& extra_args) {
  const auto script_path = root / "script.keys";
  const auto dump_path = root / "last-screen.txt";
  WriteAll(script_path, script);
  std::filesystem::remove(dump_path);
  const std::string drive =
      drive_on_diskette_folder ? " --drive-a '" + diskette.string() + "'" : std::string();
  const std::string command = std::string("'") + DIZORUZ_BINARY + "' -C '" + work.string() +
                              "'" + drive + " --printer '" + printer.string() +
                              "' --keys '" + script_path.string() +
                              "' --dump-screen '" + dump_path.string() + "' " + extra_args +
                              " </dev/null 2>'" + (root / "stderr.txt").string() + "'";
  const int raw = std::system(command.c_str());
  ScenarioResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.screen = ReadAll(dump_path);
  return result;
}

void Scenario::PutOnDiskette(const std::string& name, size_t size) {
  WriteAll(diskette / name, std::string(size, 'x'));
}

void Scenario::WriteWorkFile(const std::string& name, const std::string& bytes) {
  WriteAll(work / name, bytes);
}

std::string Scenario::ReadWorkFile(const std::string& name) const { return ReadAll(work / name); }

std::string Scenario::ReadFile(const std::string& path) const { return ReadAll(path); }

bool Scenario::WorkFileExists(const std::string& name) const {
  return std::filesystem::exists(work / name);
}

std::string Scenario::Printout() const { return ReadAll(printer); }

std::string ScreenRow(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  for (int r = 1; r <= row && std::getline(lines, line); ++r) {
  }
  return line;
}

}  // namespace dz::testing
