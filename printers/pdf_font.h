// The printer's typeface for PDF documents: a monospaced TrueType font found through
// fontconfig (DejaVu Sans Mono first), read with FreeType, and cut down to the glyphs of the
// 256 characters of code page 437 so that a document carries only what it can show.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace dz {

struct PrinterFont {
  std::string postscript_name;  // e.g. "DejaVuSansMono"
  // A TrueType font program holding glyph 0 (.notdef), the glyph of every code's character
  // and the glyphs those are composed of, renumbered from 1 in that order.
  std::string program;
  std::array<uint16_t, 256> glyph{};  // the glyph of each code in `program`; 0 for none
  // In font units: the em, the advance of "M" (the width of one column), the extent above
  // and below the baseline (descent negative), the height of capitals and the box of all
  // glyphs.
  int units_per_em = 1000;
  int advance = 600;
  int ascent = 800;
  int descent = -200;
  int cap_height = 700;
  std::array<int, 4> bbox{};  // left, bottom, right, top

  // A length in font units in thousandths of the em, the unit of a PDF font's metrics,
  // rounded to a whole number (as readers take them).
  int Thousandths(int units) const {
    return static_cast<int>(std::lround(units * 1000.0 / units_per_em));
  }
};

// The font, loaded once for the process. Null when no usable font is found, with the reason
// in `problem`.
const PrinterFont* LoadPrinterFont(std::string& problem);

// Gives the bytes of the font's table with the four-letter tag; false when it has none.
using FontTableReader = std::function<bool(const char* tag, std::string& bytes)>;

// The font program described above, cut from the tables of a TrueType font; false with the
// reason in `problem` when the font has no TrueType outlines or its tables are damaged.
// `glyph` gives the font's own glyph of each code; on return it holds the subset's.
bool SubsetTrueType(const FontTableReader& table, std::array<uint16_t, 256>& glyph,
                    std::string& program, std::string& problem);

}  // namespace dz
