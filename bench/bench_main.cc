// dizoruz_bench: the benchmarks of `make bench`. `run` makes the data, measures the installed
// program next to the tools users know, prints the table and writes it out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_run.h"

namespace {

constexpr const char* kUsage =
    "usage: dizoruz_bench run --binary DIZORUZ --out DIR [--readme README.md] [--runs N]\n"
    "                         [--lines N] [--keep] [--only-drive-a | --only-index |\n"
    "                         --only-database | --only-sort-report | --only-pdf]\n";

}  // namespace

// Turns the command line into BenchOptions and hands them to RunBenchmarks, whose result becomes
// the exit status. Any mistake in the arguments prints the usage and gives status 2 before any
// data is made.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "run") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  dz::bench::BenchOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    // Guards each ++i below: an option that lacks its value as the last argument matches no branch
    // and ends in the usage error.
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--binary" && has_value) {
      // Made absolute here, so that the path no longer depends on the current directory.
      options.binary = std::filesystem::absolute(args[++i]).string();
    } else if (args[i] == "--out" && has_value) {
      options.out = std::filesystem::absolute(args[++i]).string();
    } else if (args[i] == "--readme" && has_value) {
      options.readme = std::filesystem::absolute(args[++i]).string();
    } else if (args[i] == "--runs" && has_value) {
      // Text that is not a number becomes 0, which the check after the loop refuses.
      options.runs = std::atoi(args[++i].c_str());
    } else if (args[i] == "--lines" && has_value) {
      options.lines = static_cast<size_t>(std::atol(args[++i].c_str()));
    } else if (args[i] == "--only-drive-a") {
      // The --only flags do not exclude each other here: with several given, Bench::Run runs each
      // group asked for.
      options.only_drive_a = true;
    } else if (args[i] == "--only-index") {
      options.only_index = true;
    } else if (args[i] == "--only-database") {
      options.only_database = true;
    } else if (args[i] == "--only-sort-report") {
      options.only_sort_report = true;
    } else if (args[i] == "--only-pdf") {
      options.only_pdf = true;
    } else if (args[i] == "--keep") {
      options.keep_data = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // Only the README path may be left out; the table is then not copied into one.
  if (options.binary.empty() || options.out.empty() || options.runs < 1 || options.lines < 10) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return dz::bench::RunBenchmarks(options);
}
