// The run-command service with its built-in interpreter: "DIR A: >TEMP.FIL" and
// "sort /+13 <disk1.idx >disk2.idx". No shell is started.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace dz {

class DosFileServices;
struct DosError;
class DriveA;

class CommandRunner {
 public:
  // `show` writes a message on the screen ("Bad command or file name").
  CommandRunner(DosFileServices& dos, DriveA& drive, std::function<void(std::string_view)> show);

  // Runs the command to its end. A drive that is not ready during DIR raises 71 after the
  // command (TEMP.FIL then holds what DIR wrote before it failed), an output that cannot be
  // written (a full disk) 61; other outcomes of the command raise nothing.
  // Command lines are matched without regard to case and spacing: "DIR" with the drive
  // "A:" (or "A:\"), "SORT" with an optional "/+n"; "<", ">" and ">>" redirect, and file
  // names follow the DOS name rules. DIR without ">" writes its lines through `show`.
  // Failures the command would report itself (a missing input: "File not found") are
  // shown and raise nothing; a drive that is not ready, a write-protected or full disk and
  // media failures are raised after the command.
  void Run(std::string_view command_line);

 private:
  struct Parsed;
  void RunDir(const Parsed& command);
  void RunSort(const Parsed& command, size_t column);
  // Shows the message of a failure the command handles itself, or keeps one that is raised
  // once the command has ended.
  void Fail(const DosError& error);

  DosFileServices& dos_;
  DriveA& drive_;
  std::function<void(std::string_view)> show_;
  int raised_ = 0;
  std::string raised_detail_;
};

// "mm-dd-yyyy".
std::string DateText(int year, int month, int day);

}  // namespace dz
