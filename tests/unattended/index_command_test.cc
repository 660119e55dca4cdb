// `dizoruz index` as a user meets it: the real binary on the bundled sample images, set
// against the interactive run typing the answers the rules give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <thread>

#include "db/sqlite.h"
#include "tests/db/db_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/scenario.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_session.h"

namespace dz {
namespace {

namespace fs = std::filesystem;
using testing::Scenario;

// The rules and what a user types for the three sample images with them (BUDGET: MONTHLY
// TXT, PHONES CSV, README TXT; GAMES: GUESS BAS, HELLO BAS, SCORES TXT; LETTERS: HEATING
// DOC, TO-JO TXT, TO-SAM TXT), each new category as its number and its name.
constexpr char kRules[] =
    "# the sample collection\n"
    "*.BAS = Basic programs\r\n"
    "image:LETTERS* = Letters to the family and friends\n"
    "\n"
    "*.TXT = Text\n";
const char* const kTyped[] = {
    "1\\rText\\r0\\r1\\r",
    "2\\rBasic programs\\r2\\r1\\r",
    "3\\rLetters to the family and friends\\r3\\r3\\r",
};

const char* const kCatalogueFiles[] = {"FILTYPS.DAT", "DISK1.IDX", "DISK2.IDX", "TEMP.FIL",
                                       "FEED.LOG"};

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// None of the catalogue's files is there (the lock file may be).
bool NothingWritten(const fs::path& catalogue) {
  for (const char* name : kCatalogueFiles) {
    if (fs::exists(catalogue / name)) return false;
  }
  return !fs::exists(catalogue / "DIZORUZ.DB");
}

// The sample images in `folder`; false when the image tools are missing.
bool MakeImages(const fs::path& folder) {
  const std::string make = std::string(DIZORUZ_SOURCE_DIR) + "/scripts/make-sample-images.sh " +
                           Quote(folder) + " >/dev/null 2>&1";
  return std::system(make.c_str()) == 0;
}

struct IndexResult {
  int status = -1;
  std::string out;
  std::string errors;
};

IndexResult Index(const fs::path& catalogue, const std::string& args) {
  const fs::path errors = catalogue.parent_path() / "index-errors.txt";
  IndexResult result;
  result.out = testing::RunShell(std::string("'") + DIZORUZ_BINARY + "' -C " + Quote(catalogue) +
                                     " index " + args + " 2>" + Quote(errors),
                                 &result.status);
  result.errors = ReadWholeFile(errors);
  return result;
}

struct IndexCommandTest : ::testing::Test {
  void SetUp() override {
    if (!MakeImages(images)) GTEST_SKIP() << "mkfs.fat and mcopy are needed for the images";
    fs::create_directories(catalogue);
    WriteWholeFile(rules, kRules);
    WriteWholeFile(feed, "BUDGET.img\nGAMES.img\nLETTERS.img\n");
  }
  Scenario s;
  const fs::path images = s.root / "images";
  const fs::path feed = images / "three.txt";  // the first three samples
  const fs::path catalogue = s.root / "unattended";
  const fs::path rules = s.root / "rules.txt";
  const fs::path labels = s.root / "labels.prn";

  // Runs the program at the screen with drive A: fed from `images`, typing at each diskette
  // its answers of `typed` and Y to the labels; the catalogue files go to s.work.
  void TypeAnswers(const fs::path& images_fed, std::span<const char* const> typed) {
    std::string script = "key Enter\nwait \"Press Function Key\"\nkey F1\nwait \"labels\"\nkey y\n";
    for (size_t i = 0; i < typed.size(); ++i) {
      script += std::string("wait \"When Ready\"\nkey Enter\nwait \"? \"\ntype \"") + typed[i] +
                "\"\nwait \"DO ANOTHER\"\ntype \"" + (i + 1 < typed.size() ? "y" : "n") + "\\r\"\n";
    }
    script += "wait \"Press Function Key\"\nkey F10\n";
    s.drive_on_diskette_folder = false;
    const auto run = s.Run(script, "--feed " + Quote(images_fed));
    ASSERT_EQ(run.status, 0) << run.screen << run.errors;
  }

