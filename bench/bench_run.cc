#include "bench/bench_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"
#include "bench/child_run.h"
#include "bench/database_bench.h"
#include "bench/drive_a_bench.h"
#include "bench/figures.h"
#include "program/category_table.h"

namespace dz::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kCategories = kMaxCategories;  // every category the program can hold
constexpr uint64_t kSeed = 1987;
constexpr int kIndexedDiskettes = 1000;
constexpr int kFilesPerDiskette = 30;
constexpr int kPageLines = 66;

std::string Thousands(size_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

// The processor and the count of its threads, for the notes.
std::string MachineText() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string model = "unknown processor";
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " threads";
}

void Say(const std::string& text) { std::fprintf(stderr, "bench: %s\n", text.c_str()); }

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "dizoruz_bench: %s\n", text.c_str());
  std::exit(1);
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) Fail("write(" + path + ") failed");
}

// Streams both files; true when they hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0) return false;
    if (fa.gcount() == 0) return true;
  }
}

size_t CountLineFeeds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  size_t count = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    count += static_cast<size_t>(std::count(block.data(), block.data() + in.gcount(), '\n'));
  }
  return count;
}

// One measured run that must end with `status`.
ChildRun Measure(const ChildCommand& command, const std::string& scratch, int status,
                 const std::string& what) {
  ChildRun run = RunMeasured(command, scratch);
  if (run.status != status) {
    Fail(what + ": exit status " + std::to_string(run.status) + ", expected " +
         std::to_string(status));
  }
  return run;
}

void Add(Figure& figure, const ChildRun& run) {
  figure.time.values.push_back(run.seconds);
  figure.peak_kib.values.push_back(static_cast<double>(run.peak_kib));
}

std::string Ratio(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f x", value);
  return text;
}

class Bench {
 public:
  explicit Bench(const BenchOptions& options)
      : options_(options), data_(options.out + "/data"), scratch_(data_ + "/time.out") {}

  int Run() {
    setenv("LC_ALL", "C", 1);  // GNU sort and wc compare and count bytes
    fs::remove_all(data_);
    fs::create_directories(data_);
    results_.notes.push_back("machine: " + MachineText());
    if (!options_.only_drive_a && !options_.database_only) {
      const size_t small_lines = std::max<size_t>(options_.lines / 10, 10);
      MakeCollection(big_, options_.lines);
      MakeCollection(small_, small_lines);
      results_.notes.push_back("index: " + Thousands(big_.lines) + " lines of " +
                               Thousands(big_.diskettes) + " diskettes, " +
                               Thousands(fs::file_size(big_.folder + "/DISK1.IDX")) + " bytes; " +
                               std::to_string(kCategories) + " categories");
      SortFigures();
      ReportFigures(small_lines);
      IndexingFigures();
      StartUpFigures();
    }
    if (!options_.only_drive_a) DatabaseFigures(options_, data_, scratch_, results_);
    if (std::string problem;
        !options_.database_only && !DriveAFigures(data_, options_.runs, results_, problem)) {
      Fail("drive A: " + problem);
    }

    const std::string table = TableText(results_);
    std::fputs(("\n" + table).c_str(), stdout);
    WriteAll(options_.out + "/results.json", JsonText(results_));
    std::printf("\n(written to %s/results.json)\n", options_.out.c_str());
    if (!options_.keep_data) fs::remove_all(data_);
    return 0;
  }

 private:
  struct Collection {
    std::string folder;
    size_t lines = 0;
    int diskettes = 0;
  };

  void MakeCollection(Collection& c, size_t lines) {
    c.folder = data_ + "/index-" + std::to_string(lines);
    c.lines = lines;
    fs::create_directories(c.folder);
    Say("making an index of " + Thousands(lines) + " lines");
    c.diskettes = WriteIndexFile(c.folder + "/DISK1.IDX", lines, kCategories, kSeed);
    WriteCategoryFile(c.folder + "/FILTYPS.DAT", kCategories, c.diskettes);
  }

  ChildCommand OurSort(const Collection& c) const {
    return {{options_.self, "sort", c.folder}, "", "", ""};
  }

