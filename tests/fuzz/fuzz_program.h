// A whole program in the fuzzing process: the screen model, a printer port that can fail,
// drive A: in memory that can be taken out, a fixed date, and the real file services over a
// scratch folder of its own that every input finds empty.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/program.h"
#include "host/clock.h"
#include "host/dos_files.h"
#include "host/drive_a.h"
#include "host/screen.h"
#include "platform/runtime.h"
#include "tests/platform/fake_printer_port.h"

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

struct FixedDate : Clock {
  Date Today() const override { return {1989, 3, 7}; }
};

// The working folder of one fuzz target, emptied for every input.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_((std::filesystem::temp_directory_path() /
               ("dizoruz-fuzz-" + name + "-" + std::to_string(getpid())))
                  .string()) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void Empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The bytes of a file; empty when it does not exist.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The devices and the program over them, made afresh for every input.
struct FuzzProgram {
  FuzzProgram(const ScratchFolder& folder, FrontEnd& front_end)
      : dos(folder.Path()),
        runtime({screen, front_end, printer, drive, clock, dos}),
        program(runtime) {}

  ScreenGrid screen;
  FakePrinterPort printer;
  MemoryDrive drive;
  FixedDate clock;
  DosFiles dos;
  Runtime runtime;
  Program program;
};

}  // namespace dz::fuzz