  // Every catalogue file of the rules' run as the typed run wrote it.
  void ExpectTheTypedFiles() {
    for (const char* name : kCatalogueFiles) {
      EXPECT_EQ(ReadWholeFile(catalogue / name), s.ReadWorkFile(name)) << name;
    }
  }
};

// The same feed typed at the screen and indexed by the rules: the same bytes in every file,
// the labels included; the category name of 34 characters kept as its first 20.
TEST_F(IndexCommandTest, WritesWhatTypingTheRulesAnswersWrites) {
  ASSERT_NO_FATAL_FAILURE(TypeAnswers(feed, kTyped));

  const IndexResult run = Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules) +
                                               " --labels --printer " + Quote(labels));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");  // no progress line where standard error is no terminal
  ExpectTheTypedFiles();
  EXPECT_EQ(ReadWholeFile(labels), s.Printout());
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT").substr(60, 20), "Letters to the famil");
  // The database holds the time of each recording; all else is the same.
  const char* const kRecorded[] = {
      "SELECT disk_id, source, kind, image_size, image_crc32, hex(image_sha1), label, serial, "
      "free_bytes FROM diskette ORDER BY disk_id",
      "SELECT d.disk_id, e.seq, e.path, e.size, e.modified, hex(e.sha1) FROM entry e JOIN "
      "diskette d ON e.diskette = d.id ORDER BY 1, 2",
  };
  SqliteDb typed_db((s.work / "DIZORUZ.DB").string(), SqliteDb::Mode::kReadOnly);
  SqliteDb rules_db((catalogue / "DIZORUZ.DB").string(), SqliteDb::Mode::kReadOnly);
  for (const char* query : kRecorded) {
    const std::vector<std::string> rows = testing::Rows(rules_db, query);
    EXPECT_EQ(rows.size(), std::string(query).find("entry") == std::string::npos ? 3u : 9u);
    EXPECT_EQ(rows, testing::Rows(typed_db, query)) << query;
  }
  EXPECT_NE(run.out.find("Indexed 3 diskettes (DSK100- 1 to DSK100- 3), 9 files."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("2  line 2: *.BAS = Basic programs"), std::string::npos) << run.out;

  // A second run finds every image counted, and a second catalogue the long name again.
  EXPECT_EQ(Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules)).status, 0);
  EXPECT_EQ(ReadWholeFile(catalogue / "DISK1.IDX"), s.ReadWorkFile("DISK1.IDX"));
}

// Path and dat: rules give the same bytes as typing what they chose: a root folder that
// holds a match of UTILS\*.EXE, an image a DAT knows by its SHA-1 (GAMES) and one it knows
// by CRC32 and size alone (TOOLS, with folders, made here by mkfs.fat and mtools).
TEST_F(IndexCommandTest, PathAndDatRulesWriteWhatTypingTheirAnswersWrites) {
  const fs::path tools = images / "TOOLS.img";
  WriteWholeFile(s.root / "README.TXT", "read me\r\n");
  WriteWholeFile(s.root / "PKZIP.EXE", "MZ packer");
  WriteWholeFile(s.root / "MANUAL.TXT", "the manual\r\n");
  const std::string on = " -i " + Quote(tools) + " ";
  testing::Tool("mkfs.fat -C -n TOOLS " + Quote(tools) + " 360 >/dev/null && mcopy" + on +
                Quote(s.root / "README.TXT") + " :: && mmd" + on + "::UTILS ::DOCS && mcopy" + on +
                Quote(s.root / "PKZIP.EXE") + " ::UTILS && mcopy" + on +
                Quote(s.root / "MANUAL.TXT") + " ::DOCS");
  const std::string sha1 = testing::Tool("sha1sum " + Quote(images / "GAMES.img")).substr(0, 40);
  // The CRC32 from gzip's trailer.
  const std::string crc =
      testing::Tool("gzip -c " + Quote(tools) + " | tail -c 8 | head -c 4 | od -An -tx4");
  const fs::path dat = s.root / "set.dat";
  WriteWholeFile(dat,
                 "<?xml version=\"1.0\"?>\n<datafile><header><name>Test set</name></header>\n"
                 "<game name=\"Guess the Number (1983)(Sample Soft)\"><rom name=\"GAMES.img\" "
                 "size=\"368640\" sha1=\"" +
                     sha1 +
                     "\"/></game>\n<game name=\"Tool Disk (crc only)\"><rom name=\"T.img\" "
                     "size=\"368640\" crc=\"" +
                     crc.substr(crc.find_first_not_of(' '), 8) + "\"/></game>\n</datafile>\n");
  WriteWholeFile(rules,
                 "UTILS\\*.EXE = Tools\n"
                 "dat:GUESS THE NUMBER* = Games\n"
                 "dat:*(crc only) = Handy\n");
  const fs::path two = images / "two.txt";
  WriteWholeFile(two, "GAMES.img\nTOOLS.img\n");
  // README.TXT, UTILS and DOCS, in the order they were made.
  const char* const typed[] = {"1\\rGames\\r1\\r1\\r", "2\\rHandy\\r3\\rTools\\r2\\r"};
  ASSERT_NO_FATAL_FAILURE(TypeAnswers(two, typed));

  const std::string args = "--feed " + Quote(two) + " --rules " + Quote(rules) + " --dat " +
                           Quote(dat) + " --labels --printer " + Quote(labels);
  const IndexResult plan = Index(catalogue, args + " --plan");
  ASSERT_EQ(plan.status, 0) << plan.errors;
  for (const char* expected :
       {"DSK100- 1  GAMES.img  DAT: Guess the Number (1983)(Sample Soft)\n",
        "DSK100- 2  TOOLS.img  DAT: Tool Disk (crc only)\n",
        "  UTILS        <DIR>       3 Tools                 line 1: UTILS\\*.EXE = Tools\n",
        "  DOCS         <DIR>       2 Handy                 line 3: dat:*(crc only) = Handy\n",
        "  GUESS    BAS       101   1 Games                 line 2: dat:GUESS THE NUMBER*"}) {
    EXPECT_NE(plan.out.find(expected), std::string::npos) << expected << "\n" << plan.out;
  }
  const IndexResult json = Index(catalogue, args + " --plan --format json");
  EXPECT_NE(json.out.find("\"image\":\"TOOLS.img\",\"dat_names\":\"Tool Disk (crc only)\",\"name\":"
                          "\"UTILS\""),
            std::string::npos)
      << json.out;
  EXPECT_TRUE(NothingWritten(catalogue));
  const IndexResult run = Index(catalogue, args);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  ExpectTheTypedFiles();
  EXPECT_EQ(ReadWholeFile(labels), s.Printout());
}

