#include "printers/pdf_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few allocations of its configuration for the whole process where
// LeakSanitizer sees no pointer to them; they are fontconfig's, made once, and not leaks of
// ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace dz {
namespace {

uint16_t U16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                               static_cast<uint8_t>(bytes[at + 1]));
}
uint32_t U32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(U16(bytes, at)) << 16 | U16(bytes, at + 2);
}
void PutU16(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<char>(value >> 8 & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}
void PutU32(std::string& bytes, size_t at, uint32_t value) {
  PutU16(bytes, at, value >> 16);
  PutU16(bytes, at + 2, value & 0xFFFF);
}
void AppendU16(std::string& bytes, uint32_t value) {
  bytes.append(2, '\0');
  PutU16(bytes, bytes.size() - 2, value);
}
void AppendU32(std::string& bytes, uint32_t value) {
  bytes.append(4, '\0');
  PutU32(bytes, bytes.size() - 4, value);
}

// The sum of a table's big-endian 32-bit words, the table padded with zeros.
uint32_t TableChecksum(std::string_view table) {
  uint32_t sum = 0;
  for (size_t at = 0; at < table.size(); at += 4) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) {
      word = word << 8 | (at + i < table.size() ? static_cast<uint8_t>(table[at + i]) : 0);
    }
    sum += word;
  }
  return sum;
}

// The flags of a composite glyph's component and what they say of the bytes that follow.
constexpr uint16_t kArgumentsAreWords = 0x0001;
constexpr uint16_t kHasScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHasXAndYScale = 0x0040;
constexpr uint16_t kHasTwoByTwo = 0x0080;

// Calls `visit(offset of the component's glyph index)` for every component of a composite
// glyph; false when the glyph's bytes end inside a component.
template <typename Visit>
bool ForEachComponent(std::string_view glyph, Visit visit) {
  if (glyph.size() < 10 || static_cast<int16_t>(U16(glyph, 0)) >= 0) return true;  // simple
  size_t at = 10;
  for (;;) {
    if (at + 4 > glyph.size()) return false;
    const uint16_t flags = U16(glyph, at);
    if (!visit(at + 2)) return false;
    at += 4 + ((flags & kArgumentsAreWords) ? 4 : 2);
    if (flags & kHasScale) at += 2;
    if (flags & kHasXAndYScale) at += 4;
    if (flags & kHasTwoByTwo) at += 8;
    if (!(flags & kMoreComponents)) return at <= glyph.size();
  }
}

// The font's glyph outlines: where each glyph's bytes lie in its glyf table.
class GlyphTable {
 public:
  bool Read(const std::string& head, const std::string& maxp, std::string loca, std::string glyf,
            std::string& problem) {
    count_ = U16(maxp, 4);
    long_offsets_ = U16(head, 50) != 0;
    loca_ = std::move(loca);
    glyf_ = std::move(glyf);
    if (count_ == 0 || loca_.size() < (count_ + size_t{1}) * (long_offsets_ ? 4 : 2)) {
      problem = "its glyph locations are cut short";
      return false;
    }
    return true;
  }

  size_t Count() const { return count_; }

  // The bytes of glyph `id`; false when they lie outside the glyf table.
  bool Glyph(size_t id, std::string_view& bytes) const {
    const size_t begin = Offset(id);
    const size_t end = Offset(id + 1);
    if (begin > end || end > glyf_.size()) return false;
    bytes = std::string_view(glyf_).substr(begin, end - begin);
    return true;
  }

 private:
  size_t Offset(size_t id) const {
    return long_offsets_ ? U32(loca_, id * 4) : size_t{U16(loca_, id * 2)} * 2;
  }

  size_t count_ = 0;
  bool long_offsets_ = false;
  std::string loca_;
  std::string glyf_;
};

