// The error trap: the default error line before the handler is installed, the printer and
// drive prompts with their retry once it is, the apology for anything else, and errors
// raised while the handler itself works.
#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "tests/support/program_fixture.h"

namespace dz::testing {
namespace {

class ErrorTrapTest : public ProgramTest {
 protected:
  // A step that fails with `error` the first `failures` times it is performed.
  RunOutcome RunFailingStep(int error, int failures, const std::source_location& where) {
    return RunFlow([&](Program& p) {
      p.Step(
          [&] {
            ++performed;
            if (performed <= failures) {
              RaiseError(error);
            }
          },
          where);
    });
  }
  int performed = 0;
};

TEST_F(ErrorTrapTest, DefaultPathShowsTheErrorLineAndEnds) {
  program.console.Locate(5, 40);
  program.console.SetColor(17, 0);  // the line is written in light grey, not blinking
  const auto where = std::source_location::current();
  const RunOutcome outcome = RunFailingStep(kErrFileNotFound, 1, where);
  ASSERT_TRUE(outcome.ended.has_value());
  EXPECT_EQ(*outcome.ended, EndReason::kError);
  EXPECT_EQ(performed, 1);
  EXPECT_EQ(Row(6).substr(0, 22 + NumberForm(StepLocation(where)).size()),
            "Error 53  at pgm-ctr:" + NumberForm(StepLocation(where)) + " ");
  EXPECT_EQ(screen.At(6, 1).attribute, 7);
  EXPECT_EQ(program.console.TextAttribute(), 7);
}

TEST_F(ErrorTrapTest, RecoverableErrorsPromptWaitAndRetryTheStep) {
  struct Case {
    int error;
    int row;
    int column;
    const char* prompt;
  };
  const Case cases[] = {
      {kErrPrinterTimeout, 10, 30, "Turn printer on and press any key"},
      {kErrOutOfPaper, 10, 30, "Turn printer on and press any key"},
      {kErrDeviceIo, 10, 30, "Turn printer on and press any key"},
      {kErrDriveNotReady, 7, 15, "Please Insert Diskette and Press any key when ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    performed = 0;
    keys.bells = 0;
    program.console.ClearScreen();
    program.error_trap.Install();
    program.file_row = 7;
    keys.Type("k");  // the key that answers the prompt
    const RunOutcome outcome = RunFailingStep(c.error, 1, std::source_location::current());
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(performed, 2);
    EXPECT_EQ(keys.bells, 1);
    EXPECT_EQ(Row(c.row).substr(c.column - 1, std::string(c.prompt).size()), c.prompt);
    EXPECT_FALSE(program.error_trap.running());
    keys.Type("z");  // the prompt consumed its key: the next read sees the next one
    EXPECT_EQ(program.console.PollKeyboard(), "z");
  }
}

TEST_F(ErrorTrapTest, DrivePromptBeforeAnyPickerFailsInsideTheHandler) {
  program.error_trap.Install();
  program.file_row = 0;  // no picker drawn yet: the prompt's Locate is refused
  const RunOutcome outcome = RunFailingStep(kErrDriveNotReady, 1, std::source_location::current());
  ASSERT_TRUE(outcome.ended.has_value());
  EXPECT_EQ(*outcome.ended, EndReason::kError);
  bool found = false;
  for (int row = 1; row <= 25; ++row) {
    found = found || Row(row).rfind("Error 5  at pgm-ctr: ", 0) == 0;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(keys.bells, 1);
}

TEST_F(ErrorTrapTest, OtherErrorsShowTheApologyAtTheCursorAndEnd) {
  program.error_trap.Install();
  program.console.Locate(4, 30);  // 58 characters do not fit from column 30: next row
  const RunOutcome outcome = RunFailingStep(kErrDiskFull, 1, std::source_location::current());
  ASSERT_TRUE(outcome.ended.has_value());
  EXPECT_EQ(*outcome.ended, EndReason::kError);
  EXPECT_EQ(Trimmed(5), "An unexpected Error has occured -- Sorry .Please try again");
  EXPECT_EQ(keys.bells, 0);
  EXPECT_EQ(performed, 1);
}

TEST_F(ErrorTrapTest, FunctionKeyAtThePromptAbandonsTheRecoveryForGood) {
  ArmTraps();
  program.error_trap.Install();
  keys.Press("F2");
  const RunOutcome abandoned = RunFailingStep(kErrOutOfPaper, 1, std::source_location::current());
  EXPECT_EQ(abandoned.fired, Action::kReport);
  EXPECT_TRUE(program.error_trap.running());
  // With the handler still marked running, the next printer failure takes the default path.
  performed = 0;
  const RunOutcome next = RunFailingStep(kErrOutOfPaper, 1, std::source_location::current());
  ASSERT_TRUE(next.ended.has_value());
  EXPECT_EQ(*next.ended, EndReason::kError);
}

}  // namespace
}  // namespace dz::testing
