#include "bench/bench_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"
#include "bench/child_run.h"
#include "bench/database_bench.h"
#include "bench/drive_a_bench.h"
#include "bench/figures.h"
#include "bench/index_command_bench.h"
#include "program/category_table.h"

namespace dz::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kCategories = kMaxCategories;  // every category the program can hold
constexpr uint64_t kSeed = 1987;
constexpr int kIndexedDiskettes = 1000;
constexpr int kSmallIndexedDiskettes = 100;
constexpr int kFilesPerDiskette = 30;
// What recording a diskette in the catalogue database may add to it, and how much the
// indexing run's time per file may grow from a small catalogue to a large one.
constexpr double kRecordedDisketteGoalSeconds = 0.010;
constexpr double kPerFileGrowthGoal = 1.2;
constexpr int kPageLines = 66;

// The goals of the figures.
constexpr double kSortGoal = 0.3;            // x GNU sort's time
constexpr double kSortMemoryGoalMib = 160;   // at the largest index
constexpr double kReportGoal = 0.2;          // x 150 scans by wc -l
constexpr double kReportMemoryGoalMib = 32;  // at every size
constexpr double kPdfGoal = 1.2;             // x print-pdf drawing the same printout
constexpr double kFlatGoal = 1.05;           // memory at the largest / the smallest size

// The lines of the README between these two are the bench's own.
constexpr char kReadmeBegin[] = "<!-- bench results: written by make bench, not by hand -->";
constexpr char kReadmeEnd[] = "<!-- end of bench results -->";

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

std::string LoadText() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return "load average " + one + " (1 min), " + five + " (5 min)";
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) Fail("write(" + path + ") failed");
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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

// A whole PDF: its header at the start and its end-of-file mark at the end.
bool LooksLikeWholePdf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  if (std::string(head, 5) != "%PDF-") return false;
  in.seekg(-16, std::ios::end);
  std::string tail(16, '\0');
  in.read(tail.data(), 16);
  return tail.find("%%EOF") != std::string::npos;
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

std::string Mib(double kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024);
  return text;
}

// "median 0.25 x (0.22-0.31 over 5 pairs)".
std::string SpreadText(const Series& ratios) {
  char low[32];
  std::snprintf(low, sizeof low, "%.2f", ratios.Min());
  return "median " + Ratio(ratios.Median()) + " (" + low + "-" + Ratio(ratios.Max()) + " over " +
         std::to_string(ratios.values.size()) + " pairs)";
}

// Runs `a` and `b` `runs` times each, turn about (a first in even rounds, b first in odd
// ones), so that a busy moment of the machine falls on both; gives the ratios a / b of the
// rounds.
Series Pairs(int runs, const std::function<ChildRun()>& a, const std::function<ChildRun()>& b,
             Figure& figure_a, Figure& figure_b) {
  Series ratios;
  for (int run = 0; run < runs; ++run) {
    ChildRun ra, rb;
    if (run % 2 == 0) {
      ra = a();
      rb = b();
    } else {
      rb = b();
      ra = a();
    }
    Add(figure_a, ra);
    Add(figure_b, rb);
    ratios.values.push_back(ra.seconds / rb.seconds);
  }
  return ratios;
}

Verdict RatioVerdict(const std::string& key, const std::string& what, const Series& ratios,
                     double goal, const std::string& more = "") {
  const double median = ratios.Median();
  return {key,
          what + ": " + SpreadText(ratios) + ", goal at most " + Ratio(goal) + more,
          median,
          goal,
          median <= goal,
          ratios};
}

Figure NewFigure(std::string key, std::string label, Unit unit = Unit::kSeconds) {
  return {std::move(key), std::move(label), unit, {}, {}};
}

class Bench {
 public:
  explicit Bench(const BenchOptions& options)
      : options_(options), data_(options.out + "/data"), scratch_(data_ + "/time.out") {}

