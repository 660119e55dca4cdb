/*
 * Checks how key names become PC key presses: character code, scan code and function key trap
 * number. Names that stand for no key must give an empty optional, and KeyText turns a press into
 * the string a program reads.
 */
#include "pc/pc_keys.h"

#include <gtest/gtest.h>

namespace dz {
namespace {

TEST(PcKeysTest, NamedKeysGiveThePcCodes) {
  struct Case {
    const char* name;
    int code, scan, trap;
  };
  // Function keys run in blocks of ten scan codes: plain from 59, Shift from 84, Ctrl from 94, Alt
  // from 104. With two modifiers Alt wins over Ctrl and Ctrl over Shift, so Ctrl+Shift+F2 is 94 +
  // 1 = 95. The trap number ignores the modifiers; F11, F12 and other keys have 0.
  const Case cases[] = {
      {"F1", 0, 59, 1},
      {"F10", 0, 68, 10},
      {"F11", 0, 133, 0},
      {"F12", 0, 134, 0},
      {"Shift+F1", 0, 84, 1},
      {"Shift+F10", 0, 93, 10},
      {"Ctrl+F1", 0, 94, 1},
      {"Ctrl+F10", 0, 103, 10},
      {"Alt+F1", 0, 104, 1},
      {"Alt+F10", 0, 113, 10},
      {"Ctrl+Shift+F2", 0, 95, 2},
      {"alt+ctrl+f3", 0, 106, 3},
      {"Up", 0, 72, 0},
      {"Down", 0, 80, 0},
      {"Left", 0, 75, 0},
      {"Right", 0, 77, 0},
      {"Home", 0, 71, 0},
      {"End", 0, 79, 0},
      {"PgUp", 0, 73, 0},
      {"PgDn", 0, 81, 0},
      {"Ins", 0, 82, 0},
      {"Del", 0, 83, 0},
      {"Shift+Up", 0, 72, 0},
      {"Ctrl+Left", 0, 115, 0},
      {"Esc", 27, 1, 0},
      {"Enter", 13, 28, 0},
      {"Backspace", 8, 14, 0},
      {"Tab", 9, 15, 0},
      {"Shift+Tab", 0, 15, 0},
      {"Space", 32, 57, 0},
      {"a", 'a', 30, 0},
      {"Shift+a", 'A', 30, 0},
      {"Ctrl+a", 1, 30, 0},
      {"Alt+a", 0, 30, 0},
      {"Alt+1", 0, 120, 0},
      {"+", '+', 0, 0},
      {"Ctrl++", '+', 0, 0},
      {"#", '#', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<KeyPress> key = KeyPressNamed(c.name);
    // An assertion that stops the test, since the lines below dereference the key.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->code, c.code);
    EXPECT_EQ(key->scan, c.scan);
    EXPECT_FALSE(key->ctrl_break);
    EXPECT_EQ(TrapKeyNumber(*key), c.trap);
  }
}

TEST(PcKeysTest, BreakAndUnknownNames) {
  EXPECT_TRUE(KeyPressNamed("Ctrl+Break")->ctrl_break);
  EXPECT_TRUE(KeyPressNamed("Ctrl+C")->ctrl_break);  // the terminal's Ctrl+Break
  // Break counts only with Ctrl alone, and a modifier needs a key after it.
  for (const char* name : {"F13", "F0", "Shift+Break", "Ctrl+Alt+Break", "Break", "Shift+", "Ctrl+",
                           "", "ab", "Foo+F1"}) {
    EXPECT_FALSE(KeyPressNamed(name).has_value()) << name;
  }
}

TEST(PcKeysTest, KeyTextIsTheCodeOrZeroAndTheScanCode) {
  EXPECT_EQ(KeyText(*KeyPressNamed("x")), "x");
  // The length is given because the text begins with a zero byte, which would otherwise end the
  // literal. 0x3d is 61, the scan code of F3.
  EXPECT_EQ(KeyText(*KeyPressNamed("F3")), std::string("\0\x3d", 2));
}

}  // namespace
}  // namespace dz
