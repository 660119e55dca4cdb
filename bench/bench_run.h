// One benchmark run: the data made in a scratch folder, the sort and the report next to
// GNU sort and wc, a scripted indexing run, the start-up; the table printed and written.
#pragma once

#include <cstddef>
#include <string>

namespace dz::bench {

struct BenchOptions {
  std::string binary;  // the dizoruz program measured
  std::string self;    // this program, for its `sort` command
  std::string out;     // results.json goes here, the data into out/data
  int runs = 5;        // of each short figure; the long ones run fewer times
  size_t lines = 1000000;
  bool keep_data = false;
  bool only_drive_a = false;   // the drive A: figures alone
  bool database_only = false;  // the figures of the catalogue database alone
};

// Gives the exit status: 0 when every run ended as it should and every output checked out
// (a goal that is missed is shown, and does not fail the run).
int RunBenchmarks(const BenchOptions& options);

}  // namespace dz::bench
