// A whole program in the fuzzing process: the screen model, a printer port that can fail,
// drive A: in memory that can be taken out, a fixed date, and the real file services over a
// scratch folder of its own that every input finds empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "hostfiles/dos_files.h"
#include "pc/drive_a.h"
#include "pc/screen.h"
#include "program/program.h"
#include "runtime/runtime.h"
#include "tests/support/fake_printer_port.h"
#include "tests/support/settable_clock.h"
#include "tests/support/temp_dir.h"

namespace dz::fuzz {

// Drive A: with a diskette of `count` files, or with none (not ready).
class MemoryDrive : public DriveA {
 public:
  int ReadRoot(DirectoryListing& listing) override {
    listing = DirectoryListing{};
    if (!ready) {
      return 71;
    }
    for (int i = 0; i < count; ++i) {
      DirectoryEntry entry;
      entry.name = "FILE" + std::to_string(1000 + i);
      entry.extension = i % 3 == 0 ? "TXT" : "BAS";
      entry.size = static_cast<uint32_t>(i * 1237 % 40000);
      entry.is_directory = i % 7 == 6;
      entry.year = 1989;
      listing.entries.push_back(entry);
    }
    listing.free_bytes = 12345;
    return 0;
  }
  std::string Describe() const override { return "memory diskette"; }

  int count = 0;
  bool ready = true;
};

// The working folder of the fuzzing process, emptied for every input.
inline const TempDir& EmptiedScratchFolder() {
  static const TempDir folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    std::filesystem::remove_all(entry.path());
  }
  return folder;
}

// The devices and the program over them, made afresh for every input.
struct FuzzProgram {
  FuzzProgram(const TempDir& folder, FrontEnd& front_end)
      : dos(folder.Path()),
        runtime({screen, front_end, printer, drive, clock, dos}),
        program(runtime) {}

  ScreenGrid screen;
  FakePrinterPort printer;
  MemoryDrive drive;
  SettableClock clock;
  DosFiles dos;
  Runtime runtime;
  Program program;
};

}  // namespace dz::fuzz
