// What a command of the command line accepts, stated once where the command parses its
// arguments, so that its help, the shell completion and the documentation can be checked
// against the same table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dz {

enum class OptionValue {
  kNone,    // a switch
  kText,    // any text (a number, a name)
  kChoice,  // one of `choices`
  kFile,    // a path of a file
  kFolder,  // a path of a folder
};

struct OptionEntry {
  std::string_view flag;  // "--format", "-C"
  OptionValue value = OptionValue::kNone;
  std::string_view value_name;  // "FORMAT", "DIR"; empty for a switch
  std::span<const std::string_view> choices = {};
};

// A command: its name ("" for the program itself), its options, and whether it takes
// operands after them and of which kind (files, or none).
struct CommandOptions {
  std::string_view name;
  std::span<const OptionEntry> options;
  OptionValue operands = OptionValue::kNone;
  std::string_view operand_name = {};                      // "PATTERN...", "IN OUT.pdf"
  std::span<const std::string_view> operand_choices = {};  // for kChoice operands
};

// The usage lines of a command, each option in brackets with its value (the choices joined
// by '|', or the value's name), switches such as --help left out, then the operands; lines
// broken before 80 columns, the later ones indented under the first option:
//   "Usage: dizoruz [-C DIR] find [--category N|NAME] ... PATTERN...\n"
// `lead` comes before the command's name ("dizoruz [-C DIR]").
std::string Synopsis(std::string_view lead, const CommandOptions& command);
// The value of an option as the synopsis shows it: "table|csv|json", "DIR".
std::string ValueText(const OptionEntry& option);

}  // namespace dz
