// dizoruz: the diskette cataloguer. Reads the command line, sets up the host's devices and
// a front end, and runs the program in the working directory.
#include <sys/stat.h>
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
#include <vector>

#include "app/command_line.h"
#include "app/completion.h"
#include "app/shell.h"
#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "drives/diskette_feed.h"
#include "drives/drive_source.h"
#include "frontends/headless_front_end.h"
#include "frontends/terminal_front_end.h"
#include "hostfiles/catalogue_lock.h"
#include "hostfiles/dos_files.h"
#include "pc/clock.h"
#include "printers/label_router.h"
#include "printers/pdf_printer.h"
#include "printers/printer_targets.h"
#include "printers/utf8_printer.h"
#include "program/program.h"
#include "queries/print_pdf_command.h"
#include "queries/query_commands.h"
#include "runtime/runtime.h"
#include "unattended/index_command.h"

namespace {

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
    case dz::EndReason::kScriptFailed:
      return 2;
  }
  return 1;
}

// A target that already holds a printout: a file that exists and is not empty.
bool HoldsAPrintout(const std::string& target) {
  struct stat status {};
  return target[0] != '|' && stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_size > 0;
}

std::unique_ptr<dz::PrinterPort> MakeTarget(const std::string& target,
                                            const std::string& encoding) {
  if (dz::IsPdfTarget(target)) return dz::MakePdfPrinter(target);
  const bool fresh = !HoldsAPrintout(target);
  std::unique_ptr<dz::PrinterPort> printer = dz::MakePrinterTarget(target);
  if (encoding == "utf8") printer = dz::WrapUtf8(std::move(printer), fresh);
  return printer;
}

std::unique_ptr<dz::PrinterPort> MakePrinter(const dz::ProgramOptions& options) {
  const std::string target = options.printer.empty() ? "LPT1.PRN" : options.printer;
  std::unique_ptr<dz::PrinterPort> printer = MakeTarget(target, options.printer_encoding);
  if (options.printer_labels.empty()) return printer;
  return std::make_unique<dz::LabelRouter>(
      std::move(printer), MakeTarget(options.printer_labels, options.printer_encoding));
}

// Whether a command's arguments ask for the version: --version before any "--".
bool AsksForVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--version") return true;
  }
  return false;
}

