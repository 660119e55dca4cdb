#include "app/completion.h"

#include <cstdio>

#include "app/command_line.h"

namespace dz {
namespace {

std::string Words(std::span<const std::string_view> words) {
  std::string text;
  for (const std::string_view word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

// The flags of a command, and --version, which every command takes.
std::string FlagWords(const CommandOptions& command) {
  std::string text;
  bool version = false;
  for (const OptionEntry& option : command.options) {
    if (!text.empty()) text += ' ';
    text += option.flag;
    version = version || option.flag == "--version";
  }
  if (!version) text += text.empty() ? "--version" : " --version";
  return text;
}

std::string CommandNames(std::span<const CommandOptions> commands) {
  std::string text;
  for (const CommandOptions& command : commands) {
    if (command.name.empty()) continue;
    if (!text.empty()) text += ' ';
    text += command.name;
  }
  return text;
}

// The flags of the program that take a value, for skipping it: "-C|--drive-a|...".
std::string ProgramValueFlags(const CommandOptions& program, std::string_view separator) {
  std::string text;
  for (const OptionEntry& option : program.options) {
    if (option.value == OptionValue::kNone) continue;
    if (!text.empty()) text += separator;
    text += option.flag;
  }
  return text;
}

// What a shell of the sh family writes for each way of completing a word, and around the
// script: the dialects of bash and zsh.
struct Dialect {
  std::string (*offer)(const std::string& words);  // these words
  std::string_view files;
  std::string_view folders;
  std::string_view head;      // up to the loop over the words before the current one
  std::string_view loop_end;  // after the loop's case
  std::string_view word;      // the loop's word
  std::string_view tail;      // after the function
};

const Dialect kBash = {
    [](const std::string& words) {
      return "COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))";
    },
    "COMPREPLY=($(compgen -f -- \"$cur\"))",
    "COMPREPLY=($(compgen -d -- \"$cur\"))",
    "# bash completion for dizoruz; made by `dizoruz completion bash`\n"
    "_dizoruz() {\n"
    "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" command=\"\" i\n"
    "  (( COMP_CWORD > 0 )) && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
    "  COMPREPLY=()\n"
    "  for (( i = 1; i < COMP_CWORD; i++ )); do\n",
    "  done\n",
    "\"${COMP_WORDS[i]}\"",
    "complete -o filenames -F _dizoruz dizoruz\n",
};

const Dialect kZsh = {
    [](const std::string& words) { return "compadd -- " + words; },
    "_files",
    "_files -/",
    "#compdef dizoruz\n"
    "# zsh completion for dizoruz; made by `dizoruz completion zsh`\n"
    "_dizoruz() {\n"
    "  local cur=${words[CURRENT]} prev=${words[CURRENT-1]} command=\"\" i\n"
    "  for (( i = 2; i < CURRENT; i++ )); do\n",
    "  done\n",
    "${words[i]}",
    // Loaded from the function path the file is the function's body and completes at once;
    // sourced after compinit, it hands the function to the completion system.
    "if [[ $funcstack[1] == _dizoruz ]]; then\n"
    "  _dizoruz \"$@\"\n"
    "elif (( $+functions[compdef] )); then\n"
    "  compdef _dizoruz dizoruz\n"
    "fi\n",
};

// The script of a shell of the sh family: the command is the first word that names one
// (the program's flags and their values skipped); the previous word, when it is a flag
// that takes a value, says what to offer; else the flags of the command for a word that
// starts with '-', or its operands.
std::string ShScript(std::span<const CommandOptions> commands, const Dialect& dialect) {
  const CommandOptions& program = commands.front();
  std::string alternatives = CommandNames(commands);
  for (char& c : alternatives) c = c == ' ' ? '|' : c;
  std::string text = std::string(dialect.head) + "    case " + std::string(dialect.word) +
                     " in\n"
                     "      " +
                     ProgramValueFlags(program, "|") +
                     ") (( i++ )) ;;\n"
                     "      " +
                     alternatives + ") command=" + std::string(dialect.word) +
                     "; break ;;\n"
                     "    esac\n" +
                     std::string(dialect.loop_end) + "  case \"$command:$prev\" in\n";
  for (const CommandOptions& command : commands) {
    for (const OptionEntry& option : command.options) {
      if (option.value == OptionValue::kNone) continue;
      text += "    \"" + std::string(command.name) + ":" + std::string(option.flag) + "\") ";
      switch (option.value) {
        case OptionValue::kFolder:
          text += dialect.folders;
          break;
        case OptionValue::kFile:
          text += dialect.files;
          break;
        case OptionValue::kChoice:
          text += dialect.offer(Words(option.choices));
          break;
        case OptionValue::kText:
        case OptionValue::kNone:
          text += ":";
          break;
      }
      text += "; return ;;\n";
    }
  }
  text +=
      "  esac\n"
      "  case \"$command\" in\n";
  for (const CommandOptions& command : commands) {
    text += "    \"" + std::string(command.name) + "\")\n";
    text += "      if [[ $cur == -* ]]; then\n";
    text += "        " + dialect.offer(FlagWords(command)) + "\n";
    std::string operands;
    if (command.name.empty()) {
      operands = dialect.offer(CommandNames(commands));
    } else if (!command.operand_choices.empty()) {
      operands = dialect.offer(Words(command.operand_choices));
    } else if (command.operands == OptionValue::kFile) {
      operands = dialect.files;
    }
    if (!operands.empty()) text += "      else\n        " + operands + "\n";
    text += "      fi ;;\n";
  }
  text +=
      "  esac\n"
      "}\n";
  return text + std::string(dialect.tail);
}

std::string Fish(std::span<const CommandOptions> commands) {
  // The command of the line: the first word that names one, the program's flags and their
  // values skipped.
  std::string text =
      "# fish completion for dizoruz; made by `dizoruz completion fish`\n"
      "function __dizoruz_command\n"
      "    set -l words (commandline -opc)\n"
      "    set -e words[1]\n"
      "    while set -q words[1]\n"
      "        switch $words[1]\n"
      "            case " +
      ProgramValueFlags(commands.front(), " ") +
      "\n"
      "                set -e words[1]\n"
      "            case " +
      CommandNames(commands) +
      "\n"
      "                echo $words[1]\n"
      "                return 0\n"
      "        end\n"
      "        set -e words[1]\n"
      "    end\n"
      "    return 1\n"
      "end\n"
      "function __dizoruz_is\n"
      "    set -l command (__dizoruz_command); and test \"$command\" = $argv[1]\n"
      "end\n"
      "complete -c dizoruz -f\n"
      "complete -c dizoruz -n 'not __dizoruz_command' -a '" +
      CommandNames(commands) + "'\n";
  for (const CommandOptions& command : commands) {
    const std::string condition = command.name.empty()
                                      ? "'not __dizoruz_command'"
                                      : "'__dizoruz_is " + std::string(command.name) + "'";
    const std::string head = "complete -c dizoruz -n " + condition;
    for (const OptionEntry& option : command.options) {
      const std::string_view flag = option.flag;
      text += head + (flag.size() == 2 ? " -s " : " -l ") +
              std::string(flag.substr(flag.size() == 2 ? 1 : 2));
      switch (option.value) {
        case OptionValue::kFolder:
          text += " -x -a '(__fish_complete_directories)'";
          break;
        case OptionValue::kFile:
          text += " -r -F";
          break;
        case OptionValue::kChoice:
          text += " -x -a '" + Words(option.choices) + "'";
          break;
        case OptionValue::kText:
          text += " -x";
          break;
        case OptionValue::kNone:
          break;
      }
      text += "\n";
    }
    if (!command.name.empty()) {
      if (!command.operand_choices.empty()) {
        text += head + " -x -a '" + Words(command.operand_choices) + "'\n";
      } else if (command.operands == OptionValue::kFile) {
        text += head + " -F\n";
      }
      if (FlagWords(command).find("--version") != std::string::npos) {
        text += head + " -l version\n";
      }
    }
  }
  return text;
}

}  // namespace

std::string CompletionScript(std::string_view shell, std::span<const CommandOptions> commands) {
  if (commands.empty()) return {};
  if (shell == "bash") return ShScript(commands, kBash);
  if (shell == "zsh") return ShScript(commands, kZsh);
  if (shell == "fish") return Fish(commands);
  return {};
}

int RunCompletionCommand(int argc, char** argv) {
  const CommandOptions* self = nullptr;
  for (const CommandOptions& command : AllCommands()) {
    if (command.name == "completion") self = &command;
  }
  const std::string usage = Synopsis("dizoruz", *self);
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(usage.c_str(), stdout);
    std::printf(
        "Writes the completion script of the shell to standard output. Load it at once with\n"
        "  source <(dizoruz completion bash)\n"
        "or keep it where the shell finds it; make install puts all three there.\n");
    return 0;
  }
  const std::string script = argc == 2 ? CompletionScript(argv[1], AllCommands()) : std::string();
  if (script.empty()) {
    std::fprintf(stderr, "dizoruz completion: name the shell: bash, zsh or fish\n%s",
                 usage.c_str());
    return 2;
  }
  std::fwrite(script.data(), 1, script.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace dz
