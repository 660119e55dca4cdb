/*
 * Turns key names and characters with modifiers into pairs of character code and scan code, and a
 * press back into a trap number or key text. KeyPressNamed strips the modifier prefixes and passes
 * the rest to CharacterKeyPress or NamedKeyPress; Ctrl+C and Ctrl+Break both end as a BreakPress.
 * Lookups by key, by name and by trap number share one table, whose order must follow PcKey and
 * start with F1 to F10.
 */
#include "pc/pc_keys.h"

#include <cctype>

#include "base/ascii.h"

namespace dz {
namespace {

struct Variant {
  uint8_t code = 0;
  uint8_t scan = 0;
};

struct NamedKey {
  const char* name;
  Variant plain, shift, ctrl, alt;
};

// Codes of the PC keyboard service, enhanced keyboard (indexed by `PcKey`).
constexpr NamedKey kNamedKeys[] = {
    {"F1", {0, 59}, {0, 84}, {0, 94}, {0, 104}},
    {"F2", {0, 60}, {0, 85}, {0, 95}, {0, 105}},
    {"F3", {0, 61}, {0, 86}, {0, 96}, {0, 106}},
    {"F4", {0, 62}, {0, 87}, {0, 97}, {0, 107}},
    {"F5", {0, 63}, {0, 88}, {0, 98}, {0, 108}},
    {"F6", {0, 64}, {0, 89}, {0, 99}, {0, 109}},
    {"F7", {0, 65}, {0, 90}, {0, 100}, {0, 110}},
    {"F8", {0, 66}, {0, 91}, {0, 101}, {0, 111}},
    {"F9", {0, 67}, {0, 92}, {0, 102}, {0, 112}},
    {"F10", {0, 68}, {0, 93}, {0, 103}, {0, 113}},
    {"F11", {0, 133}, {0, 135}, {0, 137}, {0, 139}},
    {"F12", {0, 134}, {0, 136}, {0, 138}, {0, 140}},
    {"Esc", {27, 1}, {27, 1}, {27, 1}, {0, 1}},
    {"Enter", {13, 28}, {13, 28}, {10, 28}, {0, 28}},
    {"Backspace", {8, 14}, {8, 14}, {127, 14}, {0, 14}},
    {"Tab", {9, 15}, {0, 15}, {0, 148}, {0, 165}},
    {"Space", {32, 57}, {32, 57}, {32, 57}, {32, 57}},
    {"Up", {0, 72}, {0, 72}, {0, 141}, {0, 152}},
    {"Down", {0, 80}, {0, 80}, {0, 145}, {0, 160}},
    {"Left", {0, 75}, {0, 75}, {0, 115}, {0, 155}},
    {"Right", {0, 77}, {0, 77}, {0, 116}, {0, 157}},
    {"Home", {0, 71}, {0, 71}, {0, 119}, {0, 151}},
    {"End", {0, 79}, {0, 79}, {0, 117}, {0, 159}},
    {"PgUp", {0, 73}, {0, 73}, {0, 132}, {0, 153}},
    {"PgDn", {0, 81}, {0, 81}, {0, 118}, {0, 161}},
    {"Ins", {0, 82}, {0, 82}, {0, 146}, {0, 162}},
    {"Del", {0, 83}, {0, 83}, {0, 147}, {0, 163}},
};
// The enum value is the table index, so a key added on one side only stops the build here; two
// rows in the wrong order would still pass.
static_assert(std::size(kNamedKeys) == static_cast<size_t>(PcKey::kDel) + 1);

// Scan codes of the letter keys A..Z and the digit keys 0..9 of the main block.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t kDigitScan[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Alt gives the digits scan codes of their own: Alt+1 reports 120 instead of 2, and Alt+0 reports
// 129 instead of 11.
constexpr uint8_t kAltDigitScan[10] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

// The modifier flags are kept even when they did not choose the variant: Ctrl+Shift+F1 carries
// scan 94 with both flags set.
KeyPress WithModifiers(Variant variant, Modifiers m) {
  KeyPress press;
  press.code = variant.code;
  press.scan = variant.scan;
  press.shift = m.shift;
  press.ctrl = m.ctrl;
  press.alt = m.alt;
  return press;
}

// At least one character must follow the prefix, so "Ctrl++" leaves "+" as the key while "Ctrl+"
// alone stays whole and matches no key. `name` changes only on success.
bool TakePrefix(std::string_view& name, std::string_view prefix) {
  if (name.size() <= prefix.size() ||
      !SameIgnoringAsciiCase(name.substr(0, prefix.size()), prefix)) {
    return false;
  }
  name.remove_prefix(prefix.size());
  return true;
}

}  // namespace

KeyPress NamedKeyPress(PcKey key, Modifiers m) {
  const NamedKey& named = kNamedKeys[static_cast<size_t>(key)];
  const Variant& variant = m.alt     ? named.alt
                           : m.ctrl  ? named.ctrl
                           : m.shift ? named.shift
                                     : named.plain;
  return WithModifiers(variant, m);
}

KeyPress CharacterKeyPress(uint8_t character, Modifiers m) {
  // The space is neither letter nor digit and would get scan 0 below; the table gives it 57.
  if (character == ' ') return NamedKeyPress(PcKey::kSpace, m);
  const int c = character;
  const bool letter = std::isalpha(c) != 0;
  const bool digit = std::isdigit(c) != 0;
  const uint8_t scan = letter  ? kLetterScan[std::toupper(c) - 'A']
                       : digit ? kDigitScan[c - '0']
                               : 0;
  // This must precede the Ctrl+letter case, which would give code 3. With Alt also held it is no
  // break: Ctrl+Alt+C becomes code 0 with scan 46.
  if (m.ctrl && !m.alt && letter && std::toupper(c) == 'C') return BreakPress();
  if (m.alt && letter) return WithModifiers({0, scan}, m);
  if (m.alt && digit) return WithModifiers({0, kAltDigitScan[c - '0']}, m);
  // The low five bits of an upper-case letter are its place in the alphabet: 'A' is 65 and gives
  // 1, 'Z' is 90 and gives 26.
  if (m.ctrl && letter) return WithModifiers({static_cast<uint8_t>(std::toupper(c) & 31), scan}, m);
  if (m.shift && letter) return WithModifiers({static_cast<uint8_t>(std::toupper(c)), scan}, m);
  // Other combinations keep the character as given: Shift+1 is still '1', and punctuation has scan
  // 0.
  return WithModifiers({character, scan}, m);
}

KeyPress BreakPress() {
  KeyPress press;
  press.ctrl = true;
  press.ctrl_break = true;
  return press;
}

std::optional<KeyPress> KeyPressNamed(std::string_view name) {
  Modifiers m;
  // Prefixes may come in any order and may repeat.
  for (;;) {
    if (TakePrefix(name, "Shift+")) {
      m.shift = true;
    } else if (TakePrefix(name, "Ctrl+")) {
      m.ctrl = true;
    } else if (TakePrefix(name, "Alt+")) {
      m.alt = true;
    } else {
      break;
    }
  }
  // A space or control character is refused here and matches no name below, so the space bar has
  // to be written "Space".
  if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
    return CharacterKeyPress(static_cast<uint8_t>(name[0]), m);
  }
  if (SameIgnoringAsciiCase(name, "Break")) {
    if (m.ctrl && !m.shift && !m.alt) return BreakPress();
    return std::nullopt;  // the PC breaks on Ctrl alone with Break
  }
  for (size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (SameIgnoringAsciiCase(name, kNamedKeys[i].name))
      return NamedKeyPress(static_cast<PcKey>(i), m);
  }
  return std::nullopt;
}

int TrapKeyNumber(const KeyPress& press) {
  if (press.code != 0 || press.ctrl_break) return 0;
  for (int n = 1; n <= 10; ++n) {
    const NamedKey& key = kNamedKeys[n - 1];
    if (press.scan == key.plain.scan || press.scan == key.shift.scan ||
        press.scan == key.ctrl.scan || press.scan == key.alt.scan) {
      return n;
    }
  }
  return 0;
}

std::string KeyText(const KeyPress& press) {
  if (press.code != 0) return std::string(1, static_cast<char>(press.code));
  // The text holds a zero byte, so callers must go by its length, not by a terminator: Up gives
  // two bytes, 0 and 72.
  return std::string{'\0', static_cast<char>(press.scan)};
}

}  // namespace dz
