// The console services the program's screens are drawn with: cursor, clearing, colour,
// text with its fit, wrap and scroll rules, tab moves, key reads, line entry, the beep,
// and the function-key traps served at poll points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/flow.h"
#include "pc/front_end.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "runtime/format.h"
#include "runtime/output.h"

namespace dz {

// Column 40 - length/2, rounded half to even.
int CentreColumn(std::string_view text);

// The item of a text entry: after leading blanks, tabs and line feeds, either what stands
// between a double quote and the next (or the end), or everything up to the first comma.
std::string EntryTextItem(std::string_view entry);

class Console {
 public:
  Console(ScreenGrid& screen, FrontEnd& front_end);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Locate(Extended row, Extended column);  // error 5 outside 1..25 / 1..80
  void ClearScreen();
  void SetColor(Extended foreground, Extended background);  // error 5 outside 0..31 / 0..15
  void PrintText(std::string_view text);
  void NewLine();
  void TabTo(Extended column);
  // The screen as an output channel, for column moves on the screen.
  OutputChannel& Channel();

  // Empty text when no keystroke waits; else the key text (one character, or 0 and the
  // scan code).
  std::string PollKeyboard();
  // One character: the key's, or code 0 for a key without a character code.
  std::string WaitKey();
  // Line entry: the prompt, "? ", edited entry, `NewLine`, then the item.
  std::string InputText(std::string_view prompt);
  Extended InputNumber(std::string_view prompt);
  void Beep();

  // Traps of keys 1..10 (F1..F10); another key number raises error 5.
  void SetTrap(int key, bool on);
  void SetTrapAction(int key, Action action);
  // Serves pending traps: the first pending one that is on and has an action fires
  // (throws `TrapFired`).
  void PollPoint();
  // `count` poll points at once, for steps passed over in bulk with nothing to see between
  // them: the front end is told of the work as often, and a pending trap fires after them.
  void PollPoints(size_t count);
  // After Ctrl+Break: empties the type-ahead buffer and throws `ProgramEnded{kBreak}`.
  // Called before every text item on the screen channel (`PrintText` among them), by
  // printer text and number output, and by blocking key reads.
  void CheckBreak();

  int CursorRow() const;
  int CursorColumn() const;
  uint8_t TextAttribute() const;

  // The type-ahead buffer and capture, for the front end and for tests.
  KeySink& Keys();

  // Poll points between two calls of `FrontEnd::Working`.
  static constexpr unsigned kPollsPerWork = 1024;

 private:
  class ScreenChannel : public OutputChannel {
   public:
    explicit ScreenChannel(Console& console) : console_(console) {}
    int ColumnCount() const override;
    int Width() const override { return ScreenGrid::kColumns; }
    void Emit(std::string_view bytes) override;
    void LineEnd() override;
    void BeforeTextItem() override { console_.CheckBreak(); }

   private:
    Console& console_;
  };

  // A byte at the cursor: a control code acts, any other byte is written as a glyph.
  void WriteByte(uint8_t byte);
  // A glyph at the cursor; after column 80 the cursor goes on to the next row.
  void WriteGlyph(uint8_t byte);
  void MoveLeft();
  void CheckTrapKey(int key) const;
  // Blocks until a keystroke waits and takes it.
  KeyPress ReadKey();
  // The edited entry of `InputLine`, after its prompt.
  std::string ReadEntry(std::string_view prompt);

  ScreenGrid& screen_;
  FrontEnd& front_end_;
  Keyboard keys_;
  ScreenChannel channel_;
  uint8_t attribute_ = 7;
  unsigned polls_ = 0;
};

}  // namespace dz
