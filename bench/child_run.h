// Runs of other programs for the benchmarks: the wall time from the start of a program to
// its end, and its peak memory as GNU time reports it for the program alone.
#pragma once

#include <string>
#include <vector>

namespace dz::bench {

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH
  std::string input;              // standard input from this file; /dev/null when empty
  std::string output;             // standard output to this file (truncated); /dev/null when empty
  std::string directory;          // works there; the current one when empty
};

struct ChildRun {
  double seconds = 0;
  long peak_kib = 0;  // maximum resident set size
  int status = -1;    // exit status; 128 + signal number when a signal ended it
};

// Runs `command` under /usr/bin/time, which measures the memory of its own child, so that
// nothing of this process counts. `scratch` is a file for time's report.
ChildRun RunMeasured(const ChildCommand& command, const std::string& scratch);

// A progress line of the bench on standard error.
void Say(const std::string& text);
// A failure of the bench itself: said on standard error, and the bench ends with status 1.
[[noreturn]] void Fail(const std::string& text);
// Runs a shell command line that makes test data (mtools and mkfs.fat found in /sbin too);
// its failure is a failure of the bench.
void Shell(const std::string& command);

}  // namespace dz::bench
