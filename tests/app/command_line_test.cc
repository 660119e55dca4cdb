// The command line as a user meets it: bad flags get a message and status 2 before anything
// is touched; the environment gives drive A: and the printer when no flag does.
#include <gtest/gtest.h>

#include <string>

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
  };
  TempDir dir;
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

}  // namespace
}  // namespace dz::testing
