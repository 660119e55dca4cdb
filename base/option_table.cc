/*
 * Builds the usage text from an option table: ValueText words one option's value, and Synopsis
 * joins the bracketed items behind the command's name, breaking lines as it goes.
 */
#include "base/option_table.h"

namespace dz {

std::string ValueText(const OptionEntry& option) {
  if (option.value != OptionValue::kChoice) return std::string(option.value_name);
  std::string text;
  for (const std::string_view choice : option.choices) {
    if (!text.empty()) text += '|';
    text += choice;
  }
  return text;
}

std::string Synopsis(std::string_view lead, const CommandOptions& command) {
  constexpr size_t kWidth = 79;
  std::string head = "Usage: " + std::string(lead);
  if (!command.name.empty()) head += " " + std::string(command.name);
  const size_t indent = head.size() + 1;
  std::string text = head;
  size_t line_start = 0;
  const auto add = [&](const std::string& item) {
    // The 1 is the blank before the item: at 70 columns an item of 8 still fits and one of 9 goes
    // to a new line. The second condition keeps the first item on the line of the head, however
    // wide it is.
    if (text.size() - line_start + 1 + item.size() > kWidth && text.size() - line_start > indent) {
      text += '\n';
      line_start = text.size();
      // One blank short of the indent, as the blank added next makes it up.
      text.append(indent - 1, ' ');
    }
    text += ' ';
    text += item;
  };
  for (const OptionEntry& option : command.options) {
    // --help and --version are said once for every command, not in each usage line.
    if (option.flag == "--help" || option.flag == "--version") continue;
    add(option.value == OptionValue::kNone
            ? "[" + std::string(option.flag) + "]"
            : "[" + std::string(option.flag) + " " + ValueText(option) + "]");
  }
  if (!command.operand_choices.empty()) {
    std::string choices;
    for (const std::string_view choice : command.operand_choices) {
      if (!choices.empty()) choices += '|';
      choices += choice;
    }
    add(choices);
  } else if (!command.operand_name.empty()) {
    add(std::string(command.operand_name));
  }
  return text + "\n";
}

}  // namespace dz
