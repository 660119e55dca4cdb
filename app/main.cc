// dizoruz: the diskette cataloguer. Reads the command line, sets up the host's devices and
// a front end, and runs the program in the working directory.
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/program.h"
#include "app/shell.h"
#include "host/clock.h"
#include "host/dos_files.h"
#include "host/directory_drive.h"
#include "host/headless_front_end.h"
#include "host/printer_targets.h"
#include "host/terminal_front_end.h"
#include "platform/runtime.h"

namespace {

constexpr const char* kUsage =
    "usage: dizoruz [-C DIR] [--drive-a SOURCE] [--printer TARGET]\n"
    "               [--keys SCRIPT [--dump-screen FILE]]\n"
    "\n"
    "  -C DIR              work in DIR (FILTYPS.DAT, DISK1.IDX, disk2.idx, TEMP.FIL)\n"
    "  --drive-a SOURCE    what stands for drive A: (a folder); also DIZORUZ_DRIVE_A\n"
    "  --printer TARGET    where LPT1: prints: a file (appended), |COMMAND, or a device;\n"
    "                      also DIZORUZ_PRINTER; default LPT1.PRN in the working directory\n"
    "  --keys SCRIPT       run headless, pressing the keys of SCRIPT\n"
    "  --dump-screen FILE  headless: write the last screen to FILE\n";

struct Options {
  std::string directory;
  std::string drive_a;
  std::string printer;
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

// Returns an empty text on success, else the message for the user.
std::string ParseOptions(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "-h" || flag == "--help") {
      help = true;
      return {};
    }
    std::string* target = nullptr;
    if (flag == "-C") {
      target = &options.directory;
    } else if (flag == "--drive-a") {
      target = &options.drive_a;
    } else if (flag == "--printer") {
      target = &options.printer;
    } else if (flag == "--keys") {
      target = &options.keys;
    } else if (flag == "--dump-screen") {
      target = &options.dump_screen;
    } else {
      return "unknown option '" + std::string(flag) + "'";
    }
    if (i + 1 >= argc) {
      return "option '" + std::string(flag) + "' needs a value";
    }
    *target = argv[++i];
  }
  if (options.drive_a.empty()) {
    options.drive_a = FromEnvironment("DIZORUZ_DRIVE_A");
  }
  if (options.printer.empty()) {
    options.printer = FromEnvironment("DIZORUZ_PRINTER");
  }
  if (!options.dump_screen.empty() && options.keys.empty()) {
    return "--dump-screen goes with --keys";
  }
  options.drive_a = Absolute(options.drive_a);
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (const std::string problem = ParseOptions(argc, argv, options, help); !problem.empty()) {
    std::fprintf(stderr, "dizoruz: %s\n%s", problem.c_str(), kUsage);
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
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
      options.keys.empty()
          ? dz::MakeTerminalFrontEnd(screen)
          : dz::MakeHeadlessFrontEnd(screen, options.keys, options.dump_screen);
  if (!front_end) {
    return 2;
  }
  dz::DosFiles files(".");
  std::unique_ptr<dz::PrinterPort> printer =
      dz::MakePrinterTarget(options.printer.empty() ? "LPT1.PRN" : options.printer);
  auto drive_a = std::make_unique<dz::DirectoryDrive>(options.drive_a);
  dz::LocalClock clock;

  dz::Runtime runtime({screen, *front_end, *printer, *drive_a, clock, files});
  dz::Program program(runtime);
  const dz::EndReason reason = dz::RunProgram(program);
  front_end->Finish();
  return ExitStatus(reason);
}
