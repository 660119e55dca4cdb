/*
 * Runs the index command: it reads arguments, rules and DATs, locks the catalogue, removes the
 * lines of a diskette a killed run left, and then drives the ordinary program with answers taken
 * from the rules instead of keys. The changer sits between program and drive: it has the state
 * remembered as a diskette starts, tallies it once counted, and inserts the next image. Signals
 * only set a flag, which is looked at between diskettes. If the program ends early, the remembered
 * state is put back. A plan takes the same path, but in a scratch folder that is deleted
 * afterwards.
 */
#include "unattended/index_command.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/host_file.h"
#include "catalog/index_layout.h"
#include "catalog/index_reader.h"
#include "dats/logiqx_dat.h"
#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "drives/diskette_feed.h"
#include "drives/drive_source.h"
#include "hostfiles/catalogue_files.h"
#include "hostfiles/catalogue_lock.h"
#include "hostfiles/dos_files.h"
#include "indexing/indexing_run.h"
#include "pc/clock.h"
#include "program/program.h"
#include "queries/query_output.h"
#include "unattended/diskette_undo.h"
#include "unattended/index_progress.h"
#include "unattended/index_report.h"
#include "unattended/rule_sight.h"
#include "unattended/rules_answers.h"

namespace dz {
namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
// 128 plus the number of SIGINT, 2, as shells report it. A stop by SIGTERM gives it too, since
// both signals set the same flag.
constexpr int kInterrupted = 130;

constexpr std::string_view kFormats[] = {"table", "csv", "json"};
// This table feeds the synopsis and whoever asks for IndexCommandOptions; ParseArguments does not
// consult it. A new option therefore has to be added here, in ParseArguments and in kHelp.
constexpr OptionEntry kOptions[] = {
    {"--feed", OptionValue::kFile, "FOLDER|LIST", {}},
    {"--drive-a", OptionValue::kFile, "SOURCE", {}},
    {"--rules", OptionValue::kFile, "FILE", {}},
    {"--default", OptionValue::kText, "N|NAME", {}},
    {"--dat", OptionValue::kFile, "FILE.dat", {}},
    {"--labels", OptionValue::kNone, "", {}},
    {"--printer", OptionValue::kFile, "TARGET", {}},
    {"--plan", OptionValue::kNone, "", {}},
    {"--format", OptionValue::kChoice, "FORMAT", kFormats},
    {"--help", OptionValue::kNone, "", {}},
};
constexpr CommandOptions kSpec = {"index", kOptions, OptionValue::kNone, "", {}};

constexpr std::string_view kHelp =
    "Indexes diskettes as F1 does, without the screen: every file of every diskette gets\n"
    "the category of the first rule of FILE that matches it, else the default, and the\n"
    "catalogue files are written exactly as when those numbers and names are typed.\n"
    "\n"
    "A rules file has one rule a line, the first that matches wins; '#' starts a comment\n"
    "line. A rule is a pattern, '=', and a category number of FILTYPS.DAT or a category\n"
    "name; a name that no category has yet makes a new one, as typing the next number and\n"
    "the name does (FILTYPS.DAT keeps its first 20 characters):\n"
    "  *.BAS = 2                 a DOS file pattern on the file's name, as find takes it\n"
    "  GAME*.* = Games           \n"
    "  UTILS\\*.EXE = Tools       a path: the root folder UTILS gets the category when\n"
    "                            its tree holds a match at the pattern's depth (only\n"
    "                            root entries have index lines)\n"
    "  image:ARCADE* = Games     a pattern on the name of the diskette image\n"
    "  dat:*(1991)* = Games      a pattern on the whole name a DAT of --dat gives the\n"
    "                            image, known by its SHA-1 (else CRC32 and size)\n"
    "A rule that cannot be read is reported with its line number and nothing is indexed.\n"
    "\n"
    "Options:\n"
    "  --feed FOLDER|LIST  the diskette images to index, as for the program's --feed;\n"
    "                      FEED.LOG leaves out those already counted\n"
    "  --drive-a SOURCE    one diskette: a folder, an image or a device\n"
    "  --rules FILE        the rules\n"
    "  --default N|NAME    the category of a file no rule matches (0 when not given)\n"
    "  --dat FILE.dat      a DAT file (Logiqx XML) for the dat: rules; repeatable\n"
    "  --labels            print each diskette's label, as answering Y to the label\n"
    "                      question does\n"
    "  --printer TARGET    where the labels go (as for the program; also DIZORUZ_PRINTER)\n"
    "  --plan              write nothing; print the DiskId each diskette would get, each\n"
    "                      file's category and rule, the files per category and per rule,\n"
    "                      and the files that fell to the default\n"
    "  --format FORMAT     table (the default), csv or json, for the plan and the summary\n"
    "  --help              this text\n"
    "On a terminal, standard error shows the diskettes done, files, rate and time left.\n"
    "Ctrl+C stops after the diskette in progress; the same command goes on from there.\n"
    "A drive that is not ready, a printer failure or any other error ends the command;\n"
    "the diskette in progress is taken back (the finished ones stay).\n"
    "\n"
    "Exit status: 0, 1 when an error ended the run, 2 for a bad argument, rules that\n"
    "cannot be read or a catalogue in use, 130 when stopped by Ctrl+C.\n";

// A handler may interrupt the run at any instruction, so it does no more than write this one flag,
// of the type the language allows for that. Closing files and reporting happen later in the normal
// flow.
volatile std::sig_atomic_t g_stop = 0;
void AskToStop(int) { g_stop = 1; }

// Ctrl+C and SIGTERM stop the run between two diskettes while it runs.
class StopSignals {
 public:
  // The flag is cleared before the handlers go in, so a signal that arrives during the set-up is
  // not lost.
  StopSignals() {
    g_stop = 0;
    struct sigaction action {};
    action.sa_handler = AskToStop;
    action.sa_flags = SA_RESTART;  // what the run waits for goes on; the flag is seen after
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  // The former handlers come back on each way out of the run, after which Ctrl+C acts as it did
  // before.
  ~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// No keys and no bell: every question is answered by the rules.
class NoFrontEnd : public FrontEnd {
 public:
  void KeysWanted(KeySink&, bool blocking) override {
    // Waiting for a key would never end here, so a blocking request ends the program instead, and
    // RunIndexCommand treats that as a failed run. A mere poll returns with no key.
    if (blocking) throw ProgramEnded{EndReason::kScriptEnded};
  }
  void Bell() override {}
};

// Where nothing is printed: labels off, and every plan.
class NoPrinter : public PrinterPort {
 public:
  int Send(unsigned char) override { return 0; }
  std::string Describe() const override { return "no printer"; }
};

// Between the run and drive A:: a feed's next image goes in as soon as a diskette is
// counted (unless the run is to stop), so that whether another diskette follows is known;
// the state is remembered as a diskette starts, and each counted diskette is tallied.
class CountingChanger : public DisketteChanger {
 public:
  CountingChanger(DisketteFeed* feed, DisketteUndo& undo, ProgressLine& progress,
                  const RulesAnswers& answers, IndexTally& tally)
      : feed_(feed), undo_(undo), progress_(progress), answers_(answers), tally_(tally) {}
  // Puts the first image in; false when no image of the feed can be read.
  bool Start() { return feed_ == nullptr || (loaded_ = feed_->InsertNext()); }
  // Answers whether a further diskette follows. A stop asked for after the next image went in
  // still makes this false, and Left() then counts that image as not indexed.
  bool Another() const { return loaded_ && g_stop == 0; }
  // The images not indexed: the one in the drive, if it was not, and those after it.
  size_t Left() const { return (feed_ == nullptr ? 0 : feed_->Remaining()) + (loaded_ ? 1 : 0); }
  void DisketteWanted() override { undo_.Remember(); }
  // The feed is told first, while the counted image is still the one in the drive; inserting the
  // next one comes last. Forget() has to run before anything of the next diskette can fail, or
  // TakeBack() would undo a diskette that is already counted.
  void DisketteCounted(const std::string& disk_id) override {
    if (feed_ != nullptr) feed_->DisketteCounted(disk_id);
    undo_.Forget();
    if (tally_.first_disk_id.empty()) tally_.first_disk_id = disk_id;
    tally_.last_disk_id = disk_id;
    ++tally_.diskettes;
    progress_.Diskette(answers_.Files());
    // After a stop no image is inserted and `loaded_` becomes false. With five images and a stop
    // during the second, Left() gives the three still in the feed; if the stop comes just after
    // the third went in, it gives two plus one, again three.
    loaded_ = feed_ != nullptr && g_stop == 0 && feed_->InsertNext();
  }

 private:
  DisketteFeed* feed_;
  DisketteUndo& undo_;
  ProgressLine& progress_;
  const RulesAnswers& answers_;
  IndexTally& tally_;
  // True while an image of the feed is in the drive and not yet counted.
  bool loaded_ = false;
};

// An empty string stands for an option that was not given; `fallback` holds the value of
// --default.
struct Arguments {
  std::string feed, drive_a, rules, fallback, printer;
  std::vector<std::string> dats;
  bool labels = false, plan = false, help = false;
  OutputFormat format = OutputFormat::kTable;
};

// RunIndexCommand changes to the catalogue folder later, so relative paths have to be fixed
// against the starting directory first. A value that begins with '|' is not a path and stays as
// typed, and an empty one stays empty so that it still reads as not given.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '|') return path;
  return fs::absolute(path).string();
}

// `folder` is the catalogue folder ("" for the working directory).
std::string ParseArguments(int argc, char** argv, const std::string& folder, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Help returns at once, before the checks for required options, so it works without --rules or
    // a drive. Arguments after it are not looked at.
    if (flag == "--help") {
      args.help = true;
      return {};
    }
    if (flag == "--labels" || flag == "--plan") {
      (flag == "--labels" ? args.labels : args.plan) = true;
      continue;
    }
    // Each option with a value resolves to the string that receives it, and the next argument is
    // taken as that value even if it begins with dashes. A repeated option overwrites the earlier
    // value, except --dat, which adds an entry.
    std::string* value = flag == "--feed"      ? &args.feed
                         : flag == "--drive-a" ? &args.drive_a
                         : flag == "--rules"   ? &args.rules
                         : flag == "--default" ? &args.fallback
                         : flag == "--printer" ? &args.printer
                                               : nullptr;
    std::string format;
    if (flag == "--format") value = &format;
    // The pointer into the vector is used up before the next --dat can make the vector grow and
    // move its strings.
    if (flag == "--dat") value = &args.dats.emplace_back();
    if (value == nullptr) return "unknown option '" + std::string(flag) + "'";
    if (i + 1 >= argc) return "option '" + std::string(flag) + "' needs a value";
    *value = argv[++i];
    // ParseOutputFormat also knows the JSON lines format, which this command does not offer, so it
    // is refused along with unknown names.
    if (flag == "--format" &&
        (!ParseOutputFormat(format, args.format) || args.format == OutputFormat::kJsonLines)) {
      return "unknown format '" + format + "' (table, csv or json)";
    }
  }
  if (args.rules.empty()) return "--rules FILE is needed";
  // The environment is asked only when neither source was given, so that a set DIZORUZ_DRIVE_A
  // does not clash with --feed.
  if (args.feed.empty() && args.drive_a.empty()) {
    if (const char* drive = std::getenv("DIZORUZ_DRIVE_A")) args.drive_a = drive;
  }
  // Equal means both empty or both given, and either is an error; exactly one has to remain.
  if (args.feed.empty() == args.drive_a.empty()) {
    return args.feed.empty() ? "give the diskettes: --feed FOLDER|LIST or --drive-a SOURCE"
                             : "--feed and --drive-a both say what is in drive A:; give one";
  }
  if (args.printer.empty()) {
    if (const char* printer = std::getenv("DIZORUZ_PRINTER")) args.printer = printer;
  }
  if (std::string problem = PrinterTargetProblem("--printer", args.printer, folder);
      !problem.empty()) {
    return problem;
  }
  for (std::string& dat : args.dats) dat = Absolute(dat);
  args.feed = Absolute(args.feed);
  args.drive_a = Absolute(args.drive_a);
  args.rules = Absolute(args.rules);
  args.printer = Absolute(args.printer);
  return {};
}

// Problems of the rules, of dat: rules without a DAT and of --default are gathered and printed
// together, so that one attempt shows them all. Category numbers are not checked against the
// catalogue here, because FILTYPS.DAT is read only once the lock is held.
bool ReadRules(const Arguments& args, IndexRules& rules) {
  std::string text;
  if (const int failure = ReadHostFile(args.rules, text); failure != 0) {
    std::fprintf(stderr, "dizoruz index: read(%s): %s\n", args.rules.c_str(),
                 std::strerror(failure));
    return false;
  }
  std::vector<std::string> problems = ParseIndexRules(text, rules);
  for (std::string& problem : CheckDatRules(rules, !args.dats.empty())) {
    problems.push_back(std::move(problem));
  }
  if (!args.fallback.empty()) {
    if (const std::string why = ParseCategoryTarget(args.fallback, rules.fallback); !why.empty()) {
      problems.push_back("--default: " + why);
    }
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "dizoruz index: %s: %s\n", args.rules.c_str(), problem.c_str());
  }
  return problems.empty();
}