int PrintVersion() {
  std::printf("%.*s\n", static_cast<int>(dz::VersionText().size()), dz::VersionText().data());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

bool EnterFolder(const std::string& folder) {
  if (folder.empty() || chdir(folder.c_str()) == 0) return true;
  std::fprintf(stderr, "dizoruz: cannot work in '%s': %s\n", folder.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // `dizoruz [-C DIR] COMMAND ...` for the commands beside the interactive program.
  int at = 1;
  std::string directory;
  while (at + 1 < argc && std::string_view(argv[at]) == "-C") {
    directory = argv[at + 1];
    at += 2;
  }
  if (at < argc) {
    const std::string_view command = argv[at];
    const bool known = command == "version" || command == "print-pdf" || command == "completion" ||
                       dz::IsQueryCommand(command) || dz::IsIndexCommand(command);
    if (known && AsksForVersion(argc - at, argv + at)) return PrintVersion();
    if (command == "version") {
      if (at + 1 == argc) return PrintVersion();
      if (at + 2 == argc && std::string_view(argv[at + 1]) == "--help") {
        std::fputs("Usage: dizoruz version\n\nShows the program's version, as --version does.\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      }
      std::fputs("dizoruz version: takes no arguments\n", stderr);
      return 2;
    }
    // Files named on the command line are taken from where the program was started.
    if (command == "print-pdf") return dz::RunPrintPdfCommand(argc - at, argv + at);
    if (command == "completion") return dz::RunCompletionCommand(argc - at, argv + at);
    if (dz::IsIndexCommand(command)) {
      return dz::RunIndexCommand(argc - at, argv + at, dz::CatalogueFolder(directory),
                                 [](const std::string& target) {
                                   return MakeTarget(target.empty() ? "LPT1.PRN" : target, "cp437");
                                 });
    }
    if (dz::IsQueryCommand(command)) {
      std::vector<std::string> args(argv + at, argv + argc);
      // scan's SOURCE and feed folder too, as --drive-a is.
      for (size_t i = 1; command == "scan" && i < args.size(); ++i) {
        const bool source = args.size() == 3 && i == 2 && !args[i].starts_with("-");
        if (source || args[i - 1] == "--feed") {
          args[i] = std::filesystem::absolute(args[i]).string();
        }
      }
      if (!EnterFolder(dz::CatalogueFolder(directory))) return 2;
      return dz::RunQuery(args, ".", stdout, stderr);
    }
  }
  dz::ProgramOptions options;
  if (const std::string problem = dz::ParseProgramOptions(argc, argv, options); !problem.empty()) {
    std::fprintf(stderr, "dizoruz: %s\nTry 'dizoruz --help'.\n", problem.c_str());
    return 2;
  }
  if (options.help) {
    const std::string help = dz::ProgramHelp();
    std::fwrite(help.data(), 1, help.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) return PrintVersion();
  if (!EnterFolder(options.directory)) return 2;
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

  // Before the terminal is touched: a second program on the same catalogue says who has
  // it and leaves the screen as it was.
  std::error_code no_path;
  const dz::CatalogueLock lock(std::filesystem::current_path(no_path).string());
  if (!lock.Held()) {
    std::fprintf(stderr, "dizoruz: %s\n", lock.Problem().c_str());
    return 2;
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
  dz::DisketteFeed* feed_drive = nullptr;
  if (!options.feed.empty()) {
    std::string problem;
    std::unique_ptr<dz::DisketteFeed> feed = dz::DisketteFeed::Open(options.feed, problem);
    if (!feed) {
      std::fprintf(stderr, "dizoruz: --feed: %s\n", problem.c_str());
      return 2;
    }
    changer = feed.get();
    feed_drive = feed.get();
    drive_a = std::move(feed);
  } else {
    drive_a = dz::MakeDriveA(options.drive_a);
  }
  dz::LocalClock clock;

  // Every diskette indexed also goes to the catalogue database; what fails there is said
  // once the terminal is back, and changes nothing of the run.
  // A DiskId recorded again is said in FEED.LOG, beside the image that replaced it.
  dz::CatalogRecorder recorder(dz::CatalogDbPath(files), [feed_drive](const std::string& disk_id) {
    std::string ignored;
    if (feed_drive != nullptr) feed_drive->RecordReplaced(disk_id, ignored);
  });

  dz::Runtime runtime({screen, *front_end, *printer, *drive_a, clock, files, changer, &recorder});
  dz::Program program(runtime);
  const dz::EndReason reason = dz::RunProgram(program);
  front_end->Finish();
  // A print job still open (labels of a run ended by F10) ends here; how it went is among
  // the printer's problems below.
  printer->EndJob();
  // The screen shows only the error line or the apology; what failed and why is said here.
  if (const dz::RunError* error = program.error_trap.EndingError()) {
    std::fprintf(stderr, "dizoruz: %s\n", dz::DescribeError(*error).c_str());
  }
  // What went wrong at the printer (a command's failure and its last error lines), unless
  // the line above said it already.
  for (const std::string& problem : printer->Problems()) {
    const dz::RunError* error = program.error_trap.EndingError();
    if (error == nullptr ||
        error->detail.find(problem.substr(problem.find(": ") + 2)) == std::string::npos) {
      std::fprintf(stderr, "dizoruz: printer %s\n", problem.c_str());
    }
  }
  for (const std::string& note : program.end_notes) {
    std::fprintf(stderr, "dizoruz: %s\n", note.c_str());
  }
  // The diskettes that could not be read, or were passed over, and why.
  for (const std::string& problem : drive_a->Problems()) {
    std::fprintf(stderr, "dizoruz: drive A: %s\n", problem.c_str());
  }
  recorder.ReportProblems(stderr);
  return ExitStatus(reason);
}
