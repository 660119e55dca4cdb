// dizoruz_bench: the benchmarks of `make bench`. `run` makes the data, measures the program
// next to the tools users know and prints the table; `sort DIR` is the sort as the end of an
// indexing run starts it, for `run` to measure as a program of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "bench/bench_run.h"
#include "drives/directory_drive.h"
#include "hostfiles/dos_files.h"
#include "runtime/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: dizoruz_bench run --binary DIZORUZ --out DIR [--runs N] [--lines N] [--keep]\n"
    "                         [--only-drive-a | --database-only]\n"
    "       dizoruz_bench sort DIR\n";

// The command line the indexing run hands to the run-command service.
int SortInFolder(const std::string& folder) {
  dz::DosFiles dos(folder);
  dz::DirectoryDrive drive(folder);
  bool shown = false;
  dz::CommandRunner runner(dos, drive, [&](std::string_view text) {
    std::fprintf(stderr, "dizoruz_bench: the sort says: %.*s\n", static_cast<int>(text.size()),
                 text.data());
    shown = true;
  });
  try {
    runner.Run("sort /+13 <disk1.idx >disk2.idx");
  } catch (const dz::RunError& error) {
    std::fprintf(stderr, "dizoruz_bench: error %d: %s\n", error.number, error.detail.c_str());
    return 1;
  }
  return shown ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "sort") return SortInFolder(args[1]);
  if (args.empty() || args[0] != "run") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  dz::bench::BenchOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--binary" && has_value) {
      options.binary = std::filesystem::absolute(args[++i]).string();
    } else if (args[i] == "--out" && has_value) {
      options.out = std::filesystem::absolute(args[++i]).string();
    } else if (args[i] == "--runs" && has_value) {
      options.runs = std::atoi(args[++i].c_str());
    } else if (args[i] == "--lines" && has_value) {
      options.lines = static_cast<size_t>(std::atol(args[++i].c_str()));
    } else if (args[i] == "--only-drive-a") {
      options.only_drive_a = true;
    } else if (args[i] == "--keep") {
      options.keep_data = true;
    } else if (args[i] == "--database-only") {
      options.database_only = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (options.binary.empty() || options.out.empty() || options.runs < 1 || options.lines < 10) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  options.self = std::filesystem::read_symlink("/proc/self/exe").string();
  return dz::bench::RunBenchmarks(options);
}
