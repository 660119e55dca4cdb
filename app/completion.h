// `dizoruz completion bash|zsh|fish`: the shell's completion script for the command line,
// made from the option tables the commands parse with, so it offers exactly what they take.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/option_table.h"

namespace dz {

// The script for `shell` ("bash", "zsh" or "fish") over `commands` (the program, name "",
// first); empty for any other shell.
std::string CompletionScript(std::string_view shell, std::span<const CommandOptions> commands);

// `argv[0]` is "completion", then the shell. Writes the script to standard output; 0, or 2
// for a missing or unknown shell.
int RunCompletionCommand(int argc, char** argv);

}  // namespace dz
