// The terminal's keys as PC key presses: curses key codes, the escape sequences xterm
// sends for function and cursor keys with Shift, Ctrl and Alt, and plain characters.
#pragma once

#include <optional>
#include <unordered_map>

#include "pc/front_end.h"

namespace dz {

class TerminalKeys {
 public:
  // Teaches curses the modified-key sequences its terminal description lacks. Call once
  // curses is started, with the keypad on.
  void Define();
  // The press of what `get_wch` returned: `is_key` for a key code, else a character.
  // nullopt for what has no PC key.
  std::optional<KeyPress> Translate(bool is_key, int value) const;
  // The same key with Alt held (the terminal sent Esc before it).
  static KeyPress WithAlt(const KeyPress& key);

 private:
  void Bind(int code, const KeyPress& key);
  std::unordered_map<int, KeyPress> codes_;
  int next_code_ = 0;
};

}  // namespace dz
