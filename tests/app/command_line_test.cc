// The command line as a user meets it: bad flags get a message and status 2 before anything
// is touched; the environment gives drive A: and the printer when no flag does.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell.h"
#include "base/ascii.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

std::string Binary() { return std::string("'") + DIZORUZ_BINARY + "'"; }

TEST(CommandLine, BadFlagsAreRefusedWithAMessage) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--colour", "unknown option '--colour'"},
      {"--printer", "option '--printer' needs a value"},
      {"--printer-encoding latin1 --keys x", "unknown printer encoding 'latin1'"},
      {"--printer out.pdf --printer-encoding utf8 --keys x", "does not apply to a PDF printer"},
      {"--feed f --drive-a d --keys x", "give one"},
      {"--dump-screen s.txt", "--dump-screen goes with --keys"},
      {"-C /no/such/folder --keys x", "cannot work in '/no/such/folder'"},
      // A printer file that is one of the catalogue's own files would have the printout
      // appended to it, whatever the case of its name or the path that reaches it.
      {"--printer DISK1.IDX --keys x", "--printer DISK1.IDX is the catalogue's DISK1.IDX"},
      {"-C sub --printer sub/../sub/filtyps.dat --keys x",
       "--printer sub/../sub/filtyps.dat is the catalogue's FILTYPS.DAT"},
      {"--printer-labels ./Feed.Log --keys x",
       "--printer-labels ./Feed.Log is the catalogue's FEED.LOG"},
  };
  TempDir dir;
  std::filesystem::create_directory(dir.PathOf("sub"));
  for (const Case& c : cases) {
    int status = 0;
    const std::string output = RunShell(
        "cd '" + dir.Path() + "' && " + Binary() + " " + c.args + " 2>&1 </dev/null", &status);
    EXPECT_EQ(status, 2) << c.args;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
  }
  EXPECT_FALSE(dir.Exists("FILTYPS.DAT"));
}

TEST(CommandLine, EnvironmentNamesDriveAndPrinter) {
  TempDir dir;
  dir.Write("script.keys", "wait \"[ Press any Key ]\"\ndump screen.txt\nkey Esc Esc\n");
  int status = 0;
  RunShell("cd '" + dir.Path() + "' && DIZORUZ_DRIVE_A=/media/floppy DIZORUZ_PRINTER='|cat' " +
               Binary() + " --keys script.keys </dev/null",
           &status);
  EXPECT_EQ(status, 0);
  const std::string screen = dir.Read("screen.txt");
  EXPECT_NE(screen.find("Drive A: is /media/floppy"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Printer LPT1: is |cat"), std::string::npos) << screen;
}

// --version and --help of the program and of every command: on standard output, status 0.
TEST(CommandLine, VersionAndHelpGoToStandardOutput) {
  TempDir dir;
  const std::string version = std::string(VersionText()) + "\n";
  ASSERT_EQ(version.rfind("dizoruz ", 0), 0u);
  std::vector<std::string> asks = {"--version", "version", "-C /no/such --version"};
  std::vector<std::string> helps = {"--help"};
  for (const CommandOptions& command : AllCommands()) {
    if (command.name.empty()) continue;
    const std::string name(command.name);
    asks.push_back(name + " --version");
    helps.push_back(name + " --help");
  }
  asks.push_back("find '*' --version");
  // Standard output of the program with `args`, in the folder; its standard error must be
  // empty and its status 0.
  const auto output = [&](const std::string& args) {
    int status = -1;
    const std::string out = RunShell("cd '" + dir.Path() + "' && " + Binary() + " " + args +
                                         " 2>'" + dir.PathOf("err") + "' </dev/null",
                                     &status);
    EXPECT_EQ(status, 0) << args;
    EXPECT_EQ(dir.Read("err"), "") << args;
    return out;
  };
  for (const std::string& args : asks) EXPECT_EQ(output(args), version) << args;
  for (const std::string& args : helps) {
    EXPECT_EQ(output(args).rfind("Usage: dizoruz", 0), 0u) << args;
  }
  // The program's help explains every option it takes.
  const std::string help = RunShell(Binary() + " --help");
  for (const OptionEntry& option : AllCommands()[0].options) {
    EXPECT_NE(help.find("\n  " + std::string(option.flag) + " "), std::string::npos) << option.flag;
  }
  int status = -1;
  RunShell(Binary() + " version extra 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

// The catalogue folder: -C DIR, else DIZORUZ_DIR, else the working directory; paths of the
// other flags from where the program was started.
TEST(CommandLine, CatalogueFolderComesFromTheFlagTheEnvironmentOrTheWorkingDirectory) {
  TempDir dir;
  for (const char* folder : {"flag", "environment", "here"}) {
    std::filesystem::create_directories(dir.PathOf(std::string("start/") + folder));
    std::filesystem::create_directories(dir.PathOf(folder));
    dir.Write(std::string(folder) + "/DISK1.IDX",
              IndexLine(1, UpperAsciiText(std::string(folder).substr(0, 8)), "TXT", "1", 1));
  }
  dir.Write("start/DISK1.IDX", IndexLine(1, "START", "TXT", "1", 1));
  const std::string start = "cd '" + dir.PathOf("start") + "' && ";
  const std::string environment = "DIZORUZ_DIR='" + dir.PathOf("environment") + "' ";
  struct Case {
    std::string command;
    const char* found;
  };
  const Case cases[] = {
      {start + Binary() + " find '*'", "START"},
      {start + environment + Binary() + " find '*'", "ENVIRONM"},
      {start + environment + Binary() + " -C ../flag find '*'", "FLAG"},
      {start + "DIZORUZ_DIR=../here " + Binary() + " export", "HERE"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = RunShell(c.command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << c.command << ": " << out;
    EXPECT_NE(out.find(c.found), std::string::npos) << c.command << ": " << out;
  }
  int status = -1;
  const std::string missing =
      RunShell(start + "DIZORUZ_DIR=/no/such " + Binary() + " --keys x 2>&1 </dev/null", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(missing.find("cannot work in '/no/such'"), std::string::npos) << missing;

  // The program in DIZORUZ_DIR, its drive, printer and script named from the start folder.
  dir.Write("start/script.keys", "wait \"[ Press any Key ]\"\ndump screen.txt\nkey Esc Esc\n");
  RunShell(start + environment + Binary() +
               " --drive-a floppy --printer out.prn --keys script.keys </dev/null",
           &status);
  EXPECT_EQ(status, 0);
  const std::string screen = dir.Read("start/screen.txt");
  EXPECT_NE(screen.find(FitText("Drive A: is ", dir.PathOf("start/floppy"), kTitleLineWidth)),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(FitText("Printer LPT1: is ", dir.PathOf("start/out.prn"), kTitleLineWidth)),
            std::string::npos)
      << screen;
}

}  // namespace
}  // namespace dz::testing
