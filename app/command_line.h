// The program's command line: its options and their meaning, the commands beside the
// interactive program, the version, and the catalogue folder every command works in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/option_table.h"

namespace dz {

// "dizoruz 1.0.0".
std::string_view VersionText();

struct ProgramOptions {
  std::string directory;  // -C DIR, else DIZORUZ_DIR; empty: the working directory
  std::string drive_a;
  std::string feed;
  std::string printer;
  std::string printer_encoding = "cp437";
  std::string printer_labels;  // empty: the labels go to the printer
  std::string keys;
  std::string dump_screen;
  bool help = false;
  bool version = false;
};

// Parses the interactive program's arguments (argv[1] on). The paths of --drive-a, --feed,
// --printer, --printer-labels, --keys and --dump-screen (and of their environment variables)
// are made absolute from the working directory the program was started in, before -C takes
// effect. Returns an empty text on success, else the message for the user.
std::string ParseProgramOptions(int argc, char** argv, ProgramOptions& options);

// The catalogue folder: `given` (from -C), else DIZORUZ_DIR, else "" (the working
// directory).
std::string CatalogueFolder(const std::string& given);

// The program's --help: every command's synopsis and the options explained.
std::string ProgramHelp();

// Every command of the command line, the interactive program (name "") first.
std::span<const CommandOptions> AllCommands();

}  // namespace dz
