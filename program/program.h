// The program object: the runtime it works on and the program's own state, and the step
// helper through which every flow runs its steps.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "program/category_table.h"
#include "program/report_state.h"
#include "runtime/format.h"
#include "runtime/format_fields.h"
#include "runtime/runtime.h"

namespace dz {

// The location of a step, shown after "pgm-ctr:": a code of the source file times 10000
// plus the line. Stable while the code around the step does not change.
int StepLocation(const std::source_location& where);
// The file code of a source path (1..99), from its last two components.
int SourceFileCode(std::string_view path);

struct Program;

// The error trap: the default path, and the recovery handler an indexing run installs.
class ErrorTrap {
 public:
  explicit ErrorTrap(Program& program) : program_(program) {}

  void Install() { installed_ = true; }
  bool installed() const { return installed_; }
  bool running() const { return running_; }

  // Dispatches `error` raised by the step at `location`. Returns when the step is to be
  // performed again; otherwise ends the program (throws `ProgramEnded`) or, when a trapped
  // key acts while the handler waits, throws `TrapFired`.
  void Dispatch(const RunError& error, int location);
  // The error that ended the program, with what it concerned; null when none did.
  const RunError* EndingError() const { return ended_by_.number != 0 ? &ended_by_ : nullptr; }

 private:
  [[noreturn]] void DefaultPath(const RunError& error, int location);
  void WaitForKey();

  Program& program_;
  bool installed_ = false;  // `HandlerInstalled`
  bool running_ = false;    // `HandlerRunning`
  RunError ended_by_;
};

struct Program {
  explicit Program(Runtime& runtime_in)
      : runtime(runtime_in),
        console(runtime_in.console),
        files(runtime_in.files),
        printer(runtime_in.printer),
        commands(runtime_in.commands),
        error_trap(*this) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Performs one step: the poll point before it, then the step; a recovered error performs
  // the step again from its start.
  template <class F>
  decltype(auto) Step(F&& step, std::source_location where = std::source_location::current()) {
    for (;;) {
      console.PollPoint();
      try {
        return step();
      } catch (const RunError& error) {
        error_trap.Dispatch(error, StepLocation(where));
      }
    }
  }

  [[noreturn]] void EndOfProgram(EndReason reason) { runtime.EndOfProgram(reason); }

  Runtime& runtime;
  Console& console;
  FileTable& files;
  PrinterChannel& printer;
  CommandRunner& commands;
  ErrorTrap error_trap;

  // Program state shared by the flows.
  CategoryTable categories;
  Extended category_count = 0;        // `CategoryCount`: file length / 30, unrounded
  Single file_row = 0;                // `FileRow`
  bool labels_wanted = false;         // LabelsWanted
  bool new_category_pending = false;  // `NewCategoryPending`
  std::string disk_id;                // DiskId of the diskette being indexed
  FieldFormat picker_format;
  ReportState report;  // `ReportState`
  // Lines for standard error once the terminal is back: what a flow left out and why.
  std::vector<std::string> end_notes;
};

}  // namespace dz
