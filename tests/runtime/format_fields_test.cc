/*
 * Checks how FieldFormat sets numbers and texts into the fields of a format string. FormatAll sets
 * the format once and passes the items on in order; each call returns the text of one item
 * together with the literals around its field, and the format starts over when its fields are used
 * up. A raised error becomes the last entry of the list, so a table can also state which texts
 * came before it.
 */
#include "runtime/format_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "base/run_error.h"

namespace dz {
namespace {

// A number field of two columns, a literal blank, and a text field of 22 columns, since the two
// backslashes count as columns themselves.
constexpr const char* kPickerFormat = "## \\                    \\";

using Item = std::variant<Extended, std::string>;

// The text of every item, formatted one after another with `format` set once; an item
// that raises gives "error N" and ends the list.
std::vector<std::string> FormatAll(const std::string& format, const std::vector<Item>& items) {
  std::vector<std::string> texts;
  FieldFormat fields;
  try {
    // Inside the try block, so that an error raised for the format itself is also listed.
    fields.Set(format);
    for (const Item& item : items) {
      texts.push_back(std::holds_alternative<Extended>(item)
                          ? fields.Number(std::get<Extended>(item))
                          : fields.Text(std::get<std::string>(item)));
    }
  } catch (const RunError& error) {
    texts.push_back("error " + std::to_string(error.number));
  }
  return texts;
}

TEST(FieldFormat, PickerCells) {
  const std::string name(20, 'N');
  struct Case {
    Item number;
    std::string cell;
  };
  // Halves are rounded away from zero here, so 2.5 gives 3. A minus sign takes up a column: -5
  // fits, -12 does not. A number too wide appears in its free form behind a "%", as "%100  ",
  // where the first blank belongs to that form and the second is the literal. 99.5 would round to
  // 100 and so does not fit either.
  const Case cases[] = {
      {7.0L, " 7 "},      {5.0L, " 5 "},
      {0.0L, " 0 "},      {99.0L, "99 "},
      {100.0L, "%100  "}, {-12.0L, "%-12  "},
      {-5.0L, "-5 "},     {0.5L, " 1 "},
      {2.5L, " 3 "},      {2.4L, " 2 "},
      {-0.4L, " 0 "},     {2.3f, " 2 "},
      {99.5L, "%99.5  "}, {1e20f, "%1.000000020040877E+020  "},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> texts = FormatAll(kPickerFormat, {c.number, "-" + name});
    // Must stop the test, as the second entry is missing if the number raised an error.
    ASSERT_EQ(texts.size(), 2u) << std::get<Extended>(c.number);
    EXPECT_EQ(texts[0], c.cell) << static_cast<double>(std::get<Extended>(c.number));
    EXPECT_EQ(texts[1], "-" + name + " ");
    // The text cell keeps its 22 columns even when the number before it was too wide.
    EXPECT_EQ((texts[0] + texts[1]).size(), c.cell.size() + 22);
  }
}

TEST(FieldFormat, ItemsFieldsAndReuse) {
  struct Case {
    const char* what;
    std::string format;
    std::vector<Item> items;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"text cut to the field",
       kPickerFormat,
       {1.0L, std::string(30, 'a')},
       {" 1 ", std::string(22, 'a')}},
      {"empty text padded", kPickerFormat, {1.0L, ""}, {" 1 ", std::string(22, ' ')}},
      {"format used again",
       kPickerFormat,
       {1.0L, "a", 2.0L, "b"},
       {" 1 ", "a" + std::string(21, ' '), " 2 ", "b" + std::string(21, ' ')}},
      {"literals before and after", "Cat ## end", {7.0L, 8.0L}, {"Cat  7 end", "Cat  8 end"}},
      {"first character", "[!]", {"xyz", ""}, {"[x]", "[ ]"}},
      {"whole text", "<&>", {"xyz"}, {"<xyz>"}},
      {"two-character text field", "\\\\|", {"abc"}, {"ab|"}},
      {"underscore makes a literal", "_###_!", {5.0L}, {"# 5!"}},
      {"decimals", "##.##", {2.345f, 0.5L, -1.0L, 123.0L}, {" 2.35", " 0.50", "-1.00", "%123 "}},
      {"text at a number field", "##", {"a"}, {"error 13"}},
      {"number at a text field", "\\  \\", {1.0L}, {"error 13"}},
      {"non-blank inside a text field", "\\ x \\", {"a"}, {"error 5"}},
      {"text field not closed", "##\\   ", {1.0L, "a"}, {" 1", "error 5"}},
      {"format without a field", "abc", {"a"}, {"error 5"}},
      {"longest format", std::string(255, '#'), {1.0L}, {std::string(254, ' ') + "1"}},
      {"format too long", std::string(256, '#'), {1.0L}, {"error 5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatAll(c.format, c.items), c.texts) << c.what;
}

}  // namespace
}  // namespace dz