  // DISK1.IDX into DISK2.IDX by the program's sort and into GNU.IDX by GNU sort, turn about.
  void SortFigures() {
    Figure ours{
        "sort", "sort " + Thousands(big_.lines) + " lines: dizoruz", Unit::kSeconds, {}, {}};
    Figure gnu{
        "gnu_sort", "sort " + Thousands(big_.lines) + " lines: GNU sort", Unit::kSeconds, {}, {}};
    const std::string gnu_out = data_ + "/GNU.IDX";
    const ChildCommand gnu_sort{
        {"sort", "-s", "-t", "\t", "-k1.13"}, big_.folder + "/DISK1.IDX", gnu_out, ""};
    bool identical = true;
    for (int run = 0; run < options_.runs; ++run) {
      Say("sort, run " + std::to_string(run + 1));
      if (run % 2 == 0) {
        Add(ours, Measure(OurSort(big_), scratch_, 0, "dizoruz sort"));
        Add(gnu, Measure(gnu_sort, scratch_, 0, "GNU sort"));
      } else {
        Add(gnu, Measure(gnu_sort, scratch_, 0, "GNU sort"));
        Add(ours, Measure(OurSort(big_), scratch_, 0, "dizoruz sort"));
      }
      identical = identical && SameBytes(big_.folder + "/DISK2.IDX", gnu_out);
    }
    fs::remove(gnu_out);
    Measure(OurSort(small_), scratch_, 0, "dizoruz sort");  // the report's input at the small size
    if (!identical) Fail("the sorted index differs from GNU sort's output");

    const double ratio = ours.time.Median() / gnu.time.Median();
    results_.verdicts.push_back({"sort_time_ratio",
                                 "sort: dizoruz / GNU sort wall time " + Ratio(ratio) +
                                     " (goal at most 0.50 x); outputs byte-identical in every run",
                                 ratio, 0.5, ratio <= 0.5});
    const double memory = ours.peak_kib.Median() / gnu.peak_kib.Median();
    results_.verdicts.push_back(
        {"sort_memory_ratio",
         "sort: dizoruz / GNU sort peak memory " + Ratio(memory) + " (goal below 1 x)", memory, 1,
         memory < 1});
    results_.figures.push_back(std::move(ours));
    results_.figures.push_back(std::move(gnu));
  }

  // The report of F2 through the program run headless, to a file printer.
  ChildRun ReportRun(const Collection& c, const std::string& script) {
    const std::string printout = c.folder + "/REPORT.PRN";
    fs::remove(printout);
    ChildRun run = Measure(
        {{options_.binary, "-C", c.folder, "--printer", printout, "--keys", script}, "", "", ""},
        scratch_, 0, "dizoruz report");
    const size_t lines = CountLineFeeds(printout);
    if (lines == 0 || lines % kPageLines != 0) {
      Fail("the printout of the report has " + std::to_string(lines) + " lines, not whole pages");
    }
    printout_pages_ = lines / kPageLines;
    fs::remove(printout);
    return run;
  }

  void ReportFigures(size_t small_lines) {
    const std::string script = data_ + "/report.keys";
    WriteAll(script,
             "key Enter\n"
             "wait \"Press Function Key\"\n"
             "key F2\n"
             "wait \"Please Get printer ready and press any key\"\n"
             "key Space\n"
             "wait \"Press Function Key\"\n"
             "key Esc\n");
    Figure big{"report",
               "report, 150 categories, " + Thousands(big_.lines) + " lines",
               Unit::kSeconds,
               {},
               {}};
    Figure small{"report_small",
                 "report, 150 categories, " + Thousands(small_lines) + " lines",
                 Unit::kSeconds,
                 {},
                 {}};
    Figure reference{"wc_reference",
                     "reference: 150 scans by wc -l, " + Thousands(big_.lines) + " lines",
                     Unit::kSeconds,
                     {},
                     {}};
    ChildCommand wc{{"wc", "-l"}, "", "", ""};
    for (int k = 0; k < kCategories; ++k) wc.argv.push_back(big_.folder + "/DISK2.IDX");
    for (int run = 0; run < options_.runs; ++run) {
      Say("report, run " + std::to_string(run + 1));
      Add(reference, Measure(wc, scratch_, 0, "wc -l"));
      Add(big, ReportRun(big_, script));
    }
    const size_t big_pages = printout_pages_;
    for (int run = 0; run < options_.runs; ++run) Add(small, ReportRun(small_, script));

    const double ratio = big.time.Median() / reference.time.Median();
    results_.verdicts.push_back({"report_time_ratio",
                                 "report: dizoruz / 150 scans by wc -l wall time " + Ratio(ratio) +
                                     " (goal at most 2.00 x); " + Thousands(big_pages) +
                                     " pages of 66 lines printed",
                                 ratio, 2, ratio <= 2});
    const double growth = big.peak_kib.Median() / small.peak_kib.Median();
    results_.verdicts.push_back({"report_memory_growth",
                                 "report: peak memory at " + Thousands(big_.lines) + " / at " +
                                     Thousands(small_lines) + " lines " + Ratio(growth) +
                                     " (goal: does not grow, at most 1.05 x)",
                                 growth, 1.05, growth <= 1.05});
    reference.peak_kib.values.clear();
    results_.figures.push_back(std::move(big));
    results_.figures.push_back(std::move(small));
    results_.figures.push_back(std::move(reference));
  }

