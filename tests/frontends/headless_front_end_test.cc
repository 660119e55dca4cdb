/*
 * The first tests parse key scripts and look at the steps or the error that come out. The
 * HeadlessTest ones play a script through a real Console, with the test body in the place of the
 * program: it prints, asks for keys, and checks how far the script has moved at each request.
 * Console and front end share one ScreenGrid, so what the body prints is what waits look for and
 * dumps write. The end of a script, an unmet wait and a failed dump all reach the body as
 * ProgramEnded with a reason.
 */
#include "frontends/headless_front_end.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "frontends/key_script.h"
#include "runtime/console.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

namespace fs = std::filesystem;

TEST(KeyScriptTest, RejectsBadLinesWithTheirLineNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"key F13", "1: unknown key \"F13\""},
      {"key Shift+Break", "1: unknown key \"Shift+Break\""},
      {"# comment\n\n  key Esc\nkey Nope", "4: unknown key \"Nope\""},
      {"key", "1: key needs at least one key name"},
      {"type abc", "1: expected a text in double quotes"},
      {"type \"abc", "1: missing closing quote"},
      {"type \"a\\q\"", "1: unknown escape \\q"},
      {"type \"a\" b", "1: unexpected text after the closing quote"},
      {"type \"\"", "1: nothing to type"},
      {"type \"\u20ac\"", "1: no key types \"\u20ac\""},
      {"type \"\xff\"", "1: the text is not UTF-8"},
      {"wait \"\"", "1: nothing to wait for"},
      {"wait \"a\\r\"", "1: a wait text cannot hold \\r or \\e"},
      {"dump", "1: dump needs a file name"},
      {"jump F1", "1: unknown command \"jump\""},
      {"Key F1", "1: unknown command \"Key\""},
  };
  for (const auto& [text, error] : cases) {
    KeyScript script;
    EXPECT_EQ(ParseKeyScript(text, "/tmp", script), error) << text;
    // One case has a valid "key Esc" before its bad line, so this also checks that a failed parse
    // hands back none of the steps it had read.
    EXPECT_TRUE(script.steps.empty());
  }
}

TEST(KeyScriptTest, ReadsKeysTextsWaitsAndDumps) {
  KeyScript script;
  // Some lines end in CR LF and some in LF, and a # inside quotes is text while one outside starts
  // a comment.
  ASSERT_EQ(ParseKeyScript("# a comment\r\n"
                           "key F1 Shift+F1 Ctrl+Break   # trailing comment\r\n"
                           "\n"
                           "type \"a\\rB\\e\\\"\\\\ #\u00e9\u2551\"\n"
                           "wait \"\u2554\u2550 x\"  # box corner\n"
                           "dump screen.txt\n"
                           "dumpattr \"/abs/attr s.txt\"\n",
                           "/base", script),
            "");
  // Seven lines give five steps, as the comment and the blank line make none. Each step keeps its
  // line in the source, so the first one says 2.
  ASSERT_EQ(script.steps.size(), 5u);
  const ScriptStep& keys = script.steps[0];
  EXPECT_EQ(keys.line, 2);
  ASSERT_EQ(keys.keys.size(), 3u);
  EXPECT_EQ(keys.keys[0].scan, 59);
  EXPECT_EQ(keys.keys[1].scan, 84);
  EXPECT_TRUE(keys.keys[2].ctrl_break);

  std::string codes;
  for (const KeyPress& key : script.steps[1].keys) codes.push_back(static_cast<char>(key.code));
  EXPECT_EQ(codes, "a\rB\x1b\"\\ #\x82\xba");

  EXPECT_EQ(script.steps[2].kind, ScriptStep::Kind::kWait);
  EXPECT_EQ(script.steps[2].text, "\u2554\u2550 x");
  EXPECT_EQ(script.steps[3].kind, ScriptStep::Kind::kDump);
  // A relative dump name is joined to the folder given to the parser; an absolute one is kept as
  // it is.
  EXPECT_EQ(script.steps[3].text, "/base/screen.txt");
  EXPECT_EQ(script.steps[4].kind, ScriptStep::Kind::kDumpAttributes);
  EXPECT_EQ(script.steps[4].text, "/abs/attr s.txt");
}

