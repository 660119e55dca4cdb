// What a front end does for the program: it shows the screen model and delivers key presses.
// The terminal front end reads a real terminal; the headless one plays a key script.
#pragma once

#include <cstdint>

namespace dz {

// One key press as the PC's keyboard service saw it: a character code (0 for a key without
// one) and the scan code, with the modifiers held.
struct KeyPress {
  uint8_t code = 0;
  uint8_t scan = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool ctrl_break = false;  // Ctrl+Break (Ctrl+C on the terminal)
};

// Where a front end hands its presses: the function-key capture, then the type-ahead buffer.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Press(const KeyPress& key) = 0;
  // True when the type-ahead buffer holds its 15 keystrokes.
  virtual bool Full() const = 0;
  // True when a press would be captured rather than wait in the buffer: Ctrl+Break, or a
  // function key whose trap is not off. Such a press is taken even when the buffer is full.
  virtual bool Captures(const KeyPress& key) const = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The program asks for a key and none is waiting: a `PollKeyboard` that found the buffer
  // empty (`blocking` false) or a blocking read (`blocking` true). The screen is settled
  // here. A blocking call returns once at least one press was delivered (or the program
  // must end: it may throw `ProgramEnded`).
  virtual void KeysWanted(KeySink& sink, bool blocking) = 0;
  // A poll point while the program works. Called often: a front end must keep this cheap
  // (no system call each time).
  virtual void Working(KeySink& sink) { (void)sink; }
  virtual void Bell() = 0;
  // The program has ended: show the last screen and give the terminal back.
  virtual void Finish() {}
};

}  // namespace dz