// A plan tells the DiskIds and categories the run will give, and writes nothing.
TEST_F(IndexCommandTest, PlanWritesNothingAndTellsWhatTheRunDoes) {
  const IndexResult plan = Index(
      catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules) + " --plan --format csv");
  ASSERT_EQ(plan.status, 0) << plan.errors;
  EXPECT_TRUE(NothingWritten(catalogue));
  EXPECT_NE(
      plan.out.find("DSK100- 3,LETTERS.img,,HEATING,DOC,47,3,Letters to the family and friends,3,"
                    "image:LETTERS* = Letters to the family and friends\r\n"),
      std::string::npos)
      << plan.out;
  EXPECT_NE(plan.out.find("DSK100- 1,BUDGET.img,,PHONES,CSV,39,0,,,default\r\n"), std::string::npos)
      << plan.out;
  const IndexResult table =
      Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules) + " --plan");
  EXPECT_NE(table.out.find("1 files fell to the default category 0:\n  DSK100- 1  PHONES   CSV"),
            std::string::npos)
      << table.out;
  EXPECT_TRUE(NothingWritten(catalogue));
}

// One diskette of --drive-a: its folder's name is the image's name, and a default by name
// makes its category as a rule does.
TEST_F(IndexCommandTest, OneDisketteOfDriveAWithADefaultByName) {
  s.PutOnDiskette("GAME.EXE", 5000);
  s.PutOnDiskette("LETTER.TXT", 1234);
  WriteWholeFile(rules, "image:disk* = Texts\n");
  const IndexResult run = Index(
      catalogue, "--drive-a " + Quote(s.diskette) + " --rules " + Quote(rules) + " --default Misc");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadWholeFile(catalogue / "DISK1.IDX"),
            " 1            GAME     EXE      5000      DSK100- 1\r\n"
            " 1            LETTER   TXT      1234      DSK100- 1\r\n");
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT"),
            "Texts" + std::string(15, ' ') + " 1        ");
  EXPECT_FALSE(fs::exists(catalogue / "FEED.LOG"));
  WriteWholeFile(rules, "*.TXT = texts\n");
  ASSERT_EQ(Index(catalogue,
                  "--drive-a " + Quote(s.diskette) + " --rules " + Quote(rules) + " --default Misc")
                .status,
            0);
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT").substr(20, 10), " 2        ");
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT").substr(30, 4), "Misc");
  const std::string index = ReadWholeFile(catalogue / "DISK1.IDX");
  EXPECT_NE(index.find(" 2            GAME     EXE      5000      DSK100- 2\r\n"),
            std::string::npos);
  EXPECT_NE(index.find(" 1            LETTER   TXT      1234      DSK100- 2\r\n"),
            std::string::npos);
}

