// The cutting of the printer's font over any tables: it never reads outside them, and a
// font it accepts is a font program whose glyphs are the ones it kept.
//
// The input is a list of tables, each one byte choosing the tag, two bytes (big-endian) of
// length and the bytes; code c of the code page asks for glyph c % 8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "printers/pdf_font.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr const char* kTags[] = {"head", "hhea", "maxp", "hmtx", "loca", "glyf",
                                 "post", "cvt ", "fpgm", "prep", "OS/2"};
constexpr size_t kTagCount = sizeof kTags / sizeof kTags[0];

unsigned U16(const std::string& bytes, size_t at) {
  return static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) << 8 |
         static_cast<uint8_t>(bytes[at + 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<std::string, std::string> tables;
  for (size_t at = 0; at + 3 <= size;) {
    const char* tag = kTags[data[at] % kTagCount];
    const size_t length = std::min<size_t>(size_t{data[at + 1]} << 8 | data[at + 2], size - at - 3);
    tables[tag] = std::string(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
  }
  const dz::FontTableReader reader = [&](const char* tag, std::string& bytes) {
    const auto found = tables.find(tag);
    if (found == tables.end()) return false;
    bytes = found->second;
    return true;
  };
  std::array<uint16_t, 256> glyph{};
  for (size_t code = 0; code < glyph.size(); ++code) glyph[code] = static_cast<uint16_t>(code % 8);
  std::string program, problem;
  if (!dz::SubsetTrueType(reader, glyph, program, problem)) {
    dz::fuzz::Check(!problem.empty(), "a refused font has a reason");
    return 0;
  }
  // The table directory, and maxp's count of the glyphs kept, which every code's glyph is under.
  dz::fuzz::Check(program.size() >= 12 && U16(program, 0) == 1 && U16(program, 2) == 0,
                  "the program starts as a TrueType font");
  const unsigned count = U16(program, 4);
  unsigned kept = 0;
  for (unsigned table = 0; table < count; ++table) {
    const size_t entry = 12 + 16 * size_t{table};
    dz::fuzz::Check(entry + 16 <= program.size(), "the table directory is whole");
    if (program.compare(entry, 4, "maxp") != 0) continue;
    const size_t offset = size_t{U16(program, entry + 8)} << 16 | U16(program, entry + 10);
    dz::fuzz::Check(offset + 6 <= program.size(), "maxp lies inside the program");
    kept = U16(program, offset + 4);
  }
  for (uint16_t id : glyph) dz::fuzz::Check(id < kept, "every code's glyph is one kept");
  return 0;
}