  void IndexingFigures() {
    const std::string work = data_ + "/indexing";
    const std::string drive = data_ + "/drive";
    fs::create_directories(work);
    const std::vector<std::string> shown = PutDisketteFiles(drive, kFilesPerDiskette, kSeed);
    std::string script =
        "key Enter\n"
        "wait \"Press Function Key\"\n"
        "key F1\n"
        "wait \"Do you want to print labels (Y or N )\"\n"
        "type \"n\"\n";
    int answered = 0;
    for (int d = 1; d <= kIndexedDiskettes; ++d) {
      script += "wait \"When Ready\"\ntype \" \"\n";
      for (const std::string& entry : shown) {
        script += "wait \"" + entry + "\"\ntype \"" + std::to_string(answered++ % kCategories + 1) +
                  "\\r\"\n";
      }
      script += std::string("wait \"DO ANOTHER (Y or N) \"\ntype \"") +
                (d < kIndexedDiskettes ? "y" : "n") + "\\r\"\n";
    }
    script += "wait \"Press Function Key\"\nkey Esc\n";
    const std::string script_path = data_ + "/indexing.keys";
    WriteAll(script_path, script);

    // Each diskette also goes to DIZORUZ.DB; the same run with the database unwritable (a
    // folder in its place) shows what recording adds per file.
    double per_file_medians[2] = {0, 0};
    for (const bool recording : {true, false}) {
      const std::string suffix = recording ? "" : "_db_off";
      Figure run_figure{"indexing" + suffix,
                        "indexing " + Thousands(kIndexedDiskettes) + " diskettes x " +
                            std::to_string(kFilesPerDiskette) + " files" +
                            (recording ? "" : ", database off"),
                        Unit::kSeconds,
                        {},
                        {}};
      Figure per_file{
          "indexing_per_file" + suffix, "  per answered file", Unit::kMicroseconds, {}, {}};
      const int runs = recording ? options_.runs : std::max(1, options_.runs / 2);
      for (int run = 0; run < runs; ++run) {
        Say("indexing" + std::string(recording ? "" : ", database off") + ", run " +
            std::to_string(run + 1));
        for (const char* name : {"DISK1.IDX", "DISK2.IDX", "TEMP.FIL"}) {
          fs::remove(work + "/" + name);
        }
        fs::remove_all(work + "/DIZORUZ.DB");
        if (!recording) fs::create_directories(work + "/DIZORUZ.DB");
        WriteCategoryFile(work + "/FILTYPS.DAT", kCategories, 0);
        const ChildRun r = Measure({{options_.binary, "-C", work, "--drive-a", drive, "--printer",
                                     work + "/LPT1.PRN", "--keys", script_path},
                                    "",
                                    "",
                                    ""},
                                   scratch_, 0, "dizoruz indexing run");
        const size_t lines = CountLineFeeds(work + "/DISK1.IDX");
        if (lines != static_cast<size_t>(answered) ||
            CountLineFeeds(work + "/DISK2.IDX") != lines) {
          Fail("the indexing run wrote " + std::to_string(lines) + " index lines, expected " +
               std::to_string(answered));
        }
        Add(run_figure, r);
        per_file.time.values.push_back(r.seconds / answered);
      }
      per_file_medians[recording ? 0 : 1] = per_file.time.Median();
      results_.figures.push_back(std::move(run_figure));
      results_.figures.push_back(std::move(per_file));
    }
    fs::remove_all(work + "/DIZORUZ.DB");
    const double added = per_file_medians[0] - per_file_medians[1];
    char text[160];
    std::snprintf(text, sizeof text,
                  "recording in DIZORUZ.DB adds %.1f us per answered file (%.1f us per diskette "
                  "of %d files)",
                  added * 1e6, added * 1e6 * kFilesPerDiskette, kFilesPerDiskette);
    results_.verdicts.push_back({"indexing_db_added_per_file", text, added, 0, true});
  }

  void StartUpFigures() {
    const std::string work = data_ + "/start";
    fs::create_directories(work);
    const std::string script = data_ + "/start.keys";
    WriteAll(script, "wait \"[ Press any Key ]\"\n");
    Figure start{"start_up", "start-up to the title screen", Unit::kSeconds, {}, {}};
    Say("start-up");
    for (int run = 0; run < 2 * options_.runs; ++run) {
      // The script ends at the title screen's key wait: exit status 3.
      Add(start, Measure({{options_.binary, "-C", work, "--keys", script}, "", "", ""}, scratch_, 3,
                         "dizoruz start-up"));
    }
    results_.figures.push_back(std::move(start));
  }

  const BenchOptions& options_;
  const std::string data_;
  const std::string scratch_;
  Collection big_, small_;
  size_t printout_pages_ = 0;
  Results results_;
};

}  // namespace

int RunBenchmarks(const BenchOptions& options) {
  Bench bench(options);
  return bench.Run();
}

}  // namespace dz::bench