// Rules that cannot be read are all told with their line numbers, and nothing is indexed.
TEST_F(IndexCommandTest, RulesWithErrorsIndexNothing) {
  WriteWholeFile(rules,
                 "*.BAS = 2\n"  // FILTYPS.DAT holds no category 2
                 "no equals sign\n"
                 "dat:Games* = Games\n"  // no --dat
                 "UTILS\\ = Tools\n"
                 "*.TXT =\n"
                 "A B.TXT = Text\n"
                 "*.DOC = 151\n"
                 "*.C = A name, with a comma\n");
  const IndexResult run = Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules));
  EXPECT_EQ(run.status, 2);
  for (const char* expected :
       {"line 2: no '='", "line 3: a dat: rule needs the DAT files",
        "line 4: no file pattern after the last '\\'", "line 5: no category after '='",
        "line 6: ' ' in the pattern", "line 7: category 151 is beyond",
        "line 8: a comma in the category name"}) {
    EXPECT_NE(run.errors.find(expected), std::string::npos) << expected << "\n" << run.errors;
  }
  EXPECT_TRUE(NothingWritten(catalogue));
  // A DAT or rules that cannot be read (a folder), and a printer on a catalogue file, are bad
  // arguments as well.
  WriteWholeFile(s.root / "broken.dat", "<datafile><game name=\"X\">\n</datafile>");
  struct Bad {
    std::string args;
    std::string message;
  } const bad[] = {
      {"--dat " + Quote(s.root / "broken.dat"), "broken.dat: line 2: mismatched tag"},
      {"--dat " + Quote(s.root), "--dat: " + s.root.string() + ": Is a directory"},
      {"--rules " + Quote(s.root), "read(" + s.root.string() + "): Is a directory"},
      {"--labels --printer " + Quote(catalogue / "disk1.idx"), "is the catalogue's DISK1.IDX"},
  };
  WriteWholeFile(rules, "*.BAS = Basic\n");
  for (const Bad& b : bad) {
    const IndexResult refused =
        Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules) + " " + b.args);
    EXPECT_EQ(refused.status, 2) << b.args;
    EXPECT_NE(refused.errors.find(b.message), std::string::npos) << refused.errors;
    EXPECT_TRUE(NothingWritten(catalogue)) << b.args;
  }
  // Once the rest reads, the number beyond FILTYPS.DAT is told as well.
  WriteWholeFile(rules, "*.BAS = 2\n");
  const IndexResult numbers =
      Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules));
  EXPECT_EQ(numbers.status, 2);
  EXPECT_NE(numbers.errors.find("line 1: category 2 does not exist (FILTYPS.DAT holds 0)"),
            std::string::npos)
      << numbers.errors;
  EXPECT_TRUE(NothingWritten(catalogue));
}

// What the interactive run would prompt for ends the command with a message and status 1,
// with nothing of the diskette in the index.
TEST_F(IndexCommandTest, APrinterOrDriveFailureEndsTheCommand) {
  struct Case {
    std::string args;
    const char* message;
  } const cases[] = {
      {"--feed " + Quote(feed) + " --labels --printer " + Quote(s.root / "no" / "printer.prn"),
       "DSK100- 1: error 24 (printer time-out)"},
      {"--drive-a " + Quote(s.root / "no-drive"), "DSK100- 1: error 71 (drive not ready)"},
  };
  for (const Case& c : cases) {
    const IndexResult run = Index(catalogue, c.args + " --rules " + Quote(rules));
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(ReadWholeFile(catalogue / "DISK1.IDX"), "") << c.args;
    EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT"), "") << c.args;
    EXPECT_FALSE(fs::exists(catalogue / "FEED.LOG")) << c.args;
  }
}

