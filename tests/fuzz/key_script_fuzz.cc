// The key-script parser over any text: it accepts the text or names the line that is wrong,
// and every step it makes carries a line of the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontends/key_script.h"
#include "tests/fuzz/fuzz_check.h"

using dz::fuzz::Check;
using dz::fuzz::Escaped;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  dz::KeyScript script;
  const std::string error = dz::ParseKeyScript(text, "/scripts", script);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!error.empty()) {
    const int line = std::atoi(error.c_str());
    Check(line >= 1 && line <= lines && error.find(": ") != std::string::npos,
          "a refused script names one of its lines", error + "\n" + Escaped(text));
    return 0;
  }
  int previous = 0;
  for (const dz::ScriptStep& step : script.steps) {
    Check(step.line >= std::max(previous, 1) && step.line <= lines,
          "the steps come in the order of their lines", Escaped(text));
    previous = step.line;
    if (step.kind == dz::ScriptStep::Kind::kDump ||
        step.kind == dz::ScriptStep::Kind::kDumpAttributes) {
      Check(!step.text.empty(), "a dump names its file", Escaped(text));
    }
  }
  return 0;
}
