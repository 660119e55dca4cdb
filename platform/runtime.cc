#include "platform/runtime.h"

#include "platform/run_error.h"

namespace dz {

Runtime::Runtime(const Devices& d)
    : devices(d),
      front_end(d.front_end, d.printer),
      console(d.screen, front_end),
      files(d.files),
      printer(d.printer),
      commands(d.files, d.drive_a, [this](std::string_view text) {
        console.PrintText(text);
        console.NewLine();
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