// A folder of its own for the script and the screen dumps.
class HeadlessTest : public ::testing::Test, protected TempDir {
 protected:
  // Plays `script` with the program's console; the last screen goes to last.txt.
  Console& Play(const std::string& script) {
    std::ofstream(PathOf("script.keys"), std::ios::binary) << script;
    // Checked before playing, so that a mistake in a test's own script shows as its parse error
    // and not as a puzzling end of the run.
    EXPECT_EQ(KeyScriptError(PathOf("script.keys")), "");
    front_end_ = MakeHeadlessFrontEnd(screen_, PathOf("script.keys"), PathOf("last.txt"));
    console_ = std::make_unique<Console>(screen_, *front_end_);
    return *console_;
  }
  // Runs an operation that is expected to end the program and returns the reason. If it returns
  // normally, the failure is recorded and kQuit merely fills the return value.
  static EndReason EndOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const ProgramEnded& end) {
      return end.reason;
    }
    ADD_FAILURE() << "the program did not end";
    return EndReason::kQuit;
  }

  // The console refers to the front end and both refer to the screen. Members are destroyed in
  // reverse order, so this order keeps each one alive as long as its users.
  ScreenGrid screen_;
  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<Console> console_;
};

TEST_F(HeadlessTest, AMissingScriptIsReportedAndPlaysAsAnEmptyOne) {
  const std::string missing = PathOf("missing.keys");
  EXPECT_EQ(KeyScriptError(missing), "open(" + missing + "): No such file or directory");
  EXPECT_EQ(KeyScriptError(PathOf("")).substr(0, 5), "open(");
  auto front_end = MakeHeadlessFrontEnd(screen_, missing, "");
  Console console(screen_, *front_end);
  EXPECT_EQ(EndOf([&] { console.PollKeyboard(); }), EndReason::kScriptEnded);
}

TEST_F(HeadlessTest, TheScriptAdvancesOneKeyLineAtEachRequestForKeys) {
  // The first request presses both a and b. The script moves again only when a request finds the
  // buffer empty, which here is the WaitKey after b has been read.
  Console& con = Play("key a b\ndump one.txt\nkey c\n");
  EXPECT_EQ(con.PollKeyboard(), "a");
  con.PrintText("1");
  EXPECT_EQ(con.PollKeyboard(), "b");  // waiting in the buffer: the script stays
  EXPECT_FALSE(fs::exists(PathOf("one.txt")));
  con.PrintText("2");
  EXPECT_EQ(con.WaitKey(), "c");  // the dump is written and the next line pressed now
  // Both characters are in the dump because it was written at the third request, after "2" was
  // printed.
  EXPECT_EQ(Read("one.txt").substr(0, 3), "12 ");
  // The end is not reported just once: a further request, polling or blocking, ends the program
  // again.
  EXPECT_EQ(EndOf([&] { con.PollKeyboard(); }), EndReason::kScriptEnded);
  EXPECT_EQ(EndOf([&] { con.WaitKey(); }), EndReason::kScriptEnded);
}

// A dump the script cannot write (a folder that is not there, a full disk) ends the run
// as a bad script does, status 2, instead of letting a check read a stale or missing file.
TEST_F(HeadlessTest, ADumpThatCannotBeWrittenEndsTheRun) {
  for (const char* line : {"dump no-such-folder/screen.txt", "dumpattr no-such-folder/a.txt"}) {
    SCOPED_TRACE(line);
    // The dump stands before the key line, so WaitKey meets the failure before it could get a key.
    Console& con = Play(std::string(line) + "\nkey a\n");
    EXPECT_EQ(EndOf([&] { con.WaitKey(); }), EndReason::kScriptFailed);
  }
}

TEST_F(HeadlessTest, ALongTypeLineLosesNothingToTheFullBuffer) {
  // The line types 42 characters, more than the keyboard buffer holds. The different ending "yz"
  // would show a loss at the tail, and the Enter on the next line must not overtake what is still
  // waiting.
  const std::string text(40, 'x');
  Console& con = Play("type \"" + text + "yz\"\nkey Enter\ntype \"next\\r\"\n");
  EXPECT_EQ(con.InputText(""), text + "yz");
  EXPECT_EQ(con.InputText(""), "next");
}

TEST_F(HeadlessTest, FunctionKeysAreCapturedAtTheMomentTheyArePressed) {
  Console& con = Play("key a F1 b\nkey F1 c\n");
  // F1 is pressed while its trap is off: an ordinary key. On for the second line.
  EXPECT_EQ(con.PollKeyboard(), "a");
  // An untrapped F1 reads as a zero byte and its scan code 59, which is ";". The length is given
  // because the zero would otherwise end the string.
  EXPECT_EQ(con.PollKeyboard(), std::string("\0;", 2));
  con.SetTrapAction(1, Action::kReport);
  con.SetTrap(1, true);
  // This b is still left from the first line. The next request presses F1 and c together: F1 goes
  // to its trap and never enters the buffer, so c is read, and the trap fires at the next
  // PollPoint.
  EXPECT_EQ(con.PollKeyboard(), "b");
  EXPECT_EQ(con.PollKeyboard(), "c");
  EXPECT_THROW(con.PollPoint(), TrapFired);
}