// The font program of the tables, in the order the format asks for (by tag), each on a
// four-byte boundary, with the whole font's checksum in head.
std::string AssembleFont(std::vector<std::pair<std::string, std::string>> tables) {
  std::sort(tables.begin(), tables.end());
  const size_t count = tables.size();
  int selector = 0;
  while ((size_t{2} << selector) <= count) ++selector;
  const uint32_t search_range = 16u << selector;
  std::string font;
  AppendU32(font, 0x00010000);
  AppendU16(font, static_cast<uint32_t>(count));
  AppendU16(font, search_range);
  AppendU16(font, static_cast<uint32_t>(selector));
  AppendU16(font, static_cast<uint32_t>(count * 16 - search_range));
  size_t offset = 12 + 16 * count;
  size_t head_at = 0;
  for (const auto& [tag, bytes] : tables) {
    font += tag;
    AppendU32(font, TableChecksum(bytes));
    AppendU32(font, static_cast<uint32_t>(offset));
    AppendU32(font, static_cast<uint32_t>(bytes.size()));
    if (tag == "head") head_at = offset;
    offset += (bytes.size() + 3) / 4 * 4;
  }
  for (const auto& table : tables) {
    font += table.second;
    font.append((4 - table.second.size() % 4) % 4, '\0');
  }
  PutU32(font, head_at + 8, 0xB1B0AFBA - TableChecksum(font));
  return font;
}

}  // namespace

bool SubsetTrueType(const FontTableReader& table, std::array<uint16_t, 256>& glyph,
                    std::string& program, std::string& problem) {
  std::string head, hhea, maxp, hmtx, loca, glyf;
  if (!table("glyf", glyf) || !table("loca", loca)) {
    problem = "it has no TrueType outlines";
    return false;
  }
  if (!table("head", head) || head.size() < 54 || !table("hhea", hhea) || hhea.size() < 36 ||
      !table("maxp", maxp) || maxp.size() < 6 || !table("hmtx", hmtx)) {
    problem = "its head, hhea, maxp or hmtx table is missing or cut short";
    return false;
  }
  GlyphTable glyphs;
  if (!glyphs.Read(head, maxp, std::move(loca), std::move(glyf), problem)) return false;
  const size_t metrics = U16(hhea, 34);
  if (metrics == 0 || hmtx.size() < metrics * 4) {
    problem = "its horizontal metrics are cut short";
    return false;
  }

  // The glyphs kept: .notdef, each code's, then the components of those, in that order.
  std::vector<int> renumbered(glyphs.Count(), -1);
  std::vector<size_t> kept;
  auto keep = [&](size_t id) {
    if (id >= glyphs.Count()) return false;
    if (renumbered[id] < 0) {
      renumbered[id] = static_cast<int>(kept.size());
      kept.push_back(id);
    }
    return true;
  };
  keep(0);
  for (uint16_t& id : glyph) {
    if (!keep(id)) id = 0;
  }
  std::string glyf_out, loca_out, hmtx_out;
  for (size_t index = 0; index < kept.size(); ++index) {
    std::string_view bytes;
    if (!glyphs.Glyph(kept[index], bytes) ||
        !ForEachComponent(bytes, [&](size_t at) { return keep(U16(bytes, at)); })) {
      problem = "glyph " + std::to_string(kept[index]) + " is damaged";
      return false;
    }
  }
  for (size_t id : kept) {
    std::string_view bytes;
    glyphs.Glyph(id, bytes);
    std::string copy(bytes);
    ForEachComponent(copy, [&](size_t at) {
      PutU16(copy, at, static_cast<uint32_t>(renumbered[U16(copy, at)]));
      return true;
    });
    AppendU32(loca_out, static_cast<uint32_t>(glyf_out.size()));
    glyf_out += copy;
    glyf_out.append((4 - copy.size() % 4) % 4, '\0');
    // Glyphs past the last full metric share its advance and keep a side bearing of their
    // own after the full metrics.
    const size_t last = metrics - 1;
    AppendU16(hmtx_out, U16(hmtx, std::min(id, last) * 4));
    const size_t bearing_at = id <= last ? id * 4 + 2 : metrics * 4 + (id - metrics) * 2;
    AppendU16(hmtx_out, bearing_at + 2 <= hmtx.size() ? U16(hmtx, bearing_at) : 0);
  }
  AppendU32(loca_out, static_cast<uint32_t>(glyf_out.size()));
  for (uint16_t& id : glyph) id = static_cast<uint16_t>(renumbered[id]);

  PutU32(head, 8, 0);   // the checksum adjustment, set once the font is assembled
  PutU16(head, 50, 1);  // long glyph locations
  PutU16(hhea, 34, static_cast<uint32_t>(kept.size()));
  PutU16(maxp, 4, static_cast<uint32_t>(kept.size()));
  // Names of glyphs are not carried: a version 3 post table keeps the rest of the header.
  std::string post, source_post;
  AppendU32(post, 0x00030000);
  if (table("post", source_post) && source_post.size() >= 32) {
    post += source_post.substr(4, 28);
  } else {
    post.append(28, '\0');
  }
  std::vector<std::pair<std::string, std::string>> tables = {
      {"head", std::move(head)},     {"hhea", std::move(hhea)},     {"maxp", std::move(maxp)},
      {"hmtx", std::move(hmtx_out)}, {"loca", std::move(loca_out)}, {"glyf", std::move(glyf_out)},
      {"post", std::move(post)}};
  // The hinting programs the glyphs' instructions call on, and the metrics of OS/2.
  for (const char* tag : {"cvt ", "fpgm", "prep", "OS/2"}) {
    std::string bytes;
    if (table(tag, bytes)) tables.emplace_back(tag, std::move(bytes));
  }
  program = AssembleFont(std::move(tables));
  return true;
}

