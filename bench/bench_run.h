// One benchmark run: the data made in a scratch folder; the program's sort next to GNU
// sort, its report next to 150 scans by wc, its PDF printer next to print-pdf, a scripted
// indexing run with and without its waits, the start-up; the table printed and written.
#pragma once

#include <cstddef>
#include <string>

namespace dz::bench {

struct BenchOptions {
  std::string binary;      // the dizoruz program measured
  std::string out;         // results.json goes here, the data into out/data
  std::string readme;      // the README whose Speed table is written, when given
  int runs = 5;            // of each short figure; the long ones run fewer times
  size_t lines = 1000000;  // the middle size; a tenth and ten times as many are measured too
  bool keep_data = false;
  bool only_drive_a = false;      // the drive A: figures alone
  bool only_index = false;        // the figures of the index command alone
  bool only_database = false;     // the figures of the catalogue database alone
  bool only_sort_report = false;  // the figures of the sort and the report to a file alone
  bool only_pdf = false;          // the figures of the report to a PDF printer alone
};

// Gives the exit status: 0 when every run ended as it should and every output checked out
// (a goal that is missed is shown, and does not fail the run).
int RunBenchmarks(const BenchOptions& options);

}  // namespace dz::bench
