// The DOS run-time services the program's flows run on: the console, the file table, the
// printer channel and the command interpreter, over the devices of the PC model.
#pragma once

#include "base/flow.h"
#include "pc/clock.h"
#include "pc/drive_a.h"
#include "pc/front_end.h"
#include "pc/printer_port.h"
#include "pc/screen.h"
#include "runtime/commands.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/printer.h"

namespace dz {

class DosFileServices;

struct Devices {
  ScreenGrid& screen;
  FrontEnd& front_end;
  PrinterPort& printer;
  DriveA& drive_a;
  Clock& clock;
  DosFileServices& files;
  DisketteChanger* changer = nullptr;    // set when drive A: is a feed
  DisketteRecorder* recorder = nullptr;  // set when diskettes go to the catalogue database
};

// Passes everything on to the real front end, and hands the printer the bytes it holds
// back whenever the program waits for a key, so that what was printed is on the paper
// while the user looks at the screen.
class FlushingFrontEnd : public FrontEnd {
 public:
  FlushingFrontEnd(FrontEnd& inner, PrinterPort& printer) : inner_(inner), printer_(printer) {}
  void KeysWanted(KeySink& sink, bool blocking) override {
    printer_.Flush();
    inner_.KeysWanted(sink, blocking);
  }
  void Working(KeySink& sink) override { inner_.Working(sink); }
  void Bell() override { inner_.Bell(); }
  void Finish() override { inner_.Finish(); }

 private:
  FrontEnd& inner_;
  PrinterPort& printer_;
};

class Runtime {
 public:
  explicit Runtime(const Devices& devices);

  // Closes every open file, hands the printer its last bytes and throws `ProgramEnded`.
  [[noreturn]] void EndOfProgram(EndReason reason);

  const Devices devices;
  FlushingFrontEnd front_end;
  Console console;
  FileTable files;
  PrinterChannel printer;
  CommandRunner commands;
};

}  // namespace dz