TEST_F(HeadlessTest, AWaitHoldsTheScriptUntilTheScreenShowsItsText) {
  // The script names the double line as a Unicode character while the program prints code 205, so
  // the wait has to compare what the screen shows, not raw bytes.
  Console& con = Play("wait \"Menu \u2550\"\nkey x\nwait \"never\"\nkey y\n");
  EXPECT_EQ(con.PollKeyboard(), "");  // not met: the program goes on
  con.PrintText("Menu ");
  EXPECT_EQ(con.PollKeyboard(), "");
  con.PrintText("\xcd");  // the double line, code 205
  EXPECT_EQ(con.PollKeyboard(), "x");
  EXPECT_EQ(con.PollKeyboard(), "");
  // A blocking read cannot change the screen: an unmet wait ends the program at once.
  EXPECT_EQ(EndOf([&] { con.WaitKey(); }), EndReason::kWaitTimedOut);
}

// The time the script took, for a bench that tells it from the program's: the rests between
// polls of an unmet wait count to it.
TEST_F(HeadlessTest, TellsTheTimeTheScriptTookWhenAsked) {
  // Set before Play makes the front end and removed after Finish, so that it covers this whole run
  // and does not leak into later tests.
  setenv("DIZORUZ_SCRIPT_TIME", PathOf("script-time").c_str(), 1);
  Console& con = Play("wait \"later\"\nkey x\n");
  for (int poll = 0; poll < 20; ++poll) EXPECT_EQ(con.PollKeyboard(), "");
  con.PrintText("later");
  EXPECT_EQ(con.PollKeyboard(), "x");
  front_end_->Finish();
  unsetenv("DIZORUZ_SCRIPT_TIME");
  const double seconds = std::atof(Read("script-time").c_str());
  // Twenty unmet polls at about a millisecond each make 0.020 seconds; the bound of 0.015 leaves
  // some room.
  EXPECT_GE(seconds, 0.015) << "20 rests of a millisecond";
  EXPECT_LT(seconds, 5);
}

TEST_F(HeadlessTest, AWaitTextMustStandWithinOneRow) {
  Console& con = Play("wait \"ab\"\nkey x\n");
  // The a lands in the last column of row 1 and the b in the first of row 2. The two cells follow
  // each other on the screen but are not in one row, so "ab" is never found.
  con.Locate(1, 80);
  con.PrintText("a");
  con.PrintText("b");  // row 2, column 1
  EXPECT_EQ(EndOf([&] { con.WaitKey(); }), EndReason::kWaitTimedOut);
}

TEST_F(HeadlessTest, DumpsShowGlyphsAndAttributesAndFinishWritesTheLastScreen) {
  Console& con = Play("dump first.txt\nkey x\ndump second.txt\ndumpattr attr.txt\nkey y\n");
  con.ClearScreen();
  con.PrintText("\xc9\xcd\xbb");
  // Colour 17 is blinking (16) plus blue (1). In the attribute byte blinking is bit 7, so with
  // background 0 it becomes 0x81, the "81" looked for below.
  con.SetColor(17, 0);
  con.Locate(25, 78);
  con.PrintText(std::string("\x01\x00", 2));  // a smiley and a blank
  con.WaitKey();
  const std::string blank(80, ' ');
  // Builds the whole expected file: 25 rows of 80 glyphs with trailing blanks kept. Only row 25
  // differs between the two dumps; there 77 blanks, the smiley and 2 blanks make 80.
  const auto dump = [&](const std::string& row25) {
    std::string text = "\u2554\u2550\u2557" + blank.substr(3) + "\n";
    for (int row = 2; row <= 24; ++row) text += blank + "\n";
    return text + row25 + "\n";
  };
  EXPECT_EQ(Read("first.txt"), dump(blank.substr(3) + "\u263a  "));

  con.Locate(25, 1);
  con.PrintText("z");
  con.WaitKey();
  EXPECT_EQ(Read("second.txt"), dump("z" + blank.substr(4) + "\u263a  "));
  const std::string attr = Read("attr.txt");
  // Each cell is two hex digits, so a row takes 80 x 2 + 1 = 161 characters with its newline.
  ASSERT_EQ(attr.size(), 25u * 161u);
  EXPECT_EQ(attr.substr(0, 8), "07070707");
  EXPECT_EQ(attr.substr(24 * 161, 4), "8107");
  // Column 78 begins at (78 - 1) x 2 = 154. The character of code 0 looks blank but still took the
  // colour, hence two cells of 81 before the untouched 07.
  EXPECT_EQ(attr.substr(24 * 161 + 154, 7), "818107\n");

  EXPECT_FALSE(fs::exists(PathOf("last.txt")));
  front_end_->Finish();
  // Nothing was printed after the second dump, so the last screen must equal it exactly; the file
  // appears only with Finish.
  EXPECT_EQ(Read("last.txt"), Read("second.txt"));
}

}  // namespace
}  // namespace dz
