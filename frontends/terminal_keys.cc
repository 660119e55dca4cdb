/*
 * Translates what curses reads from a terminal into PC key presses. `Define` fills a table from
 * curses key codes to presses, first with curses' own codes and then with escape sequences, which
 * get new codes where curses has none. `Translate` looks key codes up there, so they give nothing
 * until `Define` has run, while plain characters are worked out from their value. `WithAlt` uses
 * no table: it recognises the key behind a finished press and builds it again with Alt.
 */
#include "frontends/terminal_keys.h"

#include <string>

#include "pc/cp437.h"
#include "pc/pc_keys.h"

// Both must be defined before curses.h is read: one opens the wide-character interface, the other
// keeps out macros with common names such as `clear` and `erase`.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace dz {
namespace {

// Key codes of our own for the sequences curses does not know; above its own and its
// extended codes.
constexpr int kFirstOwnCode = 0x2000;

// How xterm writes a key with modifiers: CSI 1 ; m LETTER or CSI NUMBER ; m ~, where m is
// 1 + Shift (1) + Alt (2) + Ctrl (4).
struct XtermKey {
  PcKey key;
  int number;  // 1 with a final letter, else the number before "~"
  char final;  // the last byte
};

// The numbers before "~" have gaps (no 16 or 22), so they are listed rather than computed.
constexpr XtermKey kXtermKeys[] = {
    {PcKey::kF1, 1, 'P'},   {PcKey::kF2, 1, 'Q'},   {PcKey::kF3, 1, 'R'},    {PcKey::kF4, 1, 'S'},
    {PcKey::kF5, 15, '~'},  {PcKey::kF6, 17, '~'},  {PcKey::kF7, 18, '~'},   {PcKey::kF8, 19, '~'},
    {PcKey::kF9, 20, '~'},  {PcKey::kF10, 21, '~'}, {PcKey::kF11, 23, '~'},  {PcKey::kF12, 24, '~'},
    {PcKey::kUp, 1, 'A'},   {PcKey::kDown, 1, 'B'}, {PcKey::kRight, 1, 'C'}, {PcKey::kLeft, 1, 'D'},
    {PcKey::kHome, 1, 'H'}, {PcKey::kEnd, 1, 'F'},  {PcKey::kIns, 2, '~'},   {PcKey::kDel, 3, '~'},
    {PcKey::kPgUp, 5, '~'}, {PcKey::kPgDn, 6, '~'},
};

// Unmodified forms that terminals send and their descriptions may lack.
struct PlainSequence {
  const char* sequence;
  PcKey key;
};

// One key has several rows because terminals differ and the keypad mode switches between "ESC ["
// and "ESC O" forms; Home alone has four.
constexpr PlainSequence kPlainSequences[] = {
    {"\033OP", PcKey::kF1},    {"\033OQ", PcKey::kF2},    {"\033OR", PcKey::kF3},
    {"\033OS", PcKey::kF4},    {"\033[11~", PcKey::kF1},  {"\033[12~", PcKey::kF2},
    {"\033[13~", PcKey::kF3},  {"\033[14~", PcKey::kF4},  {"\033[15~", PcKey::kF5},
    {"\033[17~", PcKey::kF6},  {"\033[18~", PcKey::kF7},  {"\033[19~", PcKey::kF8},
    {"\033[20~", PcKey::kF9},  {"\033[21~", PcKey::kF10}, {"\033[23~", PcKey::kF11},
    {"\033[24~", PcKey::kF12}, {"\033[A", PcKey::kUp},    {"\033[B", PcKey::kDown},
    {"\033[C", PcKey::kRight}, {"\033[D", PcKey::kLeft},  {"\033OA", PcKey::kUp},
    {"\033OB", PcKey::kDown},  {"\033OC", PcKey::kRight}, {"\033OD", PcKey::kLeft},
    {"\033[H", PcKey::kHome},  {"\033[F", PcKey::kEnd},   {"\033OH", PcKey::kHome},
    {"\033OF", PcKey::kEnd},   {"\033[1~", PcKey::kHome}, {"\033[4~", PcKey::kEnd},
    {"\033[7~", PcKey::kHome}, {"\033[8~", PcKey::kEnd},  {"\033[2~", PcKey::kIns},
    {"\033[3~", PcKey::kDel},  {"\033[5~", PcKey::kPgUp}, {"\033[6~", PcKey::kPgDn},
};

// Curses' own codes of the keys.
struct CursesKey {
  int code;
  PcKey key;
  Modifiers modifiers;
};

constexpr Modifiers kShift{true, false, false};

// `KEY_SR` and `KEY_SF` are the scroll codes, taken here as Shift with Up and Down; `KEY_A1` to
// `KEY_C3` are the corners of the numeric keypad.
const CursesKey kCursesKeys[] = {
    {KEY_UP, PcKey::kUp, {}},
    {KEY_DOWN, PcKey::kDown, {}},
    {KEY_LEFT, PcKey::kLeft, {}},
    {KEY_RIGHT, PcKey::kRight, {}},
    {KEY_HOME, PcKey::kHome, {}},
    {KEY_END, PcKey::kEnd, {}},
    {KEY_PPAGE, PcKey::kPgUp, {}},
    {KEY_NPAGE, PcKey::kPgDn, {}},
    {KEY_IC, PcKey::kIns, {}},
    {KEY_DC, PcKey::kDel, {}},
    {KEY_BACKSPACE, PcKey::kBackspace, {}},
    {KEY_ENTER, PcKey::kEnter, {}},
    {KEY_BTAB, PcKey::kTab, kShift},
    {KEY_SR, PcKey::kUp, kShift},
    {KEY_SF, PcKey::kDown, kShift},
    {KEY_SLEFT, PcKey::kLeft, kShift},
    {KEY_SRIGHT, PcKey::kRight, kShift},
    {KEY_SHOME, PcKey::kHome, kShift},
    {KEY_SEND, PcKey::kEnd, kShift},
    {KEY_SPREVIOUS, PcKey::kPgUp, kShift},
    {KEY_SNEXT, PcKey::kPgDn, kShift},
    {KEY_SIC, PcKey::kIns, kShift},
    {KEY_SDC, PcKey::kDel, kShift},
    {KEY_A1, PcKey::kHome, {}},
    {KEY_A3, PcKey::kPgUp, {}},
    {KEY_C1, PcKey::kEnd, {}},
    {KEY_C3, PcKey::kPgDn, {}},
};

// The fields run Shift, Ctrl, Alt, but xterm gives Alt the bit 2 and Ctrl the bit 4, hence the
// crossed tests. A sent 6 arrives here as 5 = 4 + 1: Ctrl and Shift.
Modifiers ModifiersOf(int m) {  // xterm's parameter less 1
  return Modifiers{(m & 1) != 0, (m & 4) != 0, (m & 2) != 0};
}

}  // namespace

