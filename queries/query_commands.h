// The catalogue queries of the command line: find, export and duplicates. They read the
// index and the category names of the working directory, never write them, and may run
// while the interactive program is indexing in another terminal.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/option_table.h"

namespace dz {

// Whether `name` is the name of one of the query commands.
bool IsQueryCommand(std::string_view name);

// Runs the query command named by argv[0] with its arguments on the working directory,
// writing to standard output and standard error. The exit status: 0 when something was
// found, 1 when nothing was (find, duplicates), 2 for a bad argument or a catalogue that
// cannot be read.
int RunQueryCommand(int argc, char** argv);

// The same on the catalogue of `directory`; `args` starts with the command's name.
int RunQuery(const std::vector<std::string>& args, const std::string& directory, std::FILE* out,
             std::FILE* err);

// The options of find, export and duplicates, as they parse them.
std::span<const CommandOptions> QueryCommandOptionss();

// The lines about these commands for the program's own --help.
std::string_view QueryCommandsHelp();

}  // namespace dz
