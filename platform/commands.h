// The run-command service with its built-in interpreter: "DIR A: >TEMP.FIL" and
// "sort /+13 <disk1.idx >disk2.idx". No shell is started.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dz {

class DosFiles;
class DriveA;

class CommandRunner {
 public:
  // `show` writes a message on the screen ("Bad command or file name").
  CommandRunner(DosFiles& dos, DriveA& drive, std::function<void(std::string_view)> show);

  // Runs the command to its end. A drive that is not ready during DIR raises 71 after the
  // command (TEMP.FIL then holds what DIR wrote before it failed); other outcomes of the
  // command raise nothing.
  void Run(std::string_view command_line);

 private:
  // (members are the implementation's choice)
};

// "mm-dd-yyyy".
std::string DateText(int year, int month, int day);

}  // namespace dz