namespace {

// A PDF name may hold letters, digits and a few marks; anything else leaves a plain name.
std::string PdfSafeName(const char* name) {
  std::string safe = name == nullptr ? "" : name;
  const bool plain = !safe.empty() && std::all_of(safe.begin(), safe.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
  return plain ? safe : "PrinterFont";
}

// The file and face of DejaVu Sans Mono, or of the monospaced font fontconfig chooses when
// it is missing.
bool FindFontFile(std::string& file, int& index) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* path = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (found) file = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  return found;
}

bool LoadFromFace(FT_Face face, PrinterFont& font, std::string& problem) {
  for (int code = 0; code < 256; ++code) {
    font.glyph[code] =
        static_cast<uint16_t>(FT_Get_Char_Index(face, Cp437Glyph(static_cast<uint8_t>(code))));
  }
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 'M'), FT_LOAD_NO_SCALE) != 0 ||
      face->glyph->metrics.horiAdvance <= 0 || face->units_per_EM == 0) {
    problem = "it has no advance for M";
    return false;
  }
  font.postscript_name = PdfSafeName(FT_Get_Postscript_Name(face));
  font.units_per_em = face->units_per_EM;
  font.advance = static_cast<int>(face->glyph->metrics.horiAdvance);
  font.ascent = face->ascender;
  font.descent = face->descender;
  font.bbox = {static_cast<int>(face->bbox.xMin), static_cast<int>(face->bbox.yMin),
               static_cast<int>(face->bbox.xMax), static_cast<int>(face->bbox.yMax)};
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  font.cap_height =
      os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight : font.ascent;
  const FontTableReader table = [face](const char* tag, std::string& bytes) {
    const FT_ULong id = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, id, 0, nullptr, &length) != 0) return false;
    bytes.assign(length, '\0');
    return FT_Load_Sfnt_Table(face, id, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) == 0;
  };
  return SubsetTrueType(table, font.glyph, font.program, problem);
}

struct LoadedFont {
  PrinterFont font;
  bool loaded = false;
  std::string problem;
};

LoadedFont Load() {
  LoadedFont result;
  std::string file;
  int index = 0;
  if (!FindFontFile(file, index)) {
    result.problem = "fontconfig: no monospaced font";
    return result;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    result.problem = "freetype: cannot start";
    return result;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), index, &face) != 0) {
    result.problem = "font " + file + ": cannot be read";
  } else {
    std::string why;
    result.loaded = LoadFromFace(face, result.font, why);
    if (!result.loaded) result.problem = "font " + file + ": " + why;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return result;
}

}  // namespace

const PrinterFont* LoadPrinterFont(std::string& problem) {
  static const LoadedFont loaded = Load();
  problem = loaded.problem;
  return loaded.loaded ? &loaded.font : nullptr;
}

}  // namespace dz
