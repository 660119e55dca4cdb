// dizoruz: the diskette cataloguer. Reads the command line, sets up the host's devices and
// a front end, and runs the program in the working directory.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/shell.h"
#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "drives/diskette_feed.h"
#include "drives/drive_source.h"
#include "frontends/headless_front_end.h"
#include "frontends/terminal_front_end.h"
#include "hostfiles/dos_files.h"
#include "pc/clock.h"
#include "printers/pdf_printer.h"
#include "printers/printer_targets.h"
#include "printers/utf8_printer.h"
#include "program/program.h"
#include "queries/print_pdf_command.h"
#include "queries/query_commands.h"
#include "runtime/runtime.h"

namespace {

constexpr const char* kUsage =
    "usage: dizoruz [-C DIR] [--drive-a SOURCE] [--printer TARGET]\n"
    "               [--printer-encoding cp437|utf8] [--feed FOLDER|LIST]\n"
    "               [--keys SCRIPT [--dump-screen FILE]]\n"
    "       dizoruz print-pdf IN OUT.pdf\n"
    "\n"
    "  -C DIR              work in DIR (FILTYPS.DAT, DISK1.IDX, disk2.idx, TEMP.FIL)\n"
    "  --drive-a SOURCE    what stands for drive A: a folder, a diskette image (.img .ima\n"
    "                      .dsk .vfd .flp) or a diskette device; also DIZORUZ_DRIVE_A\n"
    "  --feed FOLDER|LIST  feed drive A: from diskette images, one for every diskette\n"
    "                      prompt: the images of FOLDER by name, or those LIST names\n"
    "  --printer TARGET    where LPT1: prints: a file (appended), |COMMAND, or a device;\n"
    "                      a PDF (a name ending in .pdf); also DIZORUZ_PRINTER;\n"
    "                      default LPT1.PRN in the working directory\n"
    "  --printer-encoding  cp437 (the raw bytes, default) or utf8 (readable text) for a\n"
    "                      file or |COMMAND printer\n"
    "  --keys SCRIPT       run headless, pressing the keys of SCRIPT\n"
    "  --dump-screen FILE  headless: write the last screen to FILE\n"
    "\n";

struct Options {
  std::string directory;
  std::string drive_a;
  std::string feed;
  std::string printer;
  std::string printer_encoding = "cp437";
  std::string keys;
  std::string dump_screen;
};

// Flags name files relative to where the program was started, before -C moves.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '|') {
    return path;
  }
  return std::filesystem::absolute(path).string();
}

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The flags that take a value, and the option each value goes to.
struct ValueFlag {
  std::string_view flag;
  std::string Options::*option;
};
constexpr ValueFlag kValueFlags[] = {
    {"-C", &Options::directory},
    {"--drive-a", &Options::drive_a},
    {"--feed", &Options::feed},
    {"--printer", &Options::printer},
    {"--printer-encoding", &Options::printer_encoding},
    {"--keys", &Options::keys},
    {"--dump-screen", &Options::dump_screen},
};

// Returns an empty text on success, else the message for the user.
std::string ParseOptions(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "-h" || flag == "--help") {
      help = true;
      return {};
    }
    std::string* target = nullptr;
    for (const ValueFlag& known : kValueFlags) {
      if (flag == known.flag) target = &(options.*known.option);
    }
    if (target == nullptr) {
      return "unknown option '" + std::string(flag) + "'";
    }
    if (i + 1 >= argc) {
      return "option '" + std::string(flag) + "' needs a value";
    }
    *target = argv[++i];
  }
  if (options.drive_a.empty() && options.feed.empty()) {
    options.drive_a = FromEnvironment("DIZORUZ_DRIVE_A");
  }
  if (options.printer.empty()) {
    options.printer = FromEnvironment("DIZORUZ_PRINTER");
  }
  if (options.printer_encoding != "cp437" && options.printer_encoding != "utf8") {
    return "unknown printer encoding '" + options.printer_encoding + "' (cp437 or utf8)";
  }
  if (options.printer_encoding == "utf8" && dz::IsPdfTarget(options.printer)) {
    return "--printer-encoding utf8 does not apply to a PDF printer";
  }
  if (!options.feed.empty() && !options.drive_a.empty()) {
    return "--feed and --drive-a both say what is in drive A:; give one";
  }
  if (!options.dump_screen.empty() && options.keys.empty()) {
    return "--dump-screen goes with --keys";
  }
  options.drive_a = Absolute(options.drive_a);
  options.feed = Absolute(options.feed);
  options.printer = Absolute(options.printer);
  options.keys = Absolute(options.keys);
  options.dump_screen = Absolute(options.dump_screen);
  return {};
}

