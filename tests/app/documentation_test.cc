// The README, the manual page and every --help give the same commands with the same options
// and the same choices of values as the tables the commands parse with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/support/shell.h"

namespace dz {
namespace {

// Per command ("" the program): its options that take a value, each as "--flag", with its
// choices ("--format csv|json") where it has a fixed set, and "operand a|b" for a choice of
// operands.
using Synopses = std::map<std::string, std::set<std::string>>;

bool IsChoiceList(const std::string& token) {
  if (token.find('|') == std::string::npos) return false;
  for (const char c : token) {
    if (!(c == '|' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool IsCommand(const std::string& word) {
  for (const CommandOptions& command : AllCommands()) {
    if (!command.name.empty() && command.name == word) return true;
  }
  return false;
}

// One synopsis: "dizoruz [-C DIR] find [--format table|csv] PATTERN...". A line naming no
// command the program has ("dizoruz COMMAND --help") is left out.
void AddSynopsis(const std::string& line, Synopses& synopses) {
  std::istringstream words(line);
  std::vector<std::string> tokens;
  for (std::string word; words >> word;) {
    std::string bare;
    for (const char c : word) {
      if (c != '[' && c != ']') bare += c;
    }
    if (!bare.empty() && bare != "|") tokens.push_back(bare);
  }
  if (tokens.empty() || tokens[0] != "dizoruz") return;
  std::string command;
  bool named = false;
  std::set<std::string> found;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token[0] == '-') {
      const bool has_value =
          i + 1 < tokens.size() && tokens[i + 1][0] != '-' && !IsCommand(tokens[i + 1]);
      if (has_value) {
        found.insert(IsChoiceList(tokens[i + 1]) ? token + " " + tokens[i + 1] : token);
        ++i;
      }
    } else if (!named && IsCommand(token)) {
      // The options before a command's name are the program's -C, not the command's.
      command = token;
      named = true;
      found.clear();
    } else if (named) {
      if (IsChoiceList(token)) found.insert("operand " + token);
    } else {
      return;
    }
  }
  synopses[command].insert(found.begin(), found.end());
}

Synopses FromSpecs() {
  Synopses synopses;
  for (const CommandOptions& command : AllCommands()) {
    std::set<std::string>& found = synopses[std::string(command.name)];
    for (const OptionEntry& option : command.options) {
      if (option.value == OptionValue::kNone) continue;
      found.insert(option.value == OptionValue::kChoice
                       ? std::string(option.flag) + " " + ValueText(option)
                       : std::string(option.flag));
    }
    if (!command.operand_choices.empty()) {
      std::string choices;
      for (const std::string_view choice : command.operand_choices) {
        choices += (choices.empty() ? "" : "|") + std::string(choice);
      }
      found.insert("operand " + choices);
    }
  }
  return synopses;
}

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(DIZORUZ_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README's synopses: the indented lines of its code blocks that start with the
// program's name, and the lines that continue them.
Synopses FromReadme() {
  Synopses synopses;
  std::istringstream lines(ReadSource("README.md"));
  std::string synopsis;
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(' ');
    const bool code = line.rfind("    ", 0) == 0 && first != std::string::npos;
    if (code && line.compare(first, 8, "dizoruz ") == 0) {
      AddSynopsis(synopsis, synopses);
      synopsis = line.substr(first, line.find("  #") - first);  // no trailing comment
    } else if (code && first > 4 && !synopsis.empty()) {
      synopsis += " " + line.substr(first);
    } else {
      AddSynopsis(synopsis, synopses);
      synopsis.clear();
    }
  }
  AddSynopsis(synopsis, synopses);
  return synopses;
}

// The manual page's SYNOPSIS: its macro lines as they read, one synopsis per .br.
Synopses FromManualPage() {
  Synopses synopses;
  const std::string page = ReadSource("docs/dizoruz.1");
  const size_t start = page.find(".SH SYNOPSIS\n");
  const size_t end = page.find(".SH ", start + 1);
  EXPECT_NE(start, std::string::npos);
  std::istringstream lines(page.substr(start, end - start));
  std::string synopsis;
  std::getline(lines, synopsis);  // the heading
  synopsis.clear();
  for (std::string line; std::getline(lines, line);) {
    if (line == ".br") {
      AddSynopsis(synopsis, synopses);
      synopsis.clear();
      continue;
    }
    // ".RB [ \-\-by" is "[--by": the alternating macros join their arguments.
    const size_t space = line.find(' ');
    const std::string macro = line.substr(0, space);
    std::string text;
    bool quoted = false;
    for (size_t i = space == std::string::npos ? line.size() : space + 1; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
        text += '-';
        ++i;
      } else if (c == ' ' && !quoted && macro.size() == 3) {
        continue;
      } else {
        text += c;
      }
    }
    synopsis += " " + text;
  }
  AddSynopsis(synopsis, synopses);
  return synopses;
}

// The usage lines that `dizoruz --help` and `dizoruz COMMAND --help` print.
Synopses FromHelp() {
  Synopses synopses;
  std::vector<std::string> runs = {"--help"};
  for (const CommandOptions& command : AllCommands()) {
    if (!command.name.empty()) {
      runs.push_back(std::string(command.name) + " --help");
    }
  }
  for (const std::string& run : runs) {
    const std::string help = testing::RunShell(std::string("'") + DIZORUZ_BINARY + "' " + run);
    std::istringstream lines(help);
    std::string synopsis;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
      const size_t first = line.find_first_not_of(' ');
      if (line.rfind("Usage: ", 0) == 0) {
        line = line.substr(7);
      } else if (line.compare(first, 8, "dizoruz ") != 0) {
        synopsis += " " + line.substr(first);
        continue;
      } else {
        line = line.substr(first);
      }
      AddSynopsis(synopsis, synopses);
      synopsis = line;
    }
    AddSynopsis(synopsis, synopses);
  }
  return synopses;
}

std::string Shown(const Synopses& synopses) {
  std::string text;
  for (const auto& [command, options] : synopses) {
    text += (command.empty() ? "(program)" : command) + ":";
    for (const std::string& option : options) text += " [" + option + "]";
    text += "\n";
  }
  return text;
}

TEST(Documentation, ReadmeManualPageAndHelpGiveTheOptionsTheCommandsTake) {
  const Synopses specs = FromSpecs();
  ASSERT_EQ(specs.count("find"), 1u);
  EXPECT_EQ(Shown(FromReadme()), Shown(specs)) << "README.md";
  EXPECT_EQ(Shown(FromManualPage()), Shown(specs)) << "docs/dizoruz.1";
  EXPECT_EQ(Shown(FromHelp()), Shown(specs)) << "--help";
}

// The manual's DESCRIPTION names every command, each in bold (".B scan", ".BR find ,").
TEST(Documentation, ManualPageDescriptionNamesEveryCommand) {
  const std::string page = ReadSource("docs/dizoruz.1");
  const size_t start = page.find(".SH DESCRIPTION\n");
  ASSERT_NE(start, std::string::npos);
  std::istringstream lines(page.substr(start, page.find(".SH ", start + 1) - start));
  std::set<std::string> named;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string macro, word;
    words >> macro >> word;
    if (macro != ".B" && macro != ".BR") continue;
    for (size_t at = word.find("\\-"); at != std::string::npos; at = word.find("\\-")) {
      word.erase(at, 1);
    }
    named.insert(word);
  }
  for (const CommandOptions& command : AllCommands()) {
    if (command.name.empty()) continue;
    EXPECT_EQ(named.count(std::string(command.name)), 1u) << command.name;
  }
}

}  // namespace
}  // namespace dz
