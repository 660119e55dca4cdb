// The printed report over any FILTYPS.DAT and disk2.idx: it runs to its end without a
// failure, and the printout is whole pages of 66 lines of at most 80 characters. The first
// two bytes give the length of FILTYPS.DAT; the rest is disk2.idx.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/pc_keys.h"
#include "report/report_run.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_program.h"

namespace {

using dz::fuzz::Check;

constexpr int kPageLines = 66;
constexpr size_t kLineWidth = 80;
// FILTYPS.DAT records are walked once each over the whole index: keep the runs short.
constexpr size_t kMaxInput = 16 * 1024;

// The report asks for one key, to make the printer ready; a second request breaks a property.
class PrinterReadyKey : public dz::FrontEnd {
 public:
  void KeysWanted(dz::KeySink& sink, bool blocking) override {
    (void)blocking;
    Check(!given_, "the report asks for one key only");
    given_ = true;
    sink.Press(dz::CharacterKeyPress('x'));
  }
  void Bell() override {}

 private:
  bool given_ = false;
};

// A CR or LF among the data would end a line on paper too, behind the printer channel's
// back; the program's own files never hold one inside a name or a line. Every CR LF stays a
// line end, any other CR or LF becomes a '#'.
std::string WithLineEndsOnly(std::string bytes, bool keep_line_ends) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool pair = i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n';
    if (keep_line_ends && pair) {
      ++i;
    } else if (bytes[i] == '\r' || bytes[i] == '\n') {
      bytes[i] = '#';
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) {
    return 0;
  }
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t categories_length = (data[0] | (data[1] << 8)) % (rest.size() + 1);
  dz::MemoryDosFiles files;
  files.Put("FILTYPS.DAT", WithLineEndsOnly(rest.substr(0, categories_length), false));
  files.Put("disk2.idx", WithLineEndsOnly(rest.substr(categories_length), true));

  PrinterReadyKey key;
  dz::fuzz::FuzzProgram run(files, key);
  try {
    dz::RunReport(run.program);
  } catch (const dz::ProgramEnded& end) {
    Check(false, "the report runs to its end", run.printer.printed.substr(0, 2000));
  } catch (const dz::TrapFired&) {
    Check(false, "no trap fires in the report");
  }

  const std::string& paper = run.printer.printed;
  Check(paper.size() >= 2 && paper.compare(paper.size() - 2, 2, "\r\n") == 0,
        "the printout ends with a line end");
  size_t lines = 0;
  for (size_t start = 0; start < paper.size();) {
    const size_t end = paper.find("\r\n", start);
    Check(end - start <= kLineWidth, "a printed line has at most 80 characters");
    ++lines;
    start = end + 2;
  }
  Check(lines % kPageLines == 0, "every page has 66 lines", std::to_string(lines) + " lines");
  return 0;
}
