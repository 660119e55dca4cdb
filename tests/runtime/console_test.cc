/*
 * Drives a console that writes to an 80-column, 25-row grid, takes keys from a fake front end and
 * raises trap and break events as exceptions. Keys are queued before a blocking read starts, or
 * pressed straight into the console's key buffer, and the tests then compare the grid, the cursor,
 * the colours and what the reads return. Most tests are tables of cases run on one console, so
 * each case first puts back the state it depends on. Function-key traps are caught when the key is
 * pressed but fire only at a poll point.
 */
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "tests/support/error_of.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/screen_text.h"

namespace dz {
namespace {

using testing::FakeFrontEnd;

class ConsoleTest : public ::testing::Test {
 protected:
  // Row `row` as its raw bytes.
  std::string Row(int row) const { return testing::ScreenText(screen, row); }
  // Row `row` with its trailing blanks cut.
  std::string Trimmed(int row) const { return testing::TrimmedRow(screen, row); }
  // Every row holds its own number as a mark: "r1", "r2", ...
  void MarkRows() {
    // The marks are at most three characters from column 1, so none reaches the end of its row and
    // even row 25 is written without a scroll.
    for (int row = 1; row <= ScreenGrid::kRows; ++row) {
      console.Locate(row, 1);
      console.PrintText("r" + std::to_string(row));
    }
  }
  void ExpectCursor(int row, int column) const {
    EXPECT_EQ(console.CursorRow(), row);
    EXPECT_EQ(console.CursorColumn(), column);
  }

