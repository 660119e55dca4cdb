#include "printers/pdf_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <vector>

#include "pc/cp437.h"
#include "tests/support/shell.h"

namespace dz {
namespace {

// A font as FreeType reads it, from a file or from bytes.
class Face {
 public:
  explicit Face(const std::string& file) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  explicit Face(const std::string* bytes) {
    FT_Init_FreeType(&library_);
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes->data()),
                           static_cast<FT_Long>(bytes->size()), 0, &face_) != 0) {
      face_ = nullptr;
    }
  }
  ~Face() {
    if (face_ != nullptr) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face get() const { return face_; }

  // The glyph's outline in font units, composites resolved, and its advance, as text.
  std::string Outline(unsigned glyph) const {
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return "?";
    const FT_Outline& outline = face_->glyph->outline;
    std::string text = "advance " + std::to_string(face_->glyph->metrics.horiAdvance) + ":";
    for (int i = 0; i < outline.n_points; ++i) {
      text += " " + std::to_string(outline.points[i].x) + "," +
              std::to_string(outline.points[i].y) + "/" + std::to_string(outline.tags[i] & 1);
    }
    for (int i = 0; i < outline.n_contours; ++i) text += " |" + std::to_string(outline.contours[i]);
    return text;
  }

  // The bytes of the table with the tag, for building damaged fonts.
  std::string Table(const char* tag) const {
    const FT_ULong id = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face_, id, 0, nullptr, &length) != 0) return "";
    std::string bytes(length, '\0');
    FT_Load_Sfnt_Table(face_, id, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length);
    return bytes;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

std::string FontFile() {
  int status = -1;
  std::string file = testing::RunShell("fc-match -f '%{file}' 'DejaVu Sans Mono'", &status);
  return status == 0 ? file : "";
}

// Every character of the code page looks in the embedded subset exactly as in the font it
// was cut from: the same points, contours and advance, the accented letters (made of other
// glyphs) included; and the subset is a small part of the font.
TEST(PrinterFont, TheSubsetDrawsEveryCharacterAsTheFontDoes) {
  std::string problem;
  const PrinterFont* font = LoadPrinterFont(problem);
  ASSERT_NE(font, nullptr) << problem;
  const Face original(FontFile());
  const Face subset(&font->program);
  ASSERT_NE(original.get(), nullptr);
  ASSERT_NE(subset.get(), nullptr) << "FreeType cannot read the subset";
  EXPECT_LT(subset.get()->num_glyphs, 400);
  struct stat file {};
  ASSERT_EQ(stat(FontFile().c_str(), &file), 0);
  EXPECT_LT(font->program.size() * 4, static_cast<size_t>(file.st_size));
  int drawn = 0;
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const unsigned source =
        FT_Get_Char_Index(original.get(), Cp437Glyph(static_cast<uint8_t>(code)));
    if (source == 0) {
      EXPECT_EQ(font->glyph[code], 0);
      continue;
    }
    ASSERT_NE(font->glyph[code], 0);
    EXPECT_EQ(subset.Outline(font->glyph[code]), original.Outline(source));
    ++drawn;
  }
  EXPECT_EQ(drawn, 255) << "the font has a glyph for every code";
}

// Fonts whose tables are missing or damaged are refused with a reason, never read past.
TEST(PrinterFont, DamagedTablesAreRefused) {
  const Face original(FontFile());
  ASSERT_NE(original.get(), nullptr);
  std::map<std::string, std::string> tables;
  for (const char* tag :
       {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "post", "cvt ", "fpgm", "prep", "OS/2"}) {
    tables[tag] = original.Table(tag);
  }
  std::array<uint16_t, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    glyphs[code] = static_cast<uint16_t>(
        FT_Get_Char_Index(original.get(), Cp437Glyph(static_cast<uint8_t>(code))));
  }
  struct Case {
    const char* name;
    const char* tag;
    std::string bytes;  // empty: the table is missing
    const char* reason;
  };
  const Case kCases[] = {
      {"no outlines", "glyf", "", "no TrueType outlines"},
      {"locations cut short", "loca", tables["loca"].substr(0, 100), "locations are cut short"},
      {"outlines cut short", "glyf", tables["glyf"].substr(0, 1000), "is damaged"},
      {"metrics cut short", "hmtx", tables["hmtx"].substr(0, 8), "metrics are cut short"},
      {"head cut short", "head", tables["head"].substr(0, 20), "cut short"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> damaged = tables;
    damaged[c.tag] = c.bytes;
    const FontTableReader reader = [&](const char* tag, std::string& bytes) {
      bytes = damaged[tag];
      return !bytes.empty();
    };
    std::array<uint16_t, 256> glyph = glyphs;
    std::string program, problem;
    EXPECT_FALSE(SubsetTrueType(reader, glyph, program, problem));
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace dz