int ExitStatus(dz::EndReason reason) {
  switch (reason) {
    case dz::EndReason::kQuit:
    case dz::EndReason::kBreak:
      return 0;
    case dz::EndReason::kError:
      return 1;
    case dz::EndReason::kScriptEnded:
      return 3;
    case dz::EndReason::kWaitTimedOut:
      return 4;
  }
  return 1;
}

std::unique_ptr<dz::PrinterPort> MakePrinter(const Options& options) {
  const std::string target = options.printer.empty() ? "LPT1.PRN" : options.printer;
  std::unique_ptr<dz::PrinterPort> printer =
      dz::IsPdfTarget(target) ? dz::MakePdfPrinter(target) : dz::MakePrinterTarget(target);
  if (options.printer_encoding == "utf8") {
    printer = dz::WrapUtf8(std::move(printer));
  }
  return printer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "print-pdf") {
    return dz::RunPrintPdfCommand(argc - 1, argv + 1);
  }
  // Catalogue queries: `dizoruz [-C DIR] find|export|duplicates ...`.
  int at = 1;
  const char* query_directory = nullptr;
  while (at + 1 < argc && std::string_view(argv[at]) == "-C") {
    query_directory = argv[at + 1];
    at += 2;
  }
  if (at < argc && dz::IsQueryCommand(argv[at])) {
    if (query_directory != nullptr && chdir(query_directory) != 0) {
      std::fprintf(stderr, "dizoruz: cannot work in '%s': %s\n", query_directory,
                   std::strerror(errno));
      return 2;
    }
    return dz::RunQueryCommand(argc - at, argv + at);
  }
  Options options;
  bool help = false;
  if (const std::string problem = ParseOptions(argc, argv, options, help); !problem.empty()) {
    std::fprintf(stderr, "dizoruz: %s\n%s", problem.c_str(), kUsage);
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    const std::string_view query_help = dz::QueryCommandsHelp();
    std::fwrite(query_help.data(), 1, query_help.size(), stdout);
    return 0;
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
    std::fprintf(stderr, "dizoruz: cannot work in '%s': %s\n", options.directory.c_str(),
                 std::strerror(errno));
    return 2;
  }
  if (options.keys.empty() && !isatty(STDIN_FILENO)) {
    std::fputs("dizoruz: standard input is not a terminal; use --keys SCRIPT to run headless\n",
               stderr);
    return 2;
  }
  if (!options.keys.empty()) {
    if (const std::string problem = dz::KeyScriptError(options.keys); !problem.empty()) {
      std::fprintf(stderr, "dizoruz: %s\n", problem.c_str());
      return 2;
    }
  }

  dz::ScreenGrid screen;
  std::unique_ptr<dz::FrontEnd> front_end =
      options.keys.empty() ? dz::MakeTerminalFrontEnd(screen)
                           : dz::MakeHeadlessFrontEnd(screen, options.keys, options.dump_screen);
  if (!front_end) {
    return 2;
  }
  dz::DosFiles files(".");
  std::unique_ptr<dz::PrinterPort> printer = MakePrinter(options);
  std::unique_ptr<dz::DriveA> drive_a;
  dz::DisketteChanger* changer = nullptr;
  if (!options.feed.empty()) {
    std::string problem;
    std::unique_ptr<dz::DisketteFeed> feed = dz::DisketteFeed::Open(options.feed, problem);
    if (!feed) {
      std::fprintf(stderr, "dizoruz: --feed: %s\n", problem.c_str());
      return 2;
    }
    changer = feed.get();
    drive_a = std::move(feed);
  } else {
    drive_a = dz::MakeDriveA(options.drive_a);
  }
  dz::LocalClock clock;

  // Every diskette indexed also goes to the catalogue database; what fails there is said
  // once the terminal is back, and changes nothing of the run.
  dz::CatalogRecorder recorder(dz::CatalogDbPath(files));

  dz::Runtime runtime({screen, *front_end, *printer, *drive_a, clock, files, changer, &recorder});
  dz::Program program(runtime);
  const dz::EndReason reason = dz::RunProgram(program);
  front_end->Finish();
  recorder.ReportProblems(stderr);
  return ExitStatus(reason);
}
