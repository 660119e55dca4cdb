#include "runtime/runtime.h"

#include "base/run_error.h"

namespace dz {

Runtime::Runtime(const Devices& d)
    : devices(d),
      front_end(d.front_end, d.printer),
      console(d.screen, front_end),
      files(d.files),
      printer(d.printer),
      commands(d.files, d.drive_a, [this](std::string_view text) {
        // What a command writes stays on the screen; the cursor goes back to where the
        // program had it, as after any external command.
        const int row = console.CursorRow();
        const int column = console.CursorColumn();
        console.PrintText(text);
        console.NewLine();
        console.Locate(row, column);
      }) {
  printer.SetBeforeItem([this] { console.CheckBreak(); });
}

void Runtime::EndOfProgram(EndReason reason) {
  try {
    files.CloseAll();
  } catch (const RunError&) {
    // Every item already reached its file; a failing close loses nothing more.
  }
  devices.printer.Flush();
  throw ProgramEnded{reason};
}

}  // namespace dz
