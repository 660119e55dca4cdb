// A whole program in the fuzzing process: the screen model, a printer port that can fail,
// drive A: in memory that can be taken out, a fixed date, and files in memory that can be
// told to fail, made afresh for every input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/drive_a.h"
#include "pc/screen.h"
#include "program/program.h"
#include "runtime/runtime.h"
#include "tests/support/fake_printer_port.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/memory_drive.h"
#include "tests/support/settable_clock.h"

namespace dz::fuzz {

// The devices and the program over them, made afresh for every input.
struct FuzzProgram {
  FuzzProgram(MemoryDosFiles& files, FrontEnd& front_end)
      : dos(files), runtime({screen, front_end, printer, drive, clock, dos}), program(runtime) {}

  ScreenGrid screen;
  FakePrinterPort printer;
  testing::MemoryDrive drive;
  SettableClock clock;
  MemoryDosFiles& dos;
  Runtime runtime;
  Program program;
};

}  // namespace dz::fuzz