// An error in the middle of a diskette (no room for a new category) takes that diskette
// back whole; the ones before it stay.
TEST_F(IndexCommandTest, AnErrorTakesTheDisketteInProgressBack) {
  std::string full;
  for (int k = 1; k <= 150; ++k) {
    const std::string name = "Category " + std::to_string(k);
    full += name + std::string(20 - name.size(), ' ') + (k == 1 ? " 0        " : "          ");
  }
  WriteWholeFile(catalogue / "FILTYPS.DAT", full);
  WriteWholeFile(rules, "SCORES.TXT = Brand new\n*.* = 7\n");
  const IndexResult run = Index(catalogue, "--feed " + Quote(feed) + " --rules " + Quote(rules));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("DSK100- 2: no room for the new category 'Brand new'"),
            std::string::npos)
      << run.errors;
  const std::string index = ReadWholeFile(catalogue / "DISK1.IDX");
  EXPECT_EQ(index.find("DSK100- 2"), std::string::npos) << index;
  EXPECT_NE(index.find("README   TXT        68      DSK100- 1\r\n"), std::string::npos) << index;
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT").size(), full.size());
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT").substr(20, 10), " 1        ");
  const std::string log = ReadWholeFile(catalogue / "FEED.LOG");
  EXPECT_EQ(log.rfind("DSK100- 1\tBUDGET.img\t", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A feed of 60 copies of the samples, each made different in its last (unused) bytes, as
// the feed passes over an image it has counted before; and the files of a whole run of it.
struct LongFeedTest : IndexCommandTest {
  static constexpr int kImages = 60;
  void SetUp() override {
    IndexCommandTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(many);
    const char* const samples[] = {"BUDGET", "GAMES", "LETTERS"};
    for (int i = 0; i < kImages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "D%03d.img", i);
      std::string bytes = ReadWholeFile(images / (std::string(samples[i % 3]) + ".img"));
      bytes.replace(bytes.size() - 4, 4, name, 4);
      WriteWholeFile(many / name, bytes);
    }
    fs::create_directories(whole);
    ASSERT_EQ(Index(whole, args).status, 0);
  }

  // Starts the command, waits until its first diskette is counted, waits `delay` more and
  // sends `signal`. Gives its wait status.
  int StartAndSignal(int signal, std::chrono::microseconds delay) {
    const std::string binary = DIZORUZ_BINARY;
    const std::string rules_path = rules.string(), many_path = many.string(),
                      folder = catalogue.string();
    const char* argv[] = {binary.c_str(),    "-C",      folder.c_str(),     "index", "--feed",
                          many_path.c_str(), "--rules", rules_path.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadWholeFile(catalogue / "FEED.LOG").empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(delay);
    kill(pid, signal);
    int raw = 0;
    waitpid(pid, &raw, 0);
    return raw;
  }

  // The same command once more ends where the whole run ended, byte for byte; FEED.LOG
  // also says which DiskId the database had to record again.
  void GoOnAndCompare() {
    ASSERT_EQ(Index(catalogue, args).status, 0);
    for (const char* name : kCatalogueFiles) {
      std::string bytes = ReadWholeFile(catalogue / name);
      if (name == std::string("FEED.LOG")) {
        for (size_t at; (at = bytes.find("REPLACED\t")) != std::string::npos;) {
          bytes.erase(at, bytes.find('\n', at) + 1 - at);
        }
      }
      EXPECT_EQ(bytes, ReadWholeFile(whole / name)) << name;
    }
  }

  const fs::path many = s.root / "many";
  const fs::path whole = s.root / "whole";
  const std::string args = "--feed " + Quote(many) + " --rules " + Quote(rules);
};

// Ctrl+C stops between two diskettes: what is counted is whole, and the same command goes
// on to the same files as a run that was never stopped.
TEST_F(LongFeedTest, StoppedBetweenDiskettesAndGoneOnWith) {
  const int raw = StartAndSignal(SIGINT, std::chrono::microseconds(0));
  ASSERT_TRUE(WIFEXITED(raw)) << raw;
  if (WEXITSTATUS(raw) == 0) GTEST_SKIP() << "the run ended before the signal came";
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  const std::string log = ReadWholeFile(catalogue / "FEED.LOG");
  const long long counted = std::count(log.begin(), log.end(), '\n');
  EXPECT_GT(counted, 0);
  EXPECT_LT(counted, kImages);
  // The counted diskettes are those of the whole run, line for line.
  const std::string stopped = ReadWholeFile(catalogue / "DISK1.IDX");
  const std::string all = ReadWholeFile(whole / "DISK1.IDX");
  EXPECT_EQ(stopped, all.substr(0, stopped.size()));
  EXPECT_EQ(std::count(stopped.begin(), stopped.end(), '\n'), counted * 3);
  EXPECT_EQ(ReadWholeFile(catalogue / "FILTYPS.DAT").substr(20, 10),
            (" " + std::to_string(counted)).append(9 - std::to_string(counted).size(), ' '));
  GoOnAndCompare();
}

// Killed at moments spread over the run (mostly while a diskette is read, hashed and
// recorded, where most of its time goes): the same command then ends where a whole run
// ends. The lines a kill can leave behind are the case of the test after this one.
TEST_F(LongFeedTest, KilledAnywhereAndGoneOnWith) {
  for (const int delay_us : {0, 700, 1900}) {
    const int raw = StartAndSignal(SIGKILL, std::chrono::microseconds(delay_us));
    ASSERT_TRUE(WIFSIGNALED(raw) || WIFEXITED(raw)) << raw;
  }
  GoOnAndCompare();
}

// On a terminal, standard error shows the diskettes done of the total, files, rate and
// time left while the run goes, and the line is gone when it ends.
TEST_F(LongFeedTest, ShowsItsProgressOnATerminal) {
  if (!testing::TmuxSession::Available()) GTEST_SKIP() << "tmux is needed";
  // The run can end between two looks at the screen, so everything the terminal is sent is
  // kept in a file: the command waits for Enter until the pane's output is piped there.
  const testing::TmuxSession tmux(std::string("read -r _; '") + DIZORUZ_BINARY + "' -C " +
                                  Quote(catalogue) + " index " + args + " >/dev/null");
  const fs::path sent = tmux.Folder() / "sent";
  tmux.Tmux("pipe-pane -t main -o 'cat >" + sent.string() + "'");
  tmux.Keys("Enter");
  EXPECT_EQ(tmux.ExitStatus(), "0");
  // tmux hands the pane's output to the pipe a moment after it arrives.
  std::string progress;
  testing::WaitUntil([&] {
    progress = fs::exists(sent) ? ReadWholeFile(sent) : "";
    return progress.find(" left") != std::string::npos;
  });
  EXPECT_NE(progress.find("/60 diskettes, "), std::string::npos) << progress;
  EXPECT_NE(progress.find(" left"), std::string::npos) << progress;
  EXPECT_EQ(tmux.Screen().find("diskettes"), std::string::npos) << tmux.Screen();
}

// Lines under the DiskId the next diskette gets (a run killed inside it) are cut off
// before the next diskette is indexed.
TEST_F(IndexCommandTest, LinesOfADisketteThatWasNotCountedAreTakenOut) {
  s.PutOnDiskette("GAME.EXE", 5000);
  WriteWholeFile(rules, "*.* = 0\n");
  ASSERT_EQ(Index(catalogue, "--drive-a " + Quote(s.diskette) + " --rules " + Quote(rules)).status,
            0);
  const std::string counted = ReadWholeFile(catalogue / "DISK1.IDX");
  WriteWholeFile(catalogue / "DISK1.IDX",
                 counted +
                     " 0            OLD      TXT        10      DSK100- 2\r\n"
                     " 0            OLDER    TXT        10      DSK100- 2\r\n",
                 false);
  const IndexResult run =
      Index(catalogue, "--drive-a " + Quote(s.diskette) + " --rules " + Quote(rules));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("2 lines of DSK100- 2, a diskette that a stopped run did not finish"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(ReadWholeFile(catalogue / "DISK1.IDX"),
            counted + " 0            GAME     EXE      5000      DSK100- 2\r\n");
}

// A feed with nothing left to index says why: every image counted already, or the rest
// passed over for names FEED.LOG cannot hold.
TEST_F(IndexCommandTest, SaysWhyNothingIsLeftToIndex) {
  const fs::path odd = s.root / "odd";
  fs::create_directories(odd);
  fs::copy_file(images / "BUDGET.img", odd / "BUDGET.img");
  const IndexResult first = Index(catalogue, "--feed " + Quote(odd) + " --rules " + Quote(rules));
  ASSERT_EQ(first.status, 0) << first.errors;
  const IndexResult again = Index(catalogue, "--feed " + Quote(odd) + " --rules " + Quote(rules));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.errors,
            "dizoruz index: every image of " + odd.string() + " is counted in FEED.LOG already\n");

  fs::copy_file(images / "GAMES.img", odd / "GAMES\t1.img");
  const std::string log = ReadWholeFile(catalogue / "FEED.LOG");
  const IndexResult named = Index(catalogue, "--feed " + Quote(odd) + " --rules " + Quote(rules));
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.errors, "dizoruz index: drive A: SKIPPED " + (odd / "GAMES\t1.img").string() +
                              ": a tab or line break in the name\n"
                              "dizoruz index: no image of " +
                              odd.string() +
                              " left to index: 1 passed over for a tab or line break in the "
                              "name, which FEED.LOG cannot hold\n");
  EXPECT_EQ(ReadWholeFile(catalogue / "FEED.LOG"), log);
}

}  // namespace
}  // namespace dz
