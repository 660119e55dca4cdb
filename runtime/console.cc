/*
 * Drives the text screen and the keyboard. Printed text goes through the output channel, which
 * hands its bytes back to WriteByte; there control codes move the cursor and the other bytes
 * become glyphs. Keys come from one queue that the front end fills on request, and are taken by
 * polling, by waiting for one key or by reading a whole line. Key traps fire at poll points and a
 * pending Ctrl+Break is acted on in blocking reads, both by throwing.
 */
#include "runtime/console.h"

#include <string>

#include "base/run_error.h"
#include "pc/pc_keys.h"

namespace dz {
namespace {

constexpr int kScrollRows = 24;  // rows 1..24 scroll; row 25 never does
constexpr size_t kEntryLimit = 255;
constexpr int kTabStop = 8;

constexpr uint8_t kBell = 7;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kHome = 11;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kCursorRight = 28;
constexpr uint8_t kCursorLeft = 29;
constexpr uint8_t kCursorUp = 30;
constexpr uint8_t kCursorDown = 31;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLeftScan = 75;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string Pair(int a, int b) { return "(" + std::to_string(a) + ", " + std::to_string(b) + ")"; }

}  // namespace

int CentreColumn(std::string_view text) {
  // A 24-character text starts at 40 - 12 = 28; an odd length leaves a half for ToWhole to settle.
  return ToWhole(Extended{40} - static_cast<Extended>(text.size()) / 2);
}

// Takes the first item of an entry. A quoted item may hold commas and runs to the next quote, or
// to the end if there is none; an unquoted one stops at the first comma and keeps its trailing
// blanks. So "A, B" in quotes gives A, B whole, while the same text unquoted gives A.
std::string EntryTextItem(std::string_view entry) {
  size_t start = 0;
  while (start < entry.size() && IsBlank(entry[start])) ++start;
  if (start < entry.size() && entry[start] == '"') {
    const size_t close = entry.find('"', start + 1);
    return std::string(entry.substr(
        start + 1, close == std::string_view::npos ? std::string_view::npos : close - start - 1));
  }
  const size_t comma = entry.find(',', start);
  return std::string(entry.substr(
      start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
}

Console::Console(ScreenGrid& screen, FrontEnd& front_end)
    : screen_(screen), front_end_(front_end), keys_(front_end), channel_(*this) {}

Console::~Console() = default;

// --- The screen -------------------------------------------------------------------------

void Console::Locate(Extended row, Extended column) {
  const int r = ToWhole(row);
  const int c = ToWhole(column);
  if (r < 1 || r > ScreenGrid::kRows || c < 1 || c > ScreenGrid::kColumns) {
    RaiseError(kErrArgument, "Locate" + Pair(r, c));
  }
  screen_.SetCursor(r, c);
}

void Console::ClearScreen() {
  screen_.Blank(1, ScreenGrid::kRows, attribute_);
  screen_.SetCursor(1, 1);
}

void Console::SetColor(Extended foreground, Extended background) {
  const int f = ToWhole(foreground);
  const int b = ToWhole(background);
  if (f < 0 || f > 31 || b < 0 || b > 15) RaiseError(kErrArgument, "SetColor" + Pair(f, b));
  // Bits 0-3 the colour, bit 7 blink (foreground 16..31), bits 4-6 the background.
  attribute_ = static_cast<uint8_t>((f & 15) | (f >= 16 ? 0x80 : 0) | ((b % 8) << 4));
}

void Console::PrintText(std::string_view text) { PutTextItem(channel_, text); }

void Console::NewLine() {
  // From row 24 or 25 the rows above 25 scroll and the cursor lands on row 24, so a line end on
  // row 25 leaves that row's text in place.
  const int row = screen_.cursor_row;
  if (row < kScrollRows) {
    screen_.SetCursor(row + 1, 1);
    return;
  }
  screen_.ScrollUp(1, kScrollRows, attribute_);
  screen_.SetCursor(kScrollRows, 1);
}

void Console::TabTo(Extended column) { PutColumnMove(channel_, column); }

OutputChannel& Console::Channel() { return channel_; }

int Console::ScreenChannel::ColumnCount() const { return console_.screen_.cursor_column - 1; }

void Console::ScreenChannel::Emit(std::string_view bytes) {
  for (const char byte : bytes) console_.WriteByte(static_cast<uint8_t>(byte));
}

void Console::ScreenChannel::LineEnd() { console_.NewLine(); }

void Console::WriteByte(uint8_t byte) {
  const int row = screen_.cursor_row;
  const int column = screen_.cursor_column;
  switch (byte) {
    case kBell:
      Beep();
      break;
    case kTab:
      // Writes at least one blank: column 1 goes to 9, and 9 to 17. From column 73 on, filling
      // column 80 wraps to column 1, which also ends the loop.
      do {
        WriteGlyph(' ');
      } while ((screen_.cursor_column - 1) % kTabStop != 0);
      break;
    // Either code alone is a full line end, so the pair 13, 10 moves down two rows.
    case kLineFeed:
    case kReturn:
      NewLine();
      break;
    case kHome:
      screen_.SetCursor(1, 1);
      break;
    case kFormFeed:
      ClearScreen();
      break;
    case kCursorRight:
      // Wraps to the next row without scrolling, even from row 24 into row 25; at the last cell
      // the cursor stays.
      if (column < ScreenGrid::kColumns) {
        screen_.SetCursor(row, column + 1);
      } else if (row < ScreenGrid::kRows) {
        screen_.SetCursor(row + 1, 1);
      }
      break;
    case kCursorLeft:
      MoveLeft();
      break;
    case kCursorUp:
      if (row > 1) screen_.SetCursor(row - 1, column);
      break;
    case kCursorDown:
      if (row < ScreenGrid::kRows) screen_.SetCursor(row + 1, column);
      break;
    default:
      WriteGlyph(byte);
      break;
  }
}

void Console::WriteGlyph(uint8_t byte) {
  const int row = screen_.cursor_row;
  const int column = screen_.cursor_column;
  screen_.Put(row, column, byte, attribute_);
  // The wrap comes as soon as column 80 is filled, so a NewLine after a full row leaves an empty
  // row.
  if (column == ScreenGrid::kColumns) {
    NewLine();
  } else {
    screen_.SetCursor(row, column + 1);
  }
}

// From column 1 to column 80 of the row above; at row 1, column 1 the cursor stays.
void Console::MoveLeft() {
  const int row = screen_.cursor_row;
  const int column = screen_.cursor_column;
  if (column > 1) {
    screen_.SetCursor(row, column - 1);
  } else if (row > 1) {
    screen_.SetCursor(row - 1, ScreenGrid::kColumns);
  }
}

int Console::CursorRow() const { return screen_.cursor_row; }
int Console::CursorColumn() const { return screen_.cursor_column; }
uint8_t Console::TextAttribute() const { return attribute_; }

// --- The keyboard -----------------------------------------------------------------------

std::string Console::PollKeyboard() {
  if (keys_.Empty()) {
    front_end_.KeysWanted(keys_, false);
    if (keys_.Empty()) return {};
  }
  return KeyText(keys_.Take());
}

KeyPress Console::ReadKey() {
  for (;;) {
    // Looked at before each key is taken and again after each wait, so a pending break wins over
    // keys already queued.
    CheckBreak();
    if (!keys_.Empty()) return keys_.Take();
    front_end_.KeysWanted(keys_, true);
  }
}

std::string Console::WaitKey() { return KeyText(ReadKey()).substr(0, 1); }

std::string Console::ReadEntry(std::string_view prompt) {
  for (const char byte : prompt) WriteByte(static_cast<uint8_t>(byte));
  WriteByte('?');
  WriteByte(' ');
  std::string entry;
  // A character is erased by moving one cell left and blanking that cell.
  const auto erase_last = [&] {
    entry.pop_back();
    // Steps back over a row edge too, so an entry that wrapped can be erased across it.
    MoveLeft();
    screen_.Put(screen_.cursor_row, screen_.cursor_column, ' ', attribute_);
  };
  for (;;) {
    const KeyPress key = ReadKey();
    if (key.code >= 32 && key.code <= 126) {
      // A full entry drops further characters without echo; the editing keys and return still
      // work.
      if (entry.size() < kEntryLimit) {
        entry.push_back(static_cast<char>(key.code));
        WriteGlyph(key.code);
      }
    } else if (key.code == kBackspace || (key.code == 0 && key.scan == kLeftScan)) {
      if (!entry.empty()) erase_last();
    } else if (key.code == kEscape) {
      while (!entry.empty()) erase_last();
    } else if (key.code == kReturn) {
      break;
    }
  }
  NewLine();
  return entry;
}

std::string Console::InputText(std::string_view prompt) { return EntryTextItem(ReadEntry(prompt)); }

Extended Console::InputNumber(std::string_view prompt) { return TextValue(ReadEntry(prompt)); }

void Console::Beep() { front_end_.Bell(); }

// --- Traps, poll points, Ctrl+Break -----------------------------------------------------

void Console::CheckTrapKey(int key) const {
  if (key < 1 || key > Keyboard::kTraps)
    RaiseError(kErrArgument, "key trap " + std::to_string(key));
}

void Console::SetTrap(int key, bool on) {
  CheckTrapKey(key);
  keys_.SetTrap(key, on ? TrapState::kOn : TrapState::kOff);
}

void Console::SetTrapAction(int key, Action action) {
  CheckTrapKey(key);
  keys_.SetTrapAction(key, action);
}

void Console::PollPoint() {
  // Working gets the key queue before the trap test, so a key it delivers can fire at this same
  // point.
  if (++polls_ == kPollsPerWork) {
    polls_ = 0;
    front_end_.Working(keys_);
  }
  if (keys_.MayFire()) throw TrapFired{keys_.Fire()};
}

void Console::PollPoints(size_t count) {
  if (count == 0) return;
  // Advances the counter as `count` single polls would, but calls Working at most once and fires
  // at most one trap.
  const size_t polls = polls_ + count;
  polls_ = static_cast<unsigned>(polls % kPollsPerWork);
  if (polls >= kPollsPerWork) front_end_.Working(keys_);
  if (keys_.MayFire()) throw TrapFired{keys_.Fire()};
}

void Console::CheckBreak() {
  if (!keys_.BreakPending()) return;
  // The break and the queued keys are cleared before the throw, so neither is met again by the
  // next read.
  keys_.ClearBreak();
  keys_.Clear();
  throw ProgramEnded{EndReason::kBreak};
}

KeySink& Console::Keys() { return keys_; }

}  // namespace dz