  int Run() {
    setenv("LC_ALL", "C", 1);  // GNU sort and wc compare and count bytes
    fs::remove_all(data_);
    fs::create_directories(data_);
    results_.notes.push_back("machine: " + MachineText() + "; " + LoadText() + " at the start");
    const bool only_one = options_.only_drive_a || options_.only_index || options_.only_database ||
                          options_.only_sort_report || options_.only_pdf;
    // A group of figures runs in a whole run, or when its --only option asks for it.
    const auto wanted = [&](bool only) { return !only_one || only; };
    if (wanted(options_.only_sort_report)) {
      MakeCollection(small_, std::max<size_t>(options_.lines / 10, 10));
      MakeCollection(big_, options_.lines);
      MakeCollection(huge_, options_.lines * 10);
      fs::create_directories(data_ + "/empty-drive");
      WriteScripts();
      results_.notes.push_back(
          "index: " + Thousands(big_.lines) + " lines of " + Thousands(big_.diskettes) +
          " diskettes, " + Thousands(fs::file_size(big_.folder + "/DISK1.IDX")) + " bytes; " +
          std::to_string(kCategories) + " categories; the large one " + Thousands(huge_.lines) +
          " lines, " + Thousands(fs::file_size(huge_.folder + "/DISK1.IDX")) + " bytes");
      results_.notes.push_back(
          "every time is the wall time of the installed program (" +
          fs::relative(options_.binary).string() +
          ") from its start to its end, start-up included; ratios are medians of pairs run "
          "turn about");
      SortFigures();
      ReportFigures();
    } else if (options_.only_pdf) {
      // The sorted indexes the reports read, made by the program's own sort.
      MakeCollection(small_, std::max<size_t>(options_.lines / 10, 10));
      MakeCollection(big_, options_.lines);
      fs::create_directories(data_ + "/empty-drive");
      WriteScripts();
      OurSort(small_);
      OurSort(big_);
    }
    if (wanted(options_.only_pdf)) PdfFigures();
    if (!only_one) {
      IndexingFigures();
      StartUpFigures();
    }
    if (wanted(options_.only_index)) {
      if (std::string problem;
          !IndexCommandFigures(options_.binary, data_, options_.runs, results_, problem)) {
        Fail("index: " + problem);
      }
    }
    if (wanted(options_.only_database)) {
      DatabaseFigures(options_, data_, scratch_, results_);
    }
    if (std::string problem;
        wanted(options_.only_drive_a) && !DriveAFigures(data_, options_.runs, results_, problem)) {
      Fail("drive A: " + problem);
    }
    results_.notes.push_back("machine: " + LoadText() + " at the end");

    const std::string table = TableText(results_);
    std::fputs(("\n" + table).c_str(), stdout);
    WriteAll(options_.out + "/results.json", JsonText(results_));
    std::printf("\n(written to %s/results.json)\n", options_.out.c_str());
    // The README's table is that of a whole run: a run of some figures leaves it as it is.
    if (!options_.readme.empty() && !only_one) {
      WriteReadme();
    }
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

  void WriteScripts() {
    // The sort as the program runs it at the end of an indexing run: one diskette without
    // files (an empty folder for drive A:), answered N, so that nothing is added to the
    // index and the sort is nearly all the program does.
    WriteAll(sort_script_,
             "key Enter\n"
             "wait \"Press Function Key\"\n"
             "key F1\n"
             "wait \"Do you want to print labels (Y or N )\"\n"
             "type \"n\"\n"
             "wait \"When Ready\"\n"
             "type \" \"\n"
             "wait \"DO ANOTHER (Y or N) \"\n"
             "type \"n\\r\"\n"
             "wait \"Press Function Key\"\n"
             "key Esc\n");
    WriteAll(report_script_,
             "key Enter\n"
             "wait \"Press Function Key\"\n"
             "key F2\n"
             "wait \"Please Get printer ready and press any key\"\n"
             "key Space\n"
             "wait \"Press Function Key\"\n"
             "key Esc\n");
  }

  // The sort of DISK1.IDX into DISK2.IDX by the program itself.
  ChildRun OurSort(const Collection& c) {
    WriteCategoryFile(c.folder + "/FILTYPS.DAT", kCategories, c.diskettes);
    return Measure({{options_.binary, "-C", c.folder, "--drive-a", data_ + "/empty-drive",
                     "--printer", c.folder + "/LPT1.PRN", "--keys", sort_script_},
                    "",
                    "",
                    ""},
                   scratch_, 0, "dizoruz sort");
  }

  void SortFigure(const Collection& c, int runs, bool with_memory_goal) {
    const std::string size = Thousands(c.lines);
    Figure ours = NewFigure("sort_" + std::to_string(c.lines), "sort " + size + " lines: dizoruz");
    Figure gnu =
        NewFigure("gnu_sort_" + std::to_string(c.lines), "sort " + size + " lines: GNU sort");
    const std::string gnu_out = data_ + "/GNU.IDX";
    const ChildCommand gnu_sort{
        {"sort", "-s", "-t", "\t", "-k1.13"}, c.folder + "/DISK1.IDX", gnu_out, ""};
    bool identical = true;
    int round = 0;
    const Series ratios = Pairs(
        runs,
        [&] {
          Say("sort " + size + ", round " + std::to_string(++round));
          return OurSort(c);
        },
        [&] {
          ChildRun run = Measure(gnu_sort, scratch_, 0, "GNU sort");
          identical = identical && SameBytes(c.folder + "/DISK2.IDX", gnu_out);
          return run;
        },
        ours, gnu);
    fs::remove(gnu_out);
    if (!identical) Fail("the sorted index differs from GNU sort's output");
    results_.verdicts.push_back(RatioVerdict("sort_time_ratio_" + std::to_string(c.lines),
                                             "sort " + size + " lines: dizoruz / GNU sort time",
                                             ratios, kSortGoal, "; outputs byte-identical"));
    if (with_memory_goal) {
      const double peak = ours.peak_kib.Max();
      results_.verdicts.push_back({"sort_memory_" + std::to_string(c.lines),
                                   "sort " + size + " lines: peak memory " + Mib(peak) +
                                       " at most (GNU sort " + Mib(gnu.peak_kib.Median()) +
                                       "), goal under " + Mib(kSortMemoryGoalMib * 1024),
                                   peak / 1024,
                                   kSortMemoryGoalMib,
                                   peak < kSortMemoryGoalMib * 1024,
                                   {}});
    }
    results_.figures.push_back(std::move(ours));
    results_.figures.push_back(std::move(gnu));
  }

  void SortFigures() {
    SortFigure(big_, options_.runs, false);
    SortFigure(huge_, std::max(2, options_.runs / 2), true);
    OurSort(small_);  // the report's input at the small size
  }

  // The report of F2 through the program run headless, to `printer`.
  ChildRun ReportRun(const Collection& c, const std::string& printer) {
    fs::remove(printer);
    fs::remove(printer + ".prn");
    return Measure(
        {{options_.binary, "-C", c.folder, "--printer", printer, "--keys", report_script_},
         "",
         "",
         ""},
        scratch_, 0, "dizoruz report");
  }

  // The printout of the report to a file, kept as REPORT.PRN; its page count.
  ChildRun FileReport(const Collection& c, size_t* pages = nullptr) {
    const std::string printout = c.folder + "/REPORT.PRN";
    ChildRun run = ReportRun(c, printout);
    const size_t lines = CountLineFeeds(printout);
    if (lines == 0 || lines % kPageLines != 0) {
      Fail("the printout of the report has " + std::to_string(lines) + " lines, not whole pages");
    }
    if (pages) *pages = lines / kPageLines;
    return run;
  }

  void ReportFigures() {
    Figure big = NewFigure("report", "report, 150 categories, " + Thousands(big_.lines) + " lines");
    Figure small =
        NewFigure("report_small", "report, 150 categories, " + Thousands(small_.lines) + " lines");
    Figure huge =
        NewFigure("report_large", "report, 150 categories, " + Thousands(huge_.lines) + " lines");
    Figure reference = NewFigure(
        "wc_reference", "reference: 150 scans by wc -l, " + Thousands(big_.lines) + " lines");
    ChildCommand wc{{"wc", "-l"}, "", "", ""};
    for (int k = 0; k < kCategories; ++k) wc.argv.push_back(big_.folder + "/DISK2.IDX");
    size_t pages = 0;
    int round = 0;
    const Series ratios = Pairs(
        options_.runs,
        [&] {
          Say("report, round " + std::to_string(++round));
          return FileReport(big_, &pages);
        },
        [&] { return Measure(wc, scratch_, 0, "wc -l"); }, big, reference);
    for (int run = 0; run < options_.runs; ++run) Add(small, FileReport(small_));
    Say("report of the large index");
    Add(huge, FileReport(huge_));
    results_.verdicts.push_back(RatioVerdict(
        "report_time_ratio",
        "report " + Thousands(big_.lines) + " lines: dizoruz / 150 scans by wc -l time", ratios,
        kReportGoal, "; " + Thousands(pages) + " pages of 66 lines printed"));
    const double largest =
        std::max({small.peak_kib.Max(), big.peak_kib.Max(), huge.peak_kib.Max()});
    const double growth = huge.peak_kib.Median() / small.peak_kib.Median();
    results_.verdicts.push_back(
        {"report_memory",
         "report: peak memory " + Mib(small.peak_kib.Median()) + " at " + Thousands(small_.lines) +
             " lines, " + Mib(huge.peak_kib.Median()) + " at " + Thousands(huge_.lines) + " (" +
             Ratio(growth) + "); goal under " + Mib(kReportMemoryGoalMib * 1024) + " and at most " +
             Ratio(kFlatGoal) + " growth",
         growth,
         kFlatGoal,
         largest < kReportMemoryGoalMib * 1024 && growth <= kFlatGoal,
         {}});
    reference.peak_kib.values.clear();
    results_.figures.push_back(std::move(big));
    results_.figures.push_back(std::move(small));
    results_.figures.push_back(std::move(huge));
    results_.figures.push_back(std::move(reference));
  }

  // The report to a PDF printer next to print-pdf drawing the printout of the same report
  // once, at the small size; for the memory, the report to a PDF at the small and the middle
  // size the same number of times (the middle one takes long: at least 2, half the runs).
  void PdfFigures() {
    size_t small_pages = 0;
    size_t big_pages = 0;
    FileReport(small_, &small_pages);
    FileReport(big_, &big_pages);
    Figure pdf =
        NewFigure("report_pdf", "report to OUT.pdf, " + Thousands(small_.lines) + " lines");
    Figure draw =
        NewFigure("print_pdf", "print-pdf of its printout, " + Thousands(small_.lines) + " lines");
    Figure pdf_big =
        NewFigure("report_pdf_big", "report to OUT.pdf, " + Thousands(big_.lines) + " lines");
    const auto report_pdf = [&](const Collection& c) {
      const std::string out = c.folder + "/OUT.pdf";
      ChildRun run = ReportRun(c, out);
      // A print job starts on a fresh sheet: the spool may hold a form feed before it.
      std::string spool = ReadAll(out + ".prn");
      spool.erase(0, spool.find_first_not_of('\f'));
      if (spool != ReadAll(c.folder + "/REPORT.PRN") || !LooksLikeWholePdf(out)) {
        Fail("the PDF printer's spool or document is not that of the printout");
      }
      return run;
    };
    int round = 0;
    const Series ratios = Pairs(
        options_.runs,
        [&] {
          Say("PDF, round " + std::to_string(++round));
          return report_pdf(small_);
        },
        [&] {
          return Measure({{options_.binary, "print-pdf", small_.folder + "/REPORT.PRN",
                           small_.folder + "/DRAWN.pdf"},
                          "",
                          "",
                          ""},
                         scratch_, 0, "dizoruz print-pdf");
        },
        pdf, draw);
    // The small size's runs for the memory figure: as many as the middle size's, the first
    // ones of the pairs above.
    const int memory_runs = std::min(options_.runs, std::max(2, options_.runs / 2));
    Series small_peak;
    small_peak.values.assign(pdf.peak_kib.values.begin(),
                             pdf.peak_kib.values.begin() + memory_runs);
    for (int run = 0; run < memory_runs; ++run) {
      Say("PDF of the middle index, round " + std::to_string(run + 1));
      Add(pdf_big, report_pdf(big_));
    }
    results_.verdicts.push_back(
        RatioVerdict("pdf_time_ratio", "report to OUT.pdf / print-pdf of the same printout, time",
                     ratios, kPdfGoal, "; the spool equals the printout, the document is whole"));
    const double growth = pdf_big.peak_kib.Median() / small_peak.Median();
    // What each page more adds to the peak, in bytes.
    const double per_page = (pdf_big.peak_kib.Median() - small_peak.Median()) * 1024 /
                            static_cast<double>(std::max<size_t>(big_pages - small_pages, 1));
    results_.verdicts.push_back(
        {"pdf_memory_growth",
         "report to OUT.pdf: peak memory " + Mib(small_peak.Median()) + " at " +
             Thousands(small_.lines) + " lines, " + Mib(pdf_big.peak_kib.Median()) + " at " +
             Thousands(big_.lines) + " (" + Ratio(growth) + ", medians of " +
             std::to_string(memory_runs) + " runs each; " + std::to_string(std::lround(per_page)) +
             " bytes more for each of the " + Thousands(big_pages - small_pages) +
             " pages more), goal at most " + Ratio(kFlatGoal),
         growth,
         kFlatGoal,
         growth <= kFlatGoal,
         {}});
    results_.figures.push_back(std::move(pdf));
    results_.figures.push_back(std::move(draw));
    results_.figures.push_back(std::move(pdf_big));
  }

  // A scripted indexing run. The headless front end says how long the script itself took
  // (DIZORUZ_SCRIPT_TIME): the rest of the wall time is the program's.
  void IndexingFigures() {
    const std::string work = data_ + "/indexing";
    const std::string drive = data_ + "/drive";
    fs::create_directories(work);
    const std::vector<std::string> shown = PutDisketteFiles(drive, kFilesPerDiskette, kSeed);
    // The key script that indexes `diskettes` diskettes of the drive's files; it answers
    // kFilesPerDiskette questions each.
    const auto write_script = [&](int diskettes) {
      std::string script =
          "key Enter\n"
          "wait \"Press Function Key\"\n"
          "key F1\n"
          "wait \"Do you want to print labels (Y or N )\"\n"
          "type \"n\"\n";
      int answered = 0;
      for (int d = 1; d <= diskettes; ++d) {
        script += "wait \"When Ready\"\ntype \" \"\n";
        for (const std::string& entry : shown) {
          script += "wait \"" + entry + "\"\ntype \"" +
                    std::to_string(answered++ % kCategories + 1) + "\\r\"\n";
        }
        script += std::string("wait \"DO ANOTHER (Y or N) \"\ntype \"") +
                  (d < diskettes ? "y" : "n") + "\\r\"\n";
      }
      script += "wait \"Press Function Key\"\nkey Esc\n";
      const std::string path = data_ + "/indexing-" + std::to_string(diskettes) + ".keys";
      WriteAll(path, script);
      return path;
    };
    const std::string script_time = data_ + "/script-time";
    setenv("DIZORUZ_SCRIPT_TIME", script_time.c_str(), 1);

    const std::string what = Thousands(kIndexedDiskettes) + " diskettes x " +
                             std::to_string(kFilesPerDiskette) + " files";
    Figure whole = NewFigure("indexing", "indexing " + what + ", whole run");
    Figure program = NewFigure("indexing_program", " of it the program");
    Figure scripted = NewFigure("indexing_script", " of it the key script");
    Figure per_file =
        NewFigure("indexing_per_file", " program time per answered file", Unit::kMicroseconds);
    Figure per_file_small = NewFigure(
        "indexing_per_file_small",
        " the same for " + Thousands(kSmallIndexedDiskettes) + " diskettes", Unit::kMicroseconds);
    Figure per_file_off =
        NewFigure("indexing_per_file_db_off", " the same, database off", Unit::kMicroseconds);
    // One scripted run of `diskettes` on a fresh catalogue (DIZORUZ.DB kept only where a
    // folder stands in its place); the wall time is counted in `whole`, the program's time
    // per answered file in `per_file`.
    const std::map<int, std::string> scripts = {
        {kIndexedDiskettes, write_script(kIndexedDiskettes)},
        {kSmallIndexedDiskettes, write_script(kSmallIndexedDiskettes)}};
    const auto run_indexing = [&](const std::string& label, int diskettes, Figure* whole_run,
                                  Figure& per_answer) {
      const std::string& script_path = scripts.at(diskettes);
      for (const char* name : {"DISK1.IDX", "DISK2.IDX", "TEMP.FIL"}) fs::remove(work + "/" + name);
      if (!fs::is_directory(work + "/DIZORUZ.DB")) fs::remove(work + "/DIZORUZ.DB");
      fs::remove(script_time);
      WriteCategoryFile(work + "/FILTYPS.DAT", kCategories, 0);
      Say(label);
      const ChildRun r = Measure({{options_.binary, "-C", work, "--drive-a", drive, "--printer",
                                   work + "/LPT1.PRN", "--keys", script_path},
                                  "",
                                  "",
                                  ""},
                                 scratch_, 0, label);
      const double script_seconds = std::atof(ReadAll(script_time).c_str());
      const size_t answered = static_cast<size_t>(diskettes) * kFilesPerDiskette;
      const size_t lines = CountLineFeeds(work + "/DISK1.IDX");
      if (lines != answered || CountLineFeeds(work + "/DISK2.IDX") != lines) {
        Fail("the indexing run wrote " + std::to_string(lines) + " index lines, expected " +
             std::to_string(answered));
      }
      if (script_seconds <= 0) Fail("the indexing run did not say how long its script took");
      if (whole_run != nullptr) {
        Add(*whole_run, r);
        scripted.time.values.push_back(script_seconds);
        program.time.values.push_back(r.seconds - script_seconds);
      }
      per_answer.time.values.push_back((r.seconds - script_seconds) /
                                       static_cast<double>(answered));
    };
    // The two sizes turn about, so that a busy moment weighs on both alike.
    for (int run = 0; run < options_.runs; ++run) {
      const std::string nth = ", run " + std::to_string(run + 1);
      run_indexing("indexing " + Thousands(kIndexedDiskettes) + " diskettes" + nth,
                   kIndexedDiskettes, &whole, per_file);
      run_indexing("indexing " + Thousands(kSmallIndexedDiskettes) + " diskettes" + nth,
                   kSmallIndexedDiskettes, nullptr, per_file_small);
    }
    // The same run with the catalogue database unwritable (a folder in its place): what
    // recording every diskette in DIZORUZ.DB adds to each answered file.
    fs::remove(work + "/DIZORUZ.DB");
    fs::create_directories(work + "/DIZORUZ.DB");
    for (int run = 0; run < std::max(1, options_.runs / 2); ++run) {
      run_indexing("indexing with the database off, run " + std::to_string(run + 1),
                   kIndexedDiskettes, nullptr, per_file_off);
    }
    fs::remove_all(work + "/DIZORUZ.DB");
    unsetenv("DIZORUZ_SCRIPT_TIME");

    // What the database adds to a diskette, against the goal for recording one.
    const double added = per_file.time.Median() - per_file_off.time.Median();
    const double added_per_diskette = added * kFilesPerDiskette;
    char text[240];
    std::snprintf(text, sizeof text,
                  "recording every diskette in DIZORUZ.DB adds %.1f us per answered file, "
                  "%.2f ms per diskette of %d files (goal: < %.0f ms per diskette)",
                  added * 1e6, added_per_diskette * 1e3, kFilesPerDiskette,
                  kRecordedDisketteGoalSeconds * 1e3);
    results_.verdicts.push_back({"indexing_db_added_per_diskette", text, added_per_diskette,
                                 kRecordedDisketteGoalSeconds,
                                 added_per_diskette < kRecordedDisketteGoalSeconds});
    // Whether the time per file grows as the catalogue and its database grow.
    const double growth = per_file.time.Median() / per_file_small.time.Median();
    std::snprintf(text, sizeof text,
                  "indexing with the database: time per answered file at %s diskettes / at %s: "
                  "%.2f x (goal: at most %.2f x)",
                  Thousands(kIndexedDiskettes).c_str(), Thousands(kSmallIndexedDiskettes).c_str(),
                  growth, kPerFileGrowthGoal);
    results_.verdicts.push_back(
        {"indexing_per_file_flat", text, growth, kPerFileGrowthGoal, growth <= kPerFileGrowthGoal});
    results_.figures.push_back(std::move(whole));
    results_.figures.push_back(std::move(program));
    results_.figures.push_back(std::move(scripted));
    results_.figures.push_back(std::move(per_file));
    results_.figures.push_back(std::move(per_file_small));
    results_.figures.push_back(std::move(per_file_off));
  }

  void StartUpFigures() {
    const std::string work = data_ + "/start";
    fs::create_directories(work);
    const std::string script = data_ + "/start.keys";
    WriteAll(script, "wait \"[ Press any Key ]\"\n");
    Figure start = NewFigure("start_up", "start-up to the title screen");
    Say("start-up");
    for (int run = 0; run < 2 * options_.runs; ++run) {
      // The script ends at the title screen's key wait: exit status 3.
      Add(start, Measure({{options_.binary, "-C", work, "--keys", script}, "", "", ""}, scratch_, 3,
                         "dizoruz start-up"));
    }
    results_.figures.push_back(std::move(start));
  }

  // Puts the Markdown table between the README's two marks.
  void WriteReadme() {
    const std::string text = ReadAll(options_.readme);
    const size_t begin = text.find(kReadmeBegin);
    const size_t end = text.find(kReadmeEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
      Fail(options_.readme + ": the marks of the bench results are missing");
    }
    const size_t after_begin = text.find('\n', begin) + 1;
    WriteAll(options_.readme,
             text.substr(0, after_begin) + "\n" + MarkdownText(results_) + text.substr(end));
    std::printf("(and to the Speed section of %s)\n", options_.readme.c_str());
  }

  const BenchOptions& options_;
  const std::string data_;
  const std::string scratch_;
  const std::string sort_script_ = data_ + "/sort.keys";
  const std::string report_script_ = data_ + "/report.keys";
  Collection small_, big_, huge_;
  Results results_;
};

}  // namespace

int RunBenchmarks(const BenchOptions& options) {
  Bench bench(options);
  return bench.Run();
}

}  // namespace dz::bench
