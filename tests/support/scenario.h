// Whole-program scenarios: the real binary run headless in a fresh folder, with drive A: on
// a folder of its own and the printer on a file, driven by a key script.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace dz::testing {

struct ScenarioResult {
  int status = -1;     // exit status of the program
  std::string screen;  // the last screen: 25 lines of 80 characters (UTF-8)
  std::string errors;  // what it wrote to standard error
};

class Scenario {
 public:
  Scenario();

  // Runs the program with `script` as its key script. `extra_args` are appended verbatim.
  ScenarioResult Run(const std::string& script, const std::string& extra_args = "");

  // A file of `size` bytes on the diskette in drive A:.
  void PutOnDiskette(const std::string& name, size_t size);
  void WriteWorkFile(const std::string& name, const std::string& bytes);
  std::string ReadWorkFile(const std::string& name) const;
  // Any file, by its full path.
  std::string ReadFile(const std::string& path) const;
  bool WorkFileExists(const std::string& name) const;
  // What reached the printer so far.
  std::string Printout() const;

 private:
  TempDir folder_;

 public:
  const std::filesystem::path root;      // the scenario's own temporary folder
  const std::filesystem::path work;      // the working directory (-C)
  const std::filesystem::path diskette;  // drive A:
  const std::filesystem::path printer;   // the printer target file
  // Drive A: on `diskette`; switch off to give drive A: through `extra_args` (--feed).
  bool drive_on_diskette_folder = true;
};

// Row `row` (1-25) of a screen dump, without its line end.
std::string ScreenRow(const std::string& screen, int row);

}  // namespace dz::testing
