/*
 * Turns the arguments and three environment variables into a ProgramOptions, and holds the table
 * of commands that the help and the shell completions are built from. The parser does not read
 * that table: it matches flags against a second one, which ties a flag to the field its value is
 * stored in. Parsing collects values first, then fills gaps from the environment, then checks
 * combinations, and makes paths absolute last. The caller must parse before it changes the working
 * directory, since relative paths are resolved against it.
 */
#include "app/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "hostfiles/catalogue_files.h"
#include "printers/pdf_printer.h"
#include "queries/print_pdf_command.h"
#include "queries/query_commands.h"
#include "unattended/index_command.h"

namespace dz {
namespace {

// Offered by the completion scripts; ParseProgramOptions compares with its own literals, so a new
// encoding has to be added in both places.
constexpr std::string_view kPrinterEncodings[] = {"cp437", "utf8"};
constexpr OptionEntry kProgramOptions[] = {
    {"-C", OptionValue::kFolder, "DIR", {}},
    {"--drive-a", OptionValue::kFile, "SOURCE", {}},
    {"--feed", OptionValue::kFile, "FOLDER|LIST", {}},
    {"--printer", OptionValue::kFile, "TARGET", {}},
    {"--printer-encoding", OptionValue::kChoice, "ENCODING", kPrinterEncodings},
    {"--printer-labels", OptionValue::kFile, "TARGET", {}},
    {"--keys", OptionValue::kFile, "SCRIPT", {}},
    {"--dump-screen", OptionValue::kFile, "FILE", {}},
    {"--help", OptionValue::kNone, "", {}},
    {"--version", OptionValue::kNone, "", {}},
};

constexpr std::string_view kShells[] = {"bash", "zsh", "fish"};
// --version is left out although these commands take it: the completion code adds it to a command
// whose table lacks it.
constexpr OptionEntry kHelpOnly[] = {{"--help", OptionValue::kNone, "", {}}};

// Built once, on the first call, and not changed afterwards, so the span AllCommands() returns
// stays valid. The program's own entry must stay first: the completion scripts take the front
// entry as the program.
const std::vector<CommandOptions>& Commands() {
  static const std::vector<CommandOptions> commands = [] {
    std::vector<CommandOptions> all = {{"", kProgramOptions, OptionValue::kNone, "", {}}};
    all.push_back(IndexCommandOptions());
    for (const CommandOptions& query : QueryCommandOptionss()) all.push_back(query);
    all.push_back(PrintPdfCommandOptions());
    all.push_back({"completion", kHelpOnly, OptionValue::kChoice, "SHELL", kShells});
    all.push_back({"version", kHelpOnly, OptionValue::kNone, "", {}});
    return all;
  }();
  return commands;
}

// Where each option's value goes.
struct Destination {
  std::string_view flag;
  std::string ProgramOptions::*field;
};
// An option that takes a value needs a row here as well as in kProgramOptions; without one the
// parser answers "unknown option".
constexpr Destination kDestinations[] = {
    {"-C", &ProgramOptions::directory},
    {"--drive-a", &ProgramOptions::drive_a},
    {"--feed", &ProgramOptions::feed},
    {"--printer", &ProgramOptions::printer},
    {"--printer-encoding", &ProgramOptions::printer_encoding},
    {"--printer-labels", &ProgramOptions::printer_labels},
    {"--keys", &ProgramOptions::keys},
    {"--dump-screen", &ProgramOptions::dump_screen},
};

// A path as the user meant it: from the folder the program was started in.
std::string Absolute(const std::string& path) {
  // Empty has to stay empty, because later code reads it as "not given". A leading '|' marks a
  // command, not a path: started in /home/u, "a.prn" becomes "/home/u/a.prn" while "|lpr" is kept
  // as it is.
  if (path.empty() || path[0] == '|') return path;
  return std::filesystem::absolute(path).string();
}

// An unset variable and one set to nothing give the same result, empty.
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

constexpr std::string_view kOptionsExplained =
    "\n"
    "  -C DIR              the catalogue folder (FILTYPS.DAT, DISK1.IDX, DISK2.IDX,\n"
    "                      TEMP.FIL); else DIZORUZ_DIR, else the working directory\n"
    "  --drive-a SOURCE    what stands for drive A: a folder, a diskette image (.img .ima\n"
    "                      .dsk .vfd .flp) or a diskette device; also DIZORUZ_DRIVE_A\n"
    "  --feed FOLDER|LIST  feed drive A: from diskette images, one for every diskette\n"
    "                      prompt: the images of FOLDER by name, or those LIST names\n"
    "  --printer TARGET    where LPT1: prints: a file (appended), |COMMAND, or a device;\n"
    "                      a PDF (a name ending in .pdf); also DIZORUZ_PRINTER;\n"
    "                      default LPT1.PRN in the catalogue folder\n"
    "  --printer-encoding cp437|utf8\n"
    "                      cp437 (the raw bytes, default) or utf8 (readable text) for a\n"
    "                      file or |COMMAND printer\n"
    "  --printer-labels TARGET\n"
    "                      the diskette labels to a printer of their own (a file,\n"
    "                      |COMMAND, a device, or a PDF of label sheets)\n"
    "  --keys SCRIPT       run headless, pressing the keys of SCRIPT\n"
    "  --dump-screen FILE  headless: write the last screen to FILE\n"
    "  --help              this text\n"
    "  --version           the program's version (also after any command)\n"
    "Relative paths of --drive-a, --feed, --printer, --printer-labels, --keys and\n"
    "--dump-screen (and of "
    "DIZORUZ_DRIVE_A and DIZORUZ_PRINTER) are taken from the folder the program\n"
    "was started in, not from -C DIR.\n"
    "\n";

constexpr std::string_view kOtherCommands =
    "  dizoruz print-pdf IN OUT.pdf       draw a printout (raw or UTF-8) as a PDF\n"
    "  dizoruz completion bash|zsh|fish   the shell completion script\n"
    "  dizoruz version                    the program's version\n";

}  // namespace

// The two literals are joined at compile time, so DIZORUZ_VERSION must be a string literal; the
// view refers to static storage.
std::string_view VersionText() { return "dizoruz " DIZORUZ_VERSION; }

std::span<const CommandOptions> AllCommands() { return Commands(); }

std::string CatalogueFolder(const std::string& given) {
  return given.empty() ? FromEnvironment("DIZORUZ_DIR") : given;
}

std::string ProgramHelp() {
  std::string text;
  for (const CommandOptions& command : Commands()) {
    // The queries and index work on the catalogue, so -C DIR goes with them.
    const bool on_catalogue = IsQueryCommand(command.name) || IsIndexCommand(command.name);
    std::string line = Synopsis(on_catalogue ? "dizoruz [-C DIR]" : "dizoruz", command);
    // Every synopsis after the first has its first six characters overwritten with six blanks,
    // which keeps the rest in the same column.
    if (!text.empty()) line.replace(0, 6, 6, ' ');
    text += line;
  }
  text += kOptionsExplained;
  text += IndexCommandHelp();
  text += QueryCommandsHelp();
  text += kOtherCommands;
  return text;
}

// --help and --version return at once, before any default or check, but an error in an earlier
// argument wins. On an error the options are left partly filled, with paths still as typed.
std::string ParseProgramOptions(int argc, char** argv, ProgramOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "-h" || flag == "--help") {
      options.help = true;
      return {};
    }
    if (flag == "--version") {
      options.version = true;
      return {};
    }
    std::string* target = nullptr;
    for (const Destination& known : kDestinations) {
      if (flag == known.flag) target = &(options.*known.field);
    }
    if (target == nullptr) {
      return "unknown option '" + std::string(flag) + "'";
    }
    // The next argument is taken whatever it looks like: "--printer --keys s" sets the printer to
    // "--keys" and then fails on "s". A repeated option keeps its last value.
    if (i + 1 >= argc) {
      return "option '" + std::string(flag) + "' needs a value";
    }
    *target = argv[++i];
  }
  options.directory = CatalogueFolder(options.directory);
  // The variable is ignored when --feed is given; otherwise having it set would make every --feed
  // run fail the check for both below.
  if (options.drive_a.empty() && options.feed.empty()) {
    options.drive_a = FromEnvironment("DIZORUZ_DRIVE_A");
  }
  if (options.printer.empty()) {
    options.printer = FromEnvironment("DIZORUZ_PRINTER");
  }
  if (options.printer_encoding != "cp437" && options.printer_encoding != "utf8") {
    return "unknown printer encoding '" + options.printer_encoding + "' (cp437 or utf8)";
  }
  // utf8 is refused only when no text target is left to use it. With "--printer a.pdf
  // --printer-labels l.txt" it passes, and applies to the labels alone.
  if (options.printer_encoding == "utf8" && IsPdfTarget(options.printer) &&
      (options.printer_labels.empty() || IsPdfTarget(options.printer_labels))) {
    return "--printer-encoding utf8 does not apply to a PDF printer";
  }
  if (!options.feed.empty() && !options.drive_a.empty()) {
    return "--feed and --drive-a both say what is in drive A:; give one";
  }
  if (!options.dump_screen.empty() && options.keys.empty()) {
    return "--dump-screen goes with --keys";
  }
  // Runs after the directory is settled, because the check needs it. A printer from
  // DIZORUZ_PRINTER is reported under --printer too.
  for (const auto& [flag, target] : {std::pair{"--printer", options.printer},
                                     std::pair{"--printer-labels", options.printer_labels}}) {
    if (std::string problem = PrinterTargetProblem(flag, target, options.directory);
        !problem.empty()) {
      return problem;
    }
  }
  // The directory is not converted: main enters it from the starting folder, where a relative one
  // still resolves. An empty printer stays empty, so main's default LPT1.PRN lands in the
  // catalogue folder.
  options.drive_a = Absolute(options.drive_a);
  options.feed = Absolute(options.feed);
  options.printer = Absolute(options.printer);
  options.printer_labels = Absolute(options.printer_labels);
  options.keys = Absolute(options.keys);
  options.dump_screen = Absolute(options.dump_screen);
  return {};
}

}  // namespace dz
