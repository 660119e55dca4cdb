// The completion scripts as a shell runs them: the bash script, made by the program and
// sourced in bash, completes partial words from the option tables.
#include "app/completion.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

// The completions bash offers for the words of a command line, the last one partial.
std::string BashCompletions(const TempDir& dir, const std::string& words) {
  dir.Write("complete.sh",
            "source <('" + std::string(DIZORUZ_BINARY) + "' completion bash) || exit 9\n" +
                "COMP_WORDS=(" + words + ")\n" +
                "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                "_dizoruz\n"
                "for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done | sort | tr '\\n' ' '\n");
  int status = -1;
  const std::string out =
      RunShell("cd '" + dir.Path() + "' && bash --norc --noprofile complete.sh 2>&1", &status);
  EXPECT_EQ(status, 0) << words << ": " << out;
  return out;
}

TEST(Completion, BashCompletesCommandsOptionsAndTheirValues) {
  TempDir dir;
  dir.Write("LPT1.PRN", "");
  dir.Write("LABELS.PRN", "");
  struct Case {
    const char* words;
    const char* completions;
  };
  const Case cases[] = {
      {"dizoruz fi", "find "},
      {"dizoruz ''", "completion duplicates export find index print-pdf version "},
      {"dizoruz index --format ''", "csv json table "},
      {"dizoruz -C /tmp du", "duplicates "},
      {"dizoruz --printer-e", "--printer-encoding "},
      {"dizoruz --printer-encoding ''", "cp437 utf8 "},
      {"dizoruz --printer LP", "LPT1.PRN "},
      {"dizoruz find --fo", "--format "},
      {"dizoruz find --format j", "json jsonl "},
      {"dizoruz export --format ''", "csv json jsonl "},
      {"dizoruz duplicates --by ''", "name size "},
      {"dizoruz find --category ''", ""},
      {"dizoruz print-pdf --encoding u", "utf8 "},
      {"dizoruz print-pdf L", "LABELS.PRN LPT1.PRN "},
      {"dizoruz completion ''", "bash fish zsh "},
      {"dizoruz export --v", "--version "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BashCompletions(dir, c.words), c.completions) << c.words;
  }
}

TEST(Completion, EveryShellHasAScriptAndOthersAreRefused) {
  for (const char* shell : {"bash", "zsh", "fish"}) {
    const std::string script = CompletionScript(shell, AllCommands());
    EXPECT_NE(script.find("dizoruz"), std::string::npos) << shell;
    // Every option of every command is offered.
    for (const CommandSpec& command : AllCommands()) {
      for (const OptionSpec& option : command.options) {
        const std::string flag(option.flag);
        const std::string fish_name =
            flag.size() == 2 ? "-s " + flag.substr(1) : "-l " + flag.substr(2);
        EXPECT_NE(script.find(std::string(shell) == "fish" ? fish_name : flag), std::string::npos)
            << shell << " " << flag;
      }
    }
  }
  EXPECT_EQ(CompletionScript("tcsh", AllCommands()), "");
  int status = -1;
  const std::string out =
      RunShell(std::string("'") + DIZORUZ_BINARY + "' completion tcsh 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("name the shell: bash, zsh or fish"), std::string::npos) << out;
}

}  // namespace
}  // namespace dz::testing
