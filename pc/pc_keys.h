// The keys of the PC keyboard as its keyboard service reported them: a character code, or
// code 0 and a scan code for a key without one, each key with its Shift, Ctrl and Alt forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/front_end.h"

namespace dz {

// The named keys. F1..F12 come first, in order, so `kF1 + n - 1` is Fn.
enum class PcKey {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kEsc,
  kEnter,
  kBackspace,
  kTab,
  kSpace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The press of a named key. As on the PC, Alt outranks Ctrl, which outranks Shift, where a
// key has distinct codes for them (Ctrl+Shift+F1 gives the code of Ctrl+F1).
KeyPress NamedKeyPress(PcKey key, Modifiers modifiers = {});
// The press of the key of a printable ASCII character (32..126): Shift turns a letter to
// upper case, Ctrl+letter gives codes 1..26, Alt+letter or Alt+digit code 0 and the PC's
// scan code. Ctrl+C is taken as Ctrl+Break, as the terminal does.
KeyPress CharacterKeyPress(uint8_t character, Modifiers modifiers = {});
// Ctrl+Break.
KeyPress BreakPress();

// A press written as the key scripts write it: "F1", "Shift+F1", "Ctrl+Alt+Del", "Esc",
// "a", "Space", "Ctrl+Break". Names are matched without regard to case (single characters
// exactly); nullopt for a name that is none of these.
std::optional<KeyPress> KeyPressNamed(std::string_view name);

// The trap number of the press: 1..10 for F1..F10 with any modifiers, 0 for any other key.
int TrapKeyNumber(const KeyPress& press);

// The key text a key read returns: one character, or code 0 and the scan code.
std::string KeyText(const KeyPress& press);

}  // namespace dz
