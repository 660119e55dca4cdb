// `dizoruz index`: the indexing run of F1 without the screen. A rules file gives every file
// its category, and the run writes what it writes when the same answers are typed:
// FILTYPS.DAT, DISK1.IDX, TEMP.FIL, disk2.idx, FEED.LOG, the database and the labels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/option_table.h"
#include "pc/printer_port.h"

namespace dz {

bool IsIndexCommand(std::string_view name);
const CommandOptions& IndexCommandOptions();
// The lines about the command for the program's own --help.
std::string_view IndexCommandHelp();

// Makes the printer of a target as the interactive program does ("" for LPT1.PRN).
using PrinterMaker = std::function<std::unique_ptr<PrinterPort>(const std::string& target)>;

// Runs `index` (argv[0]) with its arguments on the catalogue in `folder` ("" for the working
// directory); paths on the command line are taken from the working directory. Exit status:
// 0 done, 1 the run ended on an error (the diskette in progress is taken back), 2 a bad
// argument, rules that cannot be read or a catalogue in use, 130 stopped by Ctrl+C (or
// SIGTERM) between two diskettes.
int RunIndexCommand(int argc, char** argv, const std::string& folder,
                    const PrinterMaker& make_printer);

}  // namespace dz