std::string BaseName(const std::string& path) {
  // The search starts one before the last character so that a closing slash does not count. For
  // "/a/b/" it starts at 3, finds the slash at 2 and takes "b/", which loses its slash below;
  // "x.img" has none and is returned whole.
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// A scratch catalogue for a plan: the category file and feed log copied, so that the run
// there gives the same DiskIds and categories and the catalogue itself is not touched.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "dizoruz-plan-XXXXXX").string();
    // mkdtemp replaces the six X's in `pattern` itself. If it fails, `path_` stays empty, which
    // the caller tests and which keeps the destructor from deleting anything.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // The error code form is used because a destructor must not throw; a folder that cannot be
    // removed is left behind quietly.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A catalogue that has no such file yet simply gives a scratch folder without it.
void CopyIfThere(const std::string& from, const std::string& to) {
  std::error_code ignored;
  if (fs::exists(from, ignored))
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ignored);
}

}  // namespace

bool IsIndexCommand(std::string_view name) { return name == kSpec.name; }

const CommandOptions& IndexCommandOptions() { return kSpec; }

std::string_view IndexCommandHelp() {
  return "  dizoruz index --rules FILE ...      index a feed unattended, categories by rules\n";
}

// The order matters: whatever can be refused without the catalogue comes first, then the change of
// folder, then the lock, and only then reading and repairing the catalogue. The locals are
// destroyed in reverse, so the lock, taken early, is released after the objects that work on the
// files are gone.
int RunIndexCommand(int argc, char** argv, const std::string& folder,
                    const PrinterMaker& make_printer) {
  Arguments args;
  if (const std::string problem = ParseArguments(argc, argv, folder, args); !problem.empty()) {
    std::fprintf(stderr, "dizoruz index: %s\nTry 'dizoruz index --help'.\n", problem.c_str());
    return kBadArguments;
  }
  if (args.help) {
    const std::string text = Synopsis("dizoruz [-C DIR]", kSpec) + "\n" + std::string(kHelp);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a failed write, for instance to a full disk, may show only at the
    // flush.
    return std::fflush(stdout) == 0 ? kDone : kFailed;
  }
  IndexRules rules;
  if (!ReadRules(args, rules)) return kBadArguments;
  std::vector<DatFile> dats(args.dats.size());
  for (size_t i = 0; i < dats.size(); ++i) {
    if (std::string error; !ReadLogiqxDat(args.dats[i], dats[i], error)) {
      std::fprintf(stderr, "dizoruz index: --dat: %s\n", error.c_str());
      return kBadArguments;
    }
  }
  // The DATs are moved into the rule sight, and `dats` is not to be used after this.
  const RuleSight sight(rules, std::move(dats));
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "dizoruz: cannot work in '%s': %s\n", folder.c_str(),
                 std::strerror(errno));
    return kBadArguments;
  }
  std::error_code no_path;
  const std::string catalogue = fs::current_path(no_path).string();
  // Held until the function returns. Taking it before FILTYPS.DAT is loaded keeps the disk counter
  // read below valid for the clean-up of DISK1.IDX.
  const CatalogueLock lock(catalogue);
  if (!lock.Held()) {
    std::fprintf(stderr, "dizoruz: %s\n", lock.Problem().c_str());
    return kBadArguments;
  }
  DosFiles catalogue_files(".");
  {
    CategoryNames names;
    std::string error;
    if (!names.Load(catalogue_files, error)) {
      std::fprintf(stderr, "dizoruz index: %s\n", error.c_str());
      return kBadArguments;
    }
    // A rule may name a category by number, and whether that number exists is known only after
    // FILTYPS.DAT is loaded.
    const std::vector<std::string> problems = CheckRuleNumbers(rules, names.Count());
    for (const std::string& problem : problems) {
      std::fprintf(stderr, "dizoruz index: %s: %s\n", args.rules.c_str(), problem.c_str());
    }
    if (!problems.empty()) return kBadArguments;
    // A run killed inside a diskette left lines under the DiskId the next diskette gets.
    const std::string next_disk_id = DiskIdOf(names.DiskCounter() + 1);
    // A plan must leave the catalogue alone, so leftover lines are removed only when really
    // indexing.
    if (!args.plan) {
      std::string problem;
      const int dropped = DropUnfinishedDiskette(catalogue_files, next_disk_id, problem);
      if (dropped < 0) {
        std::fprintf(stderr, "dizoruz index: %s\n", problem.c_str());
        return kFailed;
      }
      if (dropped > 0) {
        std::fprintf(stderr,
                     "dizoruz index: %d lines of %s, a diskette that a stopped run did not "
                     "finish, taken out of DISK1.IDX\n",
                     dropped, next_disk_id.c_str());
      }
    }
  }

  // A plan runs on a copy of the category file and the feed log, and is thrown away.
  std::unique_ptr<ScratchFolder> scratch;
  // From here on `work` decides which catalogue the run touches: the real one through ".", or the
  // scratch folder. The scratch owner is declared before the objects that use the folder and so
  // outlives them.
  std::string work = ".";
  if (args.plan) {
    scratch = std::make_unique<ScratchFolder>();
    if (scratch->Path().empty()) {
      std::fprintf(stderr, "dizoruz index: no scratch folder for the plan: %s\n",
                   std::strerror(errno));
      return kFailed;
    }
    work = scratch->Path();
    CopyIfThere(catalogue_files.HostPath("FILTYPS.DAT"), work + "/FILTYPS.DAT");
    CopyIfThere(catalogue_files.HostPath("FEED.LOG"), work + "/FEED.LOG");
  }
  DosFiles files(work);

  std::unique_ptr<DriveA> drive_a;
  DisketteFeed* feed = nullptr;
  // One diskette for --drive-a; with a feed it becomes the number of images still to do, on which
  // the progress line bases its time left.
  long long total = 1;
  if (!args.feed.empty()) {
    std::string problem;
    // The log is looked up through `files`, so a plan reads and extends the copy and not the
    // catalogue's own FEED.LOG.
    std::unique_ptr<DisketteFeed> opened =
        DisketteFeed::Open(args.feed, problem, files.HostPath("FEED.LOG"));
    if (!opened) {
      std::fprintf(stderr, "dizoruz index: --feed: %s\n", problem.c_str());
      return kBadArguments;
    }
    // `drive_a` takes over ownership just below, and this plain pointer stays valid as long as it
    // does. A null `feed` means --drive-a throughout the rest of the function.
    feed = opened.get();
    total = static_cast<long long>(feed->Remaining());
    drive_a = std::move(opened);
    if (total == 0) {
      // Nothing left: counted already, or passed over for names that FEED.LOG cannot hold.
      const std::vector<std::string> passed_over = feed->Problems();
      if (passed_over.empty()) {
        std::fprintf(stderr, "dizoruz index: every image of %s is counted in FEED.LOG already\n",
                     args.feed.c_str());
        return kDone;
      }
      for (const std::string& note : passed_over) {
        std::fprintf(stderr, "dizoruz index: drive A: %s\n", note.c_str());
      }
      std::fprintf(stderr,
                   "dizoruz index: no image of %s left to index: %zu passed over for a tab or "
                   "line break in the name, which FEED.LOG cannot hold\n",
                   args.feed.c_str(), passed_over.size());
      return kFailed;
    }
  } else {
    drive_a = MakeDriveA(args.drive_a);
  }
  std::unique_ptr<PrinterPort> printer;
  // The printer target is opened only if labels will really be printed; a plan with --labels gets
  // the silent printer too.
  if (args.labels && !args.plan) {
    printer = make_printer(args.printer);
  } else {
    printer = std::make_unique<NoPrinter>();
  }
  // A DiskId recorded again is said in FEED.LOG, beside the image that replaced it.
  std::unique_ptr<CatalogRecorder> recorder;
  // Without a recorder a plan leaves the database untouched, which is why later uses test the
  // pointer.
  if (!args.plan) {
    recorder =
        std::make_unique<CatalogRecorder>(CatalogDbPath(files), [feed](const std::string& id) {
          std::string ignored;
          if (feed != nullptr) feed->RecordReplaced(id, ignored);
        });
  }

  // Until this point Ctrl+C ends the command at once, as by default; from here it waits for the
  // diskette in progress to be done.
  const StopSignals stop_signals;
  // The answers need to ask the changer whether another diskette follows, while the changer needs
  // the answers for its file count. The pointer breaks that circle: the lambda reads it only when
  // called, so it must be set before the program runs.
  CountingChanger* changer_ref = nullptr;
  RulesAnswers answers(
      rules, sight, *drive_a, args.labels, args.plan,
      {[&] { return BaseName(feed != nullptr ? feed->InDrive().value_or("") : args.drive_a); },
       [&] { return changer_ref->Another(); }});
  IndexTally tally;
  // The line is meant for a person watching, so it stays off when standard error goes to a file or
  // pipe, and for plans.
  ProgressLine progress(stderr, !args.plan && isatty(STDERR_FILENO) == 1, total);
  DisketteUndo undo(files);
  CountingChanger changer(feed, undo, progress, answers, tally);
  changer_ref = &changer;
  const auto report_passed_over = [&] {
    for (const std::string& problem : drive_a->Problems()) {
      std::fprintf(stderr, "dizoruz index: drive A: %s\n", problem.c_str());
    }
    for (const std::string& problem : answers.Unseen()) {
      std::fprintf(stderr,
                   "dizoruz index: %s; the path and dat: rules could not look at this "
                   "diskette\n",
                   problem.c_str());
    }
  };
  // The first image has to be in before the program starts, since Another() and the image name
  // given to the rules both depend on it.
  if (!changer.Start()) {
    report_passed_over();
    std::fprintf(stderr, "dizoruz index: no image of %s could be read\n", args.feed.c_str());
    return kFailed;
  }

  ScreenGrid screen;
  NoFrontEnd front_end;
  LocalClock clock;
  Runtime runtime({screen, front_end, *printer, *drive_a, clock, files, &changer, recorder.get()});
  Program program(runtime);
  EndReason reason = EndReason::kQuit;
  try {
    // The normal end goes through EndOfProgram inside the try, so a ProgramEnded thrown while
    // files are closed counts as a failed run as well.
    RunAnsweredIndexing(program, answers);
    // Every file closed and the printer's last bytes handed over.
    program.EndOfProgram(EndReason::kQuit);
  } catch (const ProgramEnded& end) {
    reason = end.reason;
  }
  progress.Finish();

  if (reason != EndReason::kQuit) {
    // The most precise reason wins: a run-time error of the program replaces what the answers
    // report, and the general text is used only when both are silent.
    std::string why = answers.Problem();
    if (const RunError* error = program.error_trap.EndingError()) why = DescribeError(*error);
    if (why.empty()) why = "the run ended";
    std::fprintf(stderr, "dizoruz index: %s%s%s\n", program.disk_id.c_str(),
                 program.disk_id.empty() ? "" : ": ", why.c_str());
    // If the last diskette was already counted when the run failed, nothing is remembered and this
    // changes nothing.
    if (const std::string undo_problem = undo.TakeBack(); !undo_problem.empty()) {
      std::fprintf(stderr, "dizoruz index: the diskette in progress could not be taken back: %s\n",
                   undo_problem.c_str());
    }
    std::fprintf(
        stderr,
        "dizoruz index: %lld diskettes indexed before it; the one in progress was taken back\n",
        tally.diskettes);
    report_passed_over();
    if (recorder) recorder->ReportProblems(stderr);
    return kFailed;
  }
  // The report is written before the stop is looked at, so an interrupted run still prints the
  // summary of what it finished.
  bool written =
      WriteIndexReport(stdout, args.format, args.plan, rules, answers, tally, program.categories);
  report_passed_over();
  if (recorder) recorder->ReportProblems(stderr);
  // A stop that arrives during the last image leaves nothing to do: the feed is empty and none is
  // loaded, so Left() is 0 and the run counts as complete. With --drive-a it is 0 in any case.
  if (g_stop != 0 && changer.Left() > 0) {
    std::fprintf(stderr,
                 "dizoruz index: stopped after %lld diskettes, %zu images left; the same command "
                 "goes on from there\n",
                 tally.diskettes, changer.Left());
    return kInterrupted;
  }
  return written ? kDone : kFailed;
}

}  // namespace dz
