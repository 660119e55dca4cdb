#include "catalog/index_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace dz {
namespace {

Extended GeneralRule(std::string_view line) { return FloorOf(TextValue(line.substr(0, 14))); }

// Calls `each(text)` for every text of up to five characters of `alphabet`.
template <size_t kLetters, class Each>
void ForEachShortText(const char (&alphabet)[kLetters], Each&& each) {
  std::string text;
  for (int length = 0; length <= 5; ++length) {
    size_t combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= kLetters;
    for (size_t n = 0; n < combinations; ++n) {
      text.clear();
      size_t rest = n;
      for (int i = 0; i < length; ++i, rest /= kLetters) text.push_back(alphabet[rest % kLetters]);
      each(text);
    }
  }
}

// The quick reading of the usual form must agree with the general rule on every input.
// All texts of up to five characters over the characters that matter to a number, each
// alone and followed by the rest of a line, cover every branch of the quick path.
TEST(IndexLineCategory, AgreesWithTheGeneralRuleOnEveryShortText) {
  static const char kAlphabet[] = {' ', '0', '1', '9', '.', 'E', 'd', '-', '+', '\t', 'x', '\0'};
  int failures = 0;
  ForEachShortText(kAlphabet, [&](const std::string& text) {
    for (const std::string& line : {text, text + "         LETTER   TXT      1234"}) {
      if (IndexLineCategory(line) != GeneralRule(line) && ++failures <= 10) {
        ADD_FAILURE() << "line '" << line << "': " << static_cast<double>(IndexLineCategory(line))
                      << " instead of " << static_cast<double>(GeneralRule(line));
      }
    }
  });
}

// The quick reading of a size field against TextValue: every field of up to five characters
// over the characters that matter to a number, and each of them padded to the field's ten.
TEST(SizeFieldValue, AgreesWithTextValueOnEveryShortField) {
  static const char kAlphabet[] = {' ', '0', '1', '9', '.', 'E', '-', '+', '\t', 'x', '&', 'H'};
  int failures = 0;
  ForEachShortText(kAlphabet, [&](const std::string& text) {
    for (const std::string& field :
         {text, std::string(10 - text.size(), ' ') + text, text + "99999"}) {
      if (SizeFieldValue(field) != TextValue(field) && ++failures <= 10) {
        ADD_FAILURE() << "field '" << field << "': " << static_cast<double>(SizeFieldValue(field))
                      << " instead of " << static_cast<double>(TextValue(field));
      }
    }
  });
  EXPECT_EQ(SizeFieldValue("4294967296"), 4294967296.0L);
}

// The test of one category over the same texts, and longer ones that reach its quick path.
TEST(CategoryTest, AgreesWithTheCategoryOfEveryShortText) {
  static const char kAlphabet[] = {' ', '0', '1', '5', '9', '.', 'E', '-', '+', 'x', '\0'};
  const Extended categories[] = {0, 1, 5, 10, 15, 19, 100, 150, 159, 999, 1000, 2.5, -1};
  int failures = 0;
  for (const Extended category : categories) {
    const CategoryTest test(category);
    ForEachShortText(kAlphabet, [&](const std::string& text) {
      for (const std::string& line :
           {text, text + "   ", text + "         LETTER   TXT      1234"}) {
        const bool expected = IndexLineCategory(line) == category;
        if (test.Matches(line) != expected && ++failures <= 10) {
          ADD_FAILURE() << "category " << static_cast<double>(category) << ", line '" << line
                        << "': " << !expected << " instead of " << expected;
        }
      }
    });
  }
}

TEST(IndexLineCategory, ReadsTheWholeNumberOfColumnsOneToFourteen) {
  const struct {
    std::string_view line;
    Extended category;
  } kCases[] = {
      {" 5            LETTER   TXT      1234      DSK100- 1", 5},
      {" 12           X", 12},
      {" 123          X", 123},  // three digits read as themselves
      {" 150 ", 150},
      {" 2.5          X", 2},  // a fraction falls where its whole part puts it
      {" 12.5         X", 12},
      {" 2.299999952316284   LETTER", 2},
      {" 99.5 ", 99},
      {" .5 ", 0},
      {"", 0},
      {"  LETTER", 0},
      {" 05 ", 5},
      {" 1 2", 1},
      {"-5 ", -5},
      {"      12345678901", 12345678},  // only columns 1-14 count
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IndexLineCategory(c.line), c.category) << "line '" << c.line << "'";
  }
}

TEST(IndexColumns, TakesAtMostWhatTheLineHolds) {
  const std::string_view line = " 5            LETTER   TXT      1234      DSK100- 1";
  EXPECT_EQ(IndexColumns(line, 15, 12), "LETTER   TXT");
  EXPECT_EQ(IndexColumns(line, 27, 10), "      1234");
  EXPECT_EQ(IndexColumns(line, 42, 12), " DSK100- 1");
  EXPECT_EQ(IndexColumns(line, 51, 3), "1");
  EXPECT_EQ(IndexColumns(line, 52, 3), "");
  EXPECT_EQ(IndexColumns(line, 60, 3), "");
}

}  // namespace
}  // namespace dz