  // The grid and the front end are declared before the console because it is constructed from
  // them.
  ScreenGrid screen;
  FakeFrontEnd front_end;
  Console console{screen, front_end};
};

TEST_F(ConsoleTest, LocateAcceptsTheScreenAndRoundsHalvesToEven) {
  struct Case {
    Extended row, column;
    int error, want_row, want_column;  // the cursor stays at 3,4 on an error
  };
  // Rounding comes before the range check: 24.5 becomes 24 and is accepted, while 25.5 becomes 26
  // and 0.5 becomes 0, which both raise 5. In the same way column 80.5 is still 80.
  const Case cases[] = {
      {25, 1, 0, 25, 1},     {1, 80, 0, 1, 80}, {26, 1, 5, 3, 4},    {0, 1, 5, 3, 4},
      {1, 0, 5, 3, 4},       {1, 81, 5, 3, 4},  {24.5, 1, 0, 24, 1}, {25.5, 1, 5, 3, 4},
      {2.5, 30.5, 0, 2, 30}, {0.5, 1, 5, 3, 4}, {1, 80.5, 0, 1, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Locate(" << static_cast<double>(c.row) << ", "
                                      << static_cast<double>(c.column) << ")");
    // A known position before each call shows that a refused `Locate` leaves the cursor alone.
    console.Locate(3, 4);
    EXPECT_EQ(ErrorOf([&] { console.Locate(c.row, c.column); }), c.error);
    ExpectCursor(c.want_row, c.want_column);
  }
}

TEST_F(ConsoleTest, TextFitsTheRowOrStartsOnTheNext) {
  struct Case {
    int column;     // cursor column before the text, on row 5
    int length;     // a text of that many 'x'
    int first_row;  // row of its first character
    int first_column;
    int end_row, end_column;
  };
  // A text moves to the next row when the columns before the cursor plus its length exceed 80. At
  // column 30 a length of 51 gives 29 + 51 = 80 and stays; at column 80 a length of 2 gives 79 + 2
  // = 81 and moves, ending at column 3 of row 6.
  const Case cases[] = {
      {1, 80, 5, 1, 6, 1},    // fills the row: the cursor goes to the next row
      {30, 51, 5, 30, 6, 1},  // exactly fills the rest of the row: stays on it
      {30, 58, 6, 1, 6, 59},  // 29 + 58 > 80
      {1, 81, 6, 1, 7, 2},    // longer than a row: an empty line first, then the wrap
      {1, 0, 5, 1, 5, 1},    {80, 1, 5, 80, 6, 1}, {80, 2, 6, 1, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " characters at column " << c.column);
    console.ClearScreen();
    console.Locate(5, c.column);
    console.PrintText(std::string(static_cast<size_t>(c.length), 'x'));
    ExpectCursor(c.end_row, c.end_column);
    if (c.length > 0) {
      EXPECT_EQ(screen.At(c.first_row, c.first_column).character, 'x');
      // The cell left of the text must still be blank; 0 means the text starts in column 1 and has
      // no such cell.
      const int before = c.first_column == 1 ? 0 : c.first_column - 1;
      if (before > 0) {
        EXPECT_EQ(screen.At(c.first_row, before).character, ' ');
      }
    }
    // A text that moved must leave nothing of itself on the row it could not fit.
    if (c.first_row == 6) {
      EXPECT_EQ(Trimmed(5), "");
    }
  }
}

TEST_F(ConsoleTest, NewLineScrollsRowsOneToTwentyFourAndNeverRowTwentyFive) {
  struct Case {
    int row;  // the cursor row before `NewLine`
    int want_row;
    bool scrolls;
  };
  // The cases that do not scroll must come first. `MarkRows` rewrites only the first columns, so a
  // blank coloured by an earlier scroll would stay at row 24, column 80 and spoil the check for
  // 0x07.
  const Case cases[] = {{1, 2, false}, {23, 24, false}, {24, 24, true}, {25, 24, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "NewLine on row " << c.row);
    console.SetColor(7, 0);
    MarkRows();
    console.Locate(c.row, 5);
    // The marks were written with 7 on 0 (0x07); the change to background 1 makes the blanks of a
    // scroll recognisable as 0x17.
    console.SetColor(7, 1);
    console.NewLine();
    ExpectCursor(c.want_row, 1);
    EXPECT_EQ(Trimmed(1), c.scrolls ? "r2" : "r1");
    EXPECT_EQ(Trimmed(23), c.scrolls ? "r24" : "r23");
    EXPECT_EQ(Trimmed(24), c.scrolls ? "" : "r24");
    EXPECT_EQ(screen.At(24, 80).attribute, c.scrolls ? 0x17 : 0x07);  // blanks take the colour
    EXPECT_EQ(Trimmed(25), "r25");
  }
}

// Filling column 80 of row 24 wraps at once, and the wrap scrolls. The text therefore ends up on
// row 23, the old row 23 on row 22, and the cursor on the new blank row 24.
TEST_F(ConsoleTest, AFullRowOnRowTwentyFourScrollsAndLeavesRowTwentyFive) {
  MarkRows();
  console.Locate(24, 1);
  console.PrintText(std::string(80, 'y'));
  ExpectCursor(24, 1);
  EXPECT_EQ(Row(23), std::string(80, 'y'));
  EXPECT_EQ(Trimmed(22), "r23");
  EXPECT_EQ(Trimmed(24), "");
  EXPECT_EQ(Trimmed(25), "r25");
}

TEST_F(ConsoleTest, ControlCodesActAndOtherLowCodesShowTheirGlyphs) {
  struct Case {
    const char* name;
    std::string text;  // written from row 5, column 10
    int end_row, end_column;
    std::string row5;  // row 5 afterwards, trailing blanks cut
    int bells;
  };
  // Some literals are split after the code because a hex escape takes in every hex digit that
  // follows: "\x07b" would be one character. From column 10, "ab" and a tab lead to the stop at
  // column 17. A carriage return moves down a row as a line feed does, and the cursor codes move
  // without erasing, so "ab", left, "c" leaves "ac". Strings holding NUL need an explicit length.
  const Case cases[] = {
      {"bell",
       "a\x07"
       "b",
       5, 12, "         ab", 1},
      {"tab to column 17", "ab\tc", 5, 18, "         ab     c", 0},
      {"tab from a tab stop", "\t", 5, 17, "", 0},
      {"line feed", "a\nb", 6, 2, "         a", 0},
      {"carriage return", "a\rb", 6, 2, "         a", 0},
      {"home",
       "a\x0b"
       "b",
       1, 2, "         a", 0},
      {"form feed clears",
       "a\x0c"
       "b",
       1, 2, "", 0},
      {"right",
       "a\x1c"
       "b",
       5, 13, "         a b", 0},
      {"left",
       "ab\x1d"
       "c",
       5, 12, "         ac", 0},
      {"up", "a\x1e", 4, 11, "         a", 0},
      {"down", "a\x1f", 6, 11, "         a", 0},
      {"backspace and NUL are glyphs", std::string("\x08\x00\x01", 3), 5, 13,
       std::string("         \x08\x00\x01", 12), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The front end lives through all cases, so its count of bells has to start again for each.
    front_end.bells = 0;
    console.ClearScreen();
    console.Locate(5, 10);
    console.PrintText(c.text);
    ExpectCursor(c.end_row, c.end_column);
    EXPECT_EQ(Trimmed(5), c.row5);
    EXPECT_EQ(front_end.bells, c.bells);
  }
}

TEST_F(ConsoleTest, CursorMovesStopAtTheEdgesAndLeftWrapsToTheRowAbove) {
  struct Case {
    int row, column;
    char code;
    int want_row, want_column;
  };
  // Left from column 1 goes to column 80 of the row above and right from column 80 to column 1 of
  // the row below, but at the corners 1,1 and 25,80 the cursor stays. Up on row 1 and down on row
  // 25 do nothing. The tab at column 75 writes six blanks, up to column 80.
  const Case cases[] = {
      {3, 1, '\x1d', 2, 80},    {1, 1, '\x1d', 1, 1}, {3, 80, '\x1c', 4, 1},
      {25, 80, '\x1c', 25, 80}, {1, 7, '\x1e', 1, 7}, {25, 7, '\x1f', 25, 7},
      {3, 75, '\t', 4, 1},  // spaces to column 80, then the wrap lands on a tab stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "code " << int(c.code) << " at " << c.row << "," << c.column);
    console.Locate(c.row, c.column);
    // The code goes through the screen channel here, which must obey it as `PrintText` does.
    console.Channel().Emit(std::string(1, c.code));
    ExpectCursor(c.want_row, c.want_column);
  }
}

TEST_F(ConsoleTest, TabToMovesToItsColumnAfterANewLineWhenBehind) {
  struct Case {
    int column;    // cursor column on row 5
    Extended tab;  // `TabTo` argument
    int want_row, want_column;
  };
  // Arguments above 80 are folded by the width: 81 gives column 1, 100 gives 20 and 256 gives 16,
  // but 257 gives column 1. 0 also counts as column 1, so from column 5 it lies behind the cursor
  // and needs a new line. 35.5 rounds to the even 36.
  const Case cases[] = {
      {50, 36, 6, 36}, {36, 36, 5, 36}, {10, 36, 5, 36}, {1, 0, 5, 1},    {5, 0, 6, 1},
      {5, 257, 6, 1},  {1, 81, 5, 1},   {1, 100, 5, 20}, {1, 256, 5, 16}, {1, 35.5, 5, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "TabTo " << static_cast<double>(c.tab) << " from " << c.column);
    console.SetColor(7, 0);
    console.ClearScreen();
    console.Locate(5, c.column);
    // A second colour, 0x12, tells the blanks written by `TabTo` from those left by `ClearScreen`,
    // which are 0x07.
    console.SetColor(2, 1);
    console.TabTo(c.tab);
    ExpectCursor(c.want_row, c.want_column);
    // The blanks written take the current colour; nothing else is touched.
    for (int column = 1; column < c.want_column; ++column) {
      // After a new line the blanks start at column 1 of row 6; otherwise they start at the
      // cursor, and the cells before it keep their old colour.
      const bool written = c.want_row == 6 || column >= c.column;
      EXPECT_EQ(screen.At(c.want_row, column).attribute, written ? 0x12 : 0x07) << column;
    }
  }
}

TEST_F(ConsoleTest, SetColorSetsColourBlinkAndBackgroundOrRaisesFive) {
  struct Case {
    Extended foreground, background;
    int error;
    uint8_t attribute;  // starting from 7
  };
  // Foregrounds 16 to 31 are the colours 0 to 15 with the blink bit: 17 gives 0x80 + 1 = 0x81.
  // Only the low three bits of the background count, so 15 on 9 gives 0x1F. Halves go to the even
  // number, so 16.5 is 16, a blinking 0. A refused pair leaves the attribute at 0x07.
  const Case cases[] = {
      {17, 0, 0, 0x81}, {7, 0, 0, 0x07},  {15, 9, 0, 0x1F}, {31, 15, 0, 0xFF}, {0, 7, 0, 0x70},
      {32, 0, 5, 0x07}, {-1, 0, 5, 0x07}, {0, 16, 5, 0x07}, {7, -1, 5, 0x07},  {16.5, 0, 0, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "SetColor(" << static_cast<double>(c.foreground) << ", "
                                      << static_cast<double>(c.background) << ")");
    console.SetColor(7, 0);
    EXPECT_EQ(ErrorOf([&] { console.SetColor(c.foreground, c.background); }), c.error);
    EXPECT_EQ(console.TextAttribute(), c.attribute);
  }
}

TEST_F(ConsoleTest, ColourAppliesToWhatIsWrittenAfterItOnly) {
  console.ClearScreen();
  console.PrintText("a");
  console.SetColor(17, 0);
  console.PrintText("b");
  EXPECT_EQ(screen.At(1, 1).attribute, 7);
  EXPECT_EQ(screen.At(1, 2).attribute, 129);  // blinking blue on black
  console.SetColor(0, 7);
  console.ClearScreen();
  // Clearing paints the current colour down to the last cell, row 25 included.
  EXPECT_EQ(screen.At(25, 80).attribute, 0x70);
  ExpectCursor(1, 1);
}

TEST(CentreColumnTest, RoundsHalvesToTheEvenColumn) {
  // The column is half of what the text leaves of 80, with halves going to the even number: length
  // 11 gives 34.5 and so 34, length 17 gives 31.5 and so 32. The text is not moved one column
  // right for counting from 1, so an empty text gives 40.
  const std::pair<size_t, int> cases[] = {{10, 35}, {11, 34}, {17, 32}, {19, 30}, {20, 30},
                                          {22, 29}, {26, 27}, {28, 26}, {30, 25}, {65, 8},
                                          {0, 40},  {27, 26}, {25, 28}};
  for (const auto& [length, column] : cases) {
    EXPECT_EQ(CentreColumn(std::string(length, 'x')), column) << length;
  }
}

TEST(EntryTextItemTest, TakesQuotedTextOrTextUpToTheComma) {
  // Blanks before the item are dropped and those after unquoted text are kept. An opening quote
  // protects commas, may lack its partner, and makes anything after the closing quote disappear. A
  // quote further inside the text is an ordinary character.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Games, Fun", "Games"},
      {"\"Games, Fun\"", "Games, Fun"},
      {"  \"Games, Fun", "Games, Fun"},
      {"\"a\"b", "a"},
      {"   Games  ", "Games  "},
      {"Games  ,x", "Games  "},
      {",x", ""},
      {"a\"b\"", "a\"b\""},
  };
  for (const auto& [entry, item] : cases) EXPECT_EQ(EntryTextItem(entry), item) << entry;
}

TEST_F(ConsoleTest, NumberEntryReadsTheNumberAtTheStart) {
  // Reading stops at the first character that cannot continue the number, so "1 2" gives 1. An
  // entry with no number at its start, or an empty one, gives 0 and raises nothing.
  const std::pair<const char*, Extended> cases[] = {
      {"12abc", 12}, {"abc", 0}, {"  7", 7}, {"", 0}, {"-2.5", -2.5}, {"1 2", 1},
  };
  for (const auto& [typed, value] : cases) {
    front_end.Type(typed);
    front_end.Queue("Enter");
    EXPECT_EQ(console.InputNumber(""), value) << typed;
  }
}

TEST_F(ConsoleTest, LineEntryEchoesEditsAndEndsWithANewLine) {
  struct Case {
    const char* name;
    std::vector<const char*> keys;  // key names; "type:TEXT" types TEXT, "code:N" code N
    std::string item;
    std::string row5;  // prompt at row 5, column 1
  };
  // Left erases like Backspace, and neither goes past the start of the entry into the prompt.
  // After Esc the row shows "Name?" because the blank behind the question mark is cut with the
  // other trailing blanks.
  const Case cases[] = {
      {"typed text", {"type:Hello you"}, "Hello you", "Name? Hello you"},
      {"backspace", {"type:abc", "Backspace", "type:d"}, "abd", "Name? abd"},
      {"cursor left erases too", {"type:abc", "Left", "Left"}, "a", "Name? a"},
      {"backspace on an empty entry", {"Backspace", "Left", "type:x"}, "x", "Name? x"},
      {"Esc erases everything", {"type:abc", "Esc"}, "", "Name?"},
      {"Esc then more", {"type:abc", "Esc", "type:z"}, "z", "Name? z"},
      {"ignored keys",
       {"type:a", "Tab", "Up", "Right", "Home", "Del", "F3", "Ctrl+Left", "Alt+x", "type:b"},
       "ab",
       "Name? ab"},
      // Codes 127 to 255 are no characters of an entry, and Ctrl+Enter (10) ends nothing.
      {"codes 127 to 255 and line feed",
       {"type:a", "Ctrl+Backspace", "code:128", "code:200", "code:255", "Ctrl+Enter", "type:b"},
       "ab",
       "Name? ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.ClearScreen();
    console.Locate(5, 1);
    for (const std::string key : c.keys) {
      if (key.rfind("type:", 0) == 0) {
        front_end.Type(key.substr(5));
      } else if (key.rfind("code:", 0) == 0) {
        // A raw code is set directly because these values have no key name in the table's
        // notation.
        KeyPress press;
        press.code = static_cast<uint8_t>(std::stoi(key.substr(5)));
        front_end.Queue(press);
      } else {
        front_end.Queue(key);
      }
    }
    // The read blocks until Enter, so the whole entry, Enter included, has to be queued before the
    // call.
    front_end.Queue("Enter");
    EXPECT_EQ(console.InputText("Name"), c.item);
    EXPECT_EQ(Trimmed(5), c.row5);
    ExpectCursor(6, 1);
    // Nothing left over means that no earlier key ended the entry.
    EXPECT_TRUE(front_end.AllDelivered());
  }
}

TEST_F(ConsoleTest, LineEntryKeepsTwoHundredFiftyFiveCharacters) {
  console.Locate(1, 1);
  // 257 characters are typed; the last two, "bc", come after the limit and are neither kept nor
  // echoed.
  front_end.Type(std::string(255, 'a') + "bc");
  front_end.Queue("Enter");
  EXPECT_EQ(console.InputText(""), std::string(255, 'a'));
  // "? " and 255 characters: rows 1-3 full, 17 characters on row 4.
  EXPECT_EQ(Trimmed(4), std::string(17, 'a'));
  ExpectCursor(5, 1);
}

TEST_F(ConsoleTest, ErasingFromColumnOneGoesToColumnEightyOfTheRowAbove) {
  console.Locate(3, 77);
  front_end.Type("abc");  // '?' at 77, ' ' at 78, a at 79, b at 80, c at row 4 column 1
  // The first Backspace removes c and leaves the cursor at row 4, column 1. The second has to step
  // back across the row end to remove b at row 3, column 80.
  front_end.Queue("Backspace");
  front_end.Queue("Backspace");
  front_end.Queue("Enter");
  EXPECT_EQ(console.InputText(""), "a");
  EXPECT_EQ(Row(3).substr(76), "? a ");
  EXPECT_EQ(Trimmed(4), "");
  ExpectCursor(4, 1);  // the `NewLine` after the entry, from row 3
}

TEST_F(ConsoleTest, APromptIsWrittenWithoutTheFitRule) {
  console.Locate(2, 75);
  front_end.Queue("Enter");
  console.InputText("Prompt");  // 6 + 2 characters from column 75 wrap onto row 3
  // Under the rule for `PrintText`, eight characters at column 75 (74 + 8 = 82) would all have
  // moved to row 3; here the prompt stays where it began and only "? " wraps.
  EXPECT_EQ(Row(2).substr(74), "Prompt");
  EXPECT_EQ(Row(3).substr(0, 3), "?  ");
  ExpectCursor(4, 1);
}

TEST_F(ConsoleTest, KeyReadsGiveKeyTexts) {
  struct Case {
    const char* key;
    std::string poll;  // what `PollKeyboard` returns
    std::string wait;  // what `WaitKey` returns
  };
  // A key without a character is a NUL followed by its code. `PollKeyboard` returns both,
  // `WaitKey` only the NUL, and an explicit length is needed for the NUL to be in the expected
  // string.
  const Case cases[] = {
      {"a", "a", "a"},
      {"F3", std::string("\0\x3d", 2), std::string(1, '\0')},
      {"Up", std::string("\0\x48", 2), std::string(1, '\0')},
      {"Shift+F1", std::string("\0\x54", 2), std::string(1, '\0')},
      {"Alt+F10", std::string("\0\x71", 2), std::string(1, '\0')},
      {"F12", std::string("\0\x86", 2), std::string(1, '\0')},
      {"Esc", "\x1b", "\x1b"},
      {"Enter", "\r", "\r"},
      {"Backspace", "\b", "\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    front_end.Queue(c.key);
    EXPECT_EQ(console.PollKeyboard(), c.poll);
    // The first poll took the whole key, and with nothing waiting the poll returns an empty text
    // instead of blocking. The poll at the start of the next case likewise shows that `WaitKey`
    // left no second half behind.
    EXPECT_EQ(console.PollKeyboard(), "");
    front_end.Queue(c.key);
    EXPECT_EQ(console.WaitKey(), c.wait);
  }
  EXPECT_EQ(Trimmed(1), "");  // nothing echoed
}

TEST_F(ConsoleTest, TypeAheadHoldsFifteenKeystrokesAndDropsTheSixteenthWithABeep) {
  for (int i = 0; i < 16; ++i)
    console.Keys().Press(CharacterKeyPress(static_cast<uint8_t>('a' + i)));
  EXPECT_EQ(front_end.bells, 1);
  std::string read;
  // The empty text ends the loop. The letters a to o are the fifteen kept; p was dropped.
  for (std::string key; !(key = console.PollKeyboard()).empty();) read += key;
  EXPECT_EQ(read, "abcdefghijklmno");
}

// Trap scenarios: the traps set up, presses made, then what successive poll points fire.
TEST_F(ConsoleTest, TrapsCaptureByKeyAloneAndFireInKeyOrder) {
  struct Case {
    const char* name;
    std::vector<int> on;  // traps set on; all others off
    std::vector<const char*> presses;
    std::vector<Action> fired;  // until a poll point fires nothing
    std::string left;           // key texts left in the type-ahead buffer
  };
  // A trapped key is matched without regard to Shift, Ctrl or Alt and never reaches the type-ahead
  // buffer, even if the trap has no action. An untrapped F1 stays there as NUL and ';', its code
  // 0x3B. The order of firing follows the key numbers, so F10, F2, F1 fires 1, 2, 10.
  const Case cases[] = {
      {"plain F1", {1}, {"F1"}, {Action::kIndexing}, ""},
      {"Shift+F1 is F1", {1}, {"Shift+F1"}, {Action::kIndexing}, ""},
      {"Ctrl+Alt+F2 is F2", {2}, {"Ctrl+Alt+F2"}, {Action::kReport}, ""},
      {"repeated presses fire once", {1}, {"F1", "F1"}, {Action::kIndexing}, ""},
      {"ascending order",
       {1, 2, 10},
       {"F10", "F2", "F1"},
       {Action::kIndexing, Action::kReport, Action::kQuit},
       ""},
      {"trap off: an ordinary key", {2}, {"F1", "a"}, {}, std::string("\0;a", 3)},
      {"on without an action: swallowed, never fires", {3}, {"F3", "b"}, {}, "b"},
      {"F11 and F12 are never trapped",
       {1, 2, 10},
       {"F11", "Shift+F12", "Alt+F11"},
       {},
       std::string("\0\x85\0\x88\0\x8b", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Switching every trap off first also forgets presses and held states from the case before.
    for (int key = 1; key <= 10; ++key) console.SetTrap(key, false);
    console.SetTrapAction(1, Action::kIndexing);
    console.SetTrapAction(2, Action::kReport);
    console.SetTrapAction(10, Action::kQuit);
    for (const int key : c.on) console.SetTrap(key, true);
    for (const char* key : c.presses) console.Keys().Press(*KeyPressNamed(key));
    std::vector<Action> fired;
    // One poll point fires at most one trap, by throwing, so the loop goes on until a poll point
    // returns normally. It ends because a trap that has fired does not fire again by itself.
    for (;;) {
      try {
        console.PollPoint();
        break;
      } catch (const TrapFired& trap) {
        fired.push_back(trap.action);
      }
    }
    EXPECT_EQ(fired, c.fired);
    std::string left;
    for (std::string key; !(key = console.PollKeyboard()).empty();) left += key;
    EXPECT_EQ(left, c.left);
  }
}

// Whether a poll point fires trap 1 (action: indexing).
bool FiresTrapOne(Console& console) {
  // Only `TrapFired` is turned into a result; another exception would pass through and fail the
  // test.
  try {
    console.PollPoint();
  } catch (const TrapFired& trap) {
    EXPECT_EQ(trap.action, Action::kIndexing);
    return true;
  }
  return false;
}

TEST_F(ConsoleTest, TrapStatesHeldAndOff) {
  const KeyPress f1 = *KeyPressNamed("F1");
  console.SetTrapAction(1, Action::kIndexing);
  console.SetTrap(1, true);
  console.Keys().Press(f1);
  // Firing puts the trap on hold. From then on `SetTrap(1, true)` alone does not release it; it
  // has to be set off and on again.
  EXPECT_TRUE(FiresTrapOne(console));
  EXPECT_FALSE(FiresTrapOne(console));  // held, and nothing pending

  // Held: a press is swallowed and remembered; setting on changes nothing.
  console.Keys().Press(f1);
  console.SetTrap(1, true);
  EXPECT_FALSE(FiresTrapOne(console));
  EXPECT_EQ(console.PollKeyboard(), "");

  // Off clears held and the remembered press: setting on again fires nothing.
  console.SetTrap(1, false);
  console.SetTrap(1, true);
  EXPECT_FALSE(FiresTrapOne(console));
  console.Keys().Press(f1);
  EXPECT_TRUE(FiresTrapOne(console));

  // Off while a press is pending forgets it.
  console.SetTrap(1, false);
  console.SetTrap(1, true);
  console.Keys().Press(f1);
  console.SetTrap(1, false);
  console.SetTrap(1, true);
  EXPECT_FALSE(FiresTrapOne(console));
}

TEST_F(ConsoleTest, TrapNumbersOutsideOneToTenRaiseFive) {
  // The nearest numbers outside the range on both sides, and a negative one, must be refused by
  // both calls.
  for (const int key : {0, 11, -1}) {
    EXPECT_EQ(ErrorOf([&] { console.SetTrap(key, true); }), 5) << key;
    EXPECT_EQ(ErrorOf([&] { console.SetTrapAction(key, Action::kQuit); }), 5) << key;
  }
}

TEST_F(ConsoleTest, APressCapturedDuringABlockingReadIsServedAfterIt) {
  console.SetTrapAction(2, Action::kReport);
  console.SetTrap(2, true);
  front_end.Type("ab");
  front_end.Queue("F2");
  front_end.Type("c");
  front_end.Queue("Enter");
  // F2 neither shows up in the entry nor interrupts it; the press waits for the next poll point.
  EXPECT_EQ(console.InputText(""), "abc");
  EXPECT_THROW(console.PollPoint(), TrapFired);
}

TEST_F(ConsoleTest, APressWhileWorkingReachesTheTrapWithinAPollPeriod) {
  console.SetTrapAction(1, Action::kIndexing);
  console.SetTrap(1, true);
  // This key is delivered only when the console tells the front end that work is going on, which
  // it does once in `kPollsPerWork` poll points.
  front_end.QueueWhileWorking("F1");
  bool fired = false;
  // The limit of one full period makes the test fail if the key is noticed later than promised.
  for (unsigned i = 0; i < Console::kPollsPerWork && !fired; ++i) fired = FiresTrapOne(console);
  EXPECT_TRUE(fired);
  EXPECT_EQ(front_end.working_calls, 1);
}

// Poll points taken at once are counted as single ones: the front end hears of the work
// when the period is full, and a trap caught then fires at once.
TEST_F(ConsoleTest, PollPointsAtOnceServeTrapsAsSinglePollPointsDo) {
  console.SetTrapAction(1, Action::kIndexing);
  console.SetTrap(1, true);
  front_end.QueueWhileWorking("F1");
  // With a period of N, 1 + 0 + (N - 2) makes N - 1 poll points, one short of asking the front
  // end. The single one that follows fills the period, delivers F1 and fires the trap in the same
  // call.
  console.PollPoint();
  console.PollPoints(0);
  console.PollPoints(Console::kPollsPerWork - 2);
  EXPECT_EQ(front_end.working_calls, 0);
  EXPECT_THROW(console.PollPoints(1), TrapFired);
  EXPECT_EQ(front_end.working_calls, 1);
  console.PollPoints(3 * Console::kPollsPerWork);  // the front end is asked once for them
  EXPECT_EQ(front_end.working_calls, 2);
  // Three whole periods at once leave no remainder, so the count starts again from zero: N - 1
  // single poll points are silent and the next one makes the third call.
  for (unsigned i = 0; i < Console::kPollsPerWork - 1; ++i) console.PollPoint();
  EXPECT_EQ(front_end.working_calls, 2);
  console.PollPoint();
  EXPECT_EQ(front_end.working_calls, 3);
}

TEST_F(ConsoleTest, CtrlBreakEndsTheProgramAtTheNextTextOrBlockingRead) {
  struct Case {
    const char* name;
    std::function<void(Console&)> operation;
  };
  // Text output and blocking reads notice the break, whether reached through the console or
  // through its screen channel.
  const Case cases[] = {
      {"PrintText", [](Console& con) { con.PrintText("x"); }},
      {"WaitKey", [](Console& con) { con.WaitKey(); }},
      {"InputLine", [](Console& con) { con.InputText("Q"); }},
      {"text item on the screen channel", [](Console& con) { PutTextItem(con.Channel(), "x"); }},
      {"number item on the screen channel", [](Console& con) { PutNumberItem(con.Channel(), 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.ClearScreen();
    // The 'a' pressed before the break can still be polled. The 'b' pressed after it must not get
    // through: `WaitKey` ends the program instead of returning it, and the last poll finds
    // nothing.
    console.Keys().Press(CharacterKeyPress('a'));
    console.Keys().Press(BreakPress());
    console.Keys().Press(CharacterKeyPress('b'));
    // Neither a key read that does not block nor screen work other than text reacts.
    EXPECT_EQ(console.PollKeyboard(), "a");
    console.NewLine();
    console.TabTo(10);
    PutZoneMove(console.Channel());
    PutLineEnd(console.Channel());
    console.PollPoint();
    try {
      c.operation(console);
      // Reached only if the operation returned normally, which means that the break was ignored.
      ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.reason, EndReason::kBreak);
    }
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(console.PollKeyboard(), "");  // the type-ahead buffer was emptied
  }
}

TEST_F(ConsoleTest, TheScreenChannelCountsTheCursorColumn) {
  OutputChannel& channel = console.Channel();
  console.Locate(7, 15);
  // The channel counts the columns already used, one less than the cursor column. Zones are 14
  // wide, so from a count of 14 the next one starts at 28, which is column 29.
  EXPECT_EQ(channel.ColumnCount(), 14);
  EXPECT_EQ(channel.Width(), 80);
  PutZoneMove(channel);
  ExpectCursor(7, 29);
  console.Locate(7, 57);
  PutZoneMove(channel);  // the zone from column 71 would end at the width: a new line
  ExpectCursor(8, 1);
  PutNumberItem(channel, 5);
  EXPECT_EQ(Trimmed(8), " 5");
}

TEST_F(ConsoleTest, EveryChangeRaisesTheGeneration) {
  // `Locate` belongs here although it changes no cell: moving the cursor counts as a change too.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"ClearScreen", [&] { console.ClearScreen(); }}, {"Locate", [&] { console.Locate(3, 3); }},
      {"PrintText", [&] { console.PrintText("a"); }},  {"NewLine", [&] { console.NewLine(); }},
      {"TabTo", [&] { console.TabTo(20); }},
  };
  for (const auto& [name, change] : changes) {
    const uint64_t before = screen.generation;
    change();
    // Any rise will do; the amount for one operation is not fixed.
    EXPECT_GT(screen.generation, before) << name;
  }
}

}  // namespace
}  // namespace dz
