#include "platform/runtime.h"

namespace dz {

Runtime::Runtime(const Devices& d)
    : devices(d),
      console(d.screen, d.front_end),
      files(d.files),
      printer(d.printer),
      commands(d.files, d.drive_a, [this](std::string_view text) {
        console.PrintText(text);
        console.NewLine();
      }) {
  printer.SetBeforeItem([this] { console.CheckBreak(); });
}

void Runtime::EndOfProgram(EndReason reason) {
  files.CloseAll();
  devices.printer.Flush();
  throw ProgramEnded{reason};
}

}  // namespace dz