// `emplace` leaves an existing entry alone, so the first binding of a code wins and the order of
// the steps in `Define` matters.
void TerminalKeys::Bind(int code, const KeyPress& key) { codes_.emplace(code, key); }

void TerminalKeys::Define() {
  next_code_ = kFirstOwnCode;
  for (const CursesKey& k : kCursesKeys) Bind(k.code, NamedKeyPress(k.key, k.modifiers));
  // Curses numbers the modified function keys as xterm's description does: F13-F24 with
  // Shift, F25-F36 Ctrl, F37-F48 Ctrl+Shift, F49-F60 Alt, F61-F63 Alt+Shift.
  static constexpr int kFunctionModifiers[] = {0, 1, 4, 5, 2, 3};
  for (int group = 0; group < 6; ++group) {
    // The last group stops at n = 3, which is F63.
    for (int n = 1; n <= 12 && group * 12 + n <= 63; ++n) {
      // F27 is group 2, n = 3: modifiers 4, so Ctrl+F3. The cast needs kF1 to kF12 to be the
      // values 0 to 11 of `PcKey`.
      Bind(KEY_F(group * 12 + n),
           NamedKeyPress(static_cast<PcKey>(n - 1), ModifiersOf(kFunctionModifiers[group])));
    }
  }
  const auto bind_sequence = [&](const std::string& sequence, const KeyPress& key) {
    // Positive is the code already bound to the sequence, 0 means unbound, and a negative result
    // means it conflicts with longer bound sequences; such a one is left alone.
    const int code = key_defined(sequence.c_str());
    if (code > 0) {
      Bind(code, key);  // curses knows it already (its own code stays first)
    } else if (code == 0 && define_key(sequence.c_str(), next_code_) == OK) {
      // The number moves on only after curses has accepted the sequence, so each new code belongs
      // to one sequence.
      Bind(next_code_++, key);
    }
  };
  for (const PlainSequence& p : kPlainSequences) bind_sequence(p.sequence, NamedKeyPress(p.key));
  for (const XtermKey& x : kXtermKeys) {
    // Here `m` is the bare modifier mask and the number sent is one more: Ctrl+F5 has m = 4 and is
    // "ESC [15;5~". The unmodified forms, m = 0, are in the plain table.
    for (int m = 1; m <= 7; ++m) {
      const std::string sequence =
          "\033[" + std::to_string(x.number) + ";" + std::to_string(m + 1) + x.final;
      bind_sequence(sequence, NamedKeyPress(x.key, ModifiersOf(m)));
    }
  }
}

