// The completion scripts as the shells run them: each script, made by the program and
// loaded in its shell, completes partial words from the option tables.
#include "app/completion.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

// The completions a shell offers for the words of a command line (in bash's array syntax,
// '' an empty word), the last one partial, sorted, each followed by a blank.
std::string Completions(const TempDir& dir, const std::string& shell, const std::string& words) {
  const std::string made = "'" + std::string(DIZORUZ_BINARY) + "' completion " + shell;
  std::string script;
  std::string run;
  if (shell == "bash") {
    script = "source <(" + made + ") || exit 9\n" + "COMP_WORDS=(" + words + ")\n" +
             "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
             "_dizoruz\n"
             "for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done\n";
    run = "bash --norc --noprofile";
  } else if (shell == "zsh") {
    // Outside a completion widget: compadd and _files stand in for the shell's own, and
    // the words that fit the partial one are kept, as zsh keeps them.
    script =
        "compadd() { [[ $1 == -- ]] && shift; print -rl -- \"$@\"; }\n"
        "_files() { print -rl -- *(N); }\n"
        "source <(" +
        made + ") >/dev/null || exit 9\n" + "words=(" + words + ")\n" +
        "CURRENT=${#words}\n"
        "_dizoruz | while read -r word; do [[ $word == ${words[CURRENT]}* ]] && print -r "
        "-- $word; done\n";
    run = "zsh -f";
  } else {
    // The same words as one command line: a trailing '' is the blank after the last word.
    std::string line = words;
    const bool ends_blank = line.size() >= 2 && line.compare(line.size() - 2, 2, "''") == 0;
    if (ends_blank) line.erase(line.size() - 2);
    script = made + " | source || exit 9\n" + "complete -C \"" + line + "\"\n";
    run = "fish --no-config";
  }
  dir.Write("complete.script", script);
  int status = -1;
  const std::string out = RunShell(
      "cd '" + dir.Path() + "' && " + run + " complete.script 2>&1 | sort | tr '\\n' ' '", &status);
  EXPECT_EQ(status, 0) << shell << " " << words << ": " << out;
  return out;
}

bool HaveShell(const std::string& shell) {
  return RunShell("command -v " + shell + " >/dev/null && echo yes") == "yes\n";
}

TEST(Completion, EachShellCompletesCommandsOptionsAndTheirValues) {
  TempDir dir;
  dir.Write("LPT1.PRN", "");
  dir.Write("LABELS.PRN", "");
  struct Case {
    const char* words;
    const char* completions;
  };
  const Case cases[] = {
      {"dizoruz fi", "find "},
      {"dizoruz ''",
       "completion disks duplicates export find index match print-pdf scan show version "},
      {"dizoruz match --m", "--missing "},
      {"dizoruz index --format ''", "csv json table "},
      {"dizoruz -C /tmp du", "duplicates "},
      {"dizoruz --printer-e", "--printer-encoding "},
      {"dizoruz --printer-encoding ''", "cp437 utf8 "},
      {"dizoruz --printer LP", "LPT1.PRN "},
      {"dizoruz find --fo", "--format "},
      {"dizoruz find --format j", "json jsonl "},
      {"dizoruz export --format ''", "csv html json jsonl "},
      {"dizoruz duplicates --by ''", "content name size "},
      {"dizoruz find --category ''", ""},
      {"dizoruz print-pdf --encoding u", "utf8 "},
      {"dizoruz print-pdf L", "LABELS.PRN LPT1.PRN "},
      {"dizoruz completion ''", "bash fish zsh "},
      {"dizoruz export --v", "--version "},
  };
  for (const char* shell : {"bash", "zsh", "fish"}) {
    if (!HaveShell(shell)) {
      ADD_FAILURE() << shell << " is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    for (const Case& c : cases) {
      EXPECT_EQ(Completions(dir, shell, c.words), c.completions) << shell << ": " << c.words;
    }
  }
}

// zsh takes the script both ways a user gives it: sourced (`source <(dizoruz completion
// zsh)` after compinit) and as _dizoruz in a folder of its function path (make install).
TEST(Completion, ZshTakesTheScriptSourcedAndFromItsFunctionPath) {
  if (!HaveShell("zsh")) GTEST_SKIP() << "zsh is not installed";
  TempDir dir;
  const std::string made = "'" + std::string(DIZORUZ_BINARY) + "' completion zsh";
  RunShell(made + " > '" + dir.PathOf("_dizoruz") + "'");
  for (const std::string& load :
       {"autoload -U compinit && compinit -u -D && source <(" + made + ")",
        "fpath=('" + dir.Path() + "' \\$fpath) && autoload -U compinit && compinit -u -D"}) {
    SCOPED_TRACE(load);
    int status = -1;
    const std::string out =
        RunShell("cd '" + dir.Path() + "' && HOME='" + dir.Path() + "' zsh -f -c \"" + load +
                     " && print -r -- \\$_comps[dizoruz]\" 2>&1",
                 &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "_dizoruz\n");
  }
}

TEST(Completion, EveryShellHasAScriptAndOthersAreRefused) {
  for (const char* shell : {"bash", "zsh", "fish"}) {
    const std::string script = CompletionScript(shell, AllCommands());
    EXPECT_NE(script.find("dizoruz"), std::string::npos) << shell;
    // Every option of every command is offered.
    for (const CommandOptions& command : AllCommands()) {
      for (const OptionEntry& option : command.options) {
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
