// The console services the program's screens are drawn with: cursor, clearing, colour,
// text with its fit, wrap and scroll rules, tab moves, key reads, line entry, the beep,
// and the function-key traps served at poll points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/front_end.h"
#include "host/screen.h"
#include "platform/flow.h"
#include "platform/format.h"
#include "platform/output.h"

namespace dz {

// Column 40 - length/2, rounded half to even.
int CentreColumn(std::string_view text);

class Console {
 public:
  Console(ScreenGrid& screen, FrontEnd& front_end);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Locate(Extended row, Extended column);   // error 5 outside 1..25 / 1..80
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

  // Traps of keys 1..10 (F1..F10).
  void SetTrap(int key, bool on);
  void SetTrapAction(int key, Action action);
  // Serves pending traps: the first pending one that is on and has an action fires
  // (throws `TrapFired`).
  void PollPoint();
  // After Ctrl+Break: empties the type-ahead buffer and throws `ProgramEnded{kBreak}`.
  // Called by screen text output, printer text and number output, and blocking key reads.
  void CheckBreak();

  int CursorRow() const;
  int CursorColumn() const;
  uint8_t TextAttribute() const;

  // The type-ahead buffer and capture, for the front end and for tests.
  KeySink& Keys();

 private:
  // (members are the implementation's choice)
};

}  // namespace dz