std::optional<KeyPress> TerminalKeys::Translate(bool is_key, int value) const {
  if (is_key) {
    const auto found = codes_.find(value);
    if (found == codes_.end()) return std::nullopt;
    return found->second;
  }
  // These come before the Ctrl+letter range, which would otherwise claim 3, 8, 9, 10 and 13 as
  // Ctrl with C, H, I, J and M.
  switch (value) {
    case 3:  // Ctrl+C stands for Ctrl+Break
      return BreakPress();
    case '\r':
    case '\n':
      return NamedKeyPress(PcKey::kEnter);
    case 8:
    case 127:
      return NamedKeyPress(PcKey::kBackspace);
    case '\t':
      return NamedKeyPress(PcKey::kTab);
    case 27:
      return NamedKeyPress(PcKey::kEsc);
    default:
      break;
  }
  if (value >= 1 && value <= 26) {
    // 1 becomes Ctrl+a and 26 Ctrl+z.
    return CharacterKeyPress(static_cast<uint8_t>('a' + value - 1), Modifiers{false, true, false});
  }
  // 27 was answered as Esc above; these four keep their value as the key's code.
  if (value >= 28 && value <= 31) {
    KeyPress key;
    key.code = static_cast<uint8_t>(value);
    key.ctrl = true;
    return key;
  }
  if (value >= 32 && value < 127) return CharacterKeyPress(static_cast<uint8_t>(value));
  const int code = Cp437FromUnicode(static_cast<char32_t>(value));
  // Printable ASCII has been answered above, so only the upper half of the code page is accepted
  // here.
  if (code < 128) return std::nullopt;
  KeyPress key;
  key.code = static_cast<uint8_t>(code);
  return key;
}

KeyPress TerminalKeys::WithAlt(const KeyPress& key) {
  if (key.ctrl_break) return key;
  // A press does not say which named key made it, so each is built with the same Shift and Ctrl
  // until code and scan both match. The loop takes kDel as the last `PcKey`; a key added after it
  // would not be tried.
  for (int k = 0; k <= static_cast<int>(PcKey::kDel); ++k) {
    const PcKey pc = static_cast<PcKey>(k);
    const Modifiers m{key.shift, key.ctrl, false};
    const KeyPress plain = NamedKeyPress(pc, m);
    if (plain.code == key.code && plain.scan == key.scan) {
      return NamedKeyPress(pc, Modifiers{key.shift, key.ctrl, true});
    }
  }
  if (key.code >= 32 && key.code < 127) {
    return CharacterKeyPress(static_cast<uint8_t>(key.code), Modifiers{key.shift, key.ctrl, true});
  }
  // A press that matches neither test, such as a character beyond ASCII, comes back without Alt.
  return key;
}

}  // namespace dz
