#include "frontends/terminal_front_end.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frontends/key_queue.h"
#include "frontends/terminal_keys.h"
#include "pc/cp437.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace dz {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEscapeDelayMs = 25;  // how long a lone Esc waits for the rest of a sequence
constexpr int kIdleWaitMs = 15;     // a poll for keys that finds none waits this long
constexpr auto kReadPeriod = std::chrono::milliseconds(1);
constexpr auto kRenderPeriod = std::chrono::milliseconds(40);
// Presses read ahead of the type-ahead buffer at most; more wait in the terminal.
constexpr size_t kMostWaiting = 4096;

// The PC's colour numbers (blue = 1, red = 4) in curses' order (red = 1, blue = 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// --- Restoring the terminal from a signal handler ---------------------------------------
// Only async-signal-safe calls there: the saved terminal modes and the terminal's own
// strings for leaving full-screen mode, copied while starting.

struct SavedTerminal {
  bool active = false;
  bool have_modes = false;
  termios modes{};
  char reset[256] = {};
  size_t reset_length = 0;
};
SavedTerminal saved_terminal;

constexpr int kRestoringSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                     SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous_actions[std::size(kRestoringSignals)];

void RestoreTerminalNow() {
  if (!saved_terminal.active) return;
  saved_terminal.active = false;
  if (saved_terminal.reset_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, saved_terminal.reset, saved_terminal.reset_length);
    (void)ignored;
  }
  if (saved_terminal.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal.modes);
}

void OnFatalSignal(int signal_number) {
  RestoreTerminalNow();
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    if (kRestoringSignals[i] == signal_number)
      sigaction(signal_number, &previous_actions[i], nullptr);
  }
  raise(signal_number);
}

void AppendReset(const char* capability) {
  const char* text = tigetstr(capability);
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
  const size_t length = std::strlen(text);
  if (saved_terminal.reset_length + length > sizeof saved_terminal.reset) return;
  std::memcpy(saved_terminal.reset + saved_terminal.reset_length, text, length);
  saved_terminal.reset_length += length;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    sigaction(kRestoringSignals[i], &action, &previous_actions[i]);
  }
}

void RemoveSignalHandlers() {
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    sigaction(kRestoringSignals[i], &previous_actions[i], nullptr);
  }
}

// A stand-in from ASCII for a terminal that cannot show Unicode.
char AsciiStandIn(uint8_t byte) {
  if (byte >= 32 && byte < 127) return static_cast<char>(byte);
  if (byte == 196 || byte == 205) return '-';
  if (byte == 179 || byte == 186) return '|';
  if (byte >= 179 && byte <= 218) return '+';
  if ((byte >= 176 && byte <= 178) || (byte >= 219 && byte <= 223)) return '#';
  return byte == 0 || byte == 255 ? ' ' : '?';
}

// The lines of `text` broken between words to at most `width` characters; a word longer
// than the width is broken where it must be.
std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::exchange(line, {}));
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd(const ScreenGrid& screen, SCREEN* terminal, bool unicode)
      : screen_(screen), terminal_(terminal), unicode_(unicode) {
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(kEscapeDelayMs);
    curs_set(1);
    if (has_colors()) {
      start_color();
      colours_ = COLOR_PAIRS >= 64;
      if (colours_) {
        // Pair 0 is light grey on black, the PC's usual colours; pair p is background
        // p / 8 and foreground 7 - p % 8.
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (short pair = 1; pair < 64; ++pair) {
          init_pair(pair, kCursesColour[7 - pair % 8], kCursesColour[pair / 8]);
        }
      }
    }
    keys_.Define();
    saved_terminal.reset_length = 0;
    for (const char* capability : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendReset(capability);
    saved_terminal.active = true;
    last_read_ = last_render_ = Clock::now();
  }

  ~TerminalFrontEnd() override { Finish(); }

  void KeysWanted(KeySink& sink, bool blocking) override {
    Render();
    if (blocking) {
      while (ReadKeys(sink, -1) == 0) {
      }
    } else {
      ReadKeys(sink, kIdleWaitMs);
    }
    last_read_ = Clock::now();
  }

  void Working(KeySink& sink) override {
    const Clock::time_point now = Clock::now();
    if (now - last_read_ >= kReadPeriod) {
      last_read_ = now;
      ReadKeys(sink, 0);
    }
    if (now - last_render_ >= kRenderPeriod) Render();
  }

  void Bell() override {
    if (!finished_) beep();
  }

  // On a terminal with an alternate screen the program's screen goes when full-screen mode
  // is left, so its rows are printed again below, where the shell's prompt follows them. A
  // terminal without one (the Linux console) keeps the rows where they are, and the cursor
  // is put back at the program's cursor, as the PC leaves it.
  void Finish() override {
    if (finished_) return;
    finished_ = true;
    Render();
    const bool alternate_screen = HasString("smcup");
    endwin();
    if (!alternate_screen && fitted_) PutCursorBack();
    delscreen(terminal_);
    RemoveSignalHandlers();
    saved_terminal.active = false;
    if (alternate_screen) PrintLastScreen();
  }

 private:
  // Delivers the presses that arrive: waits up to `first_wait_ms` for the first (-1: no
  // limit), then takes what is already there. Returns the number of presses delivered.
  // Every press the terminal has sent is read at once, so that a captured key is seen when
  // it arrives; the others go into the type-ahead buffer while it has room and wait here,
  // in order, for the program to make room.
  int ReadKeys(KeySink& sink, int first_wait_ms) {
    int delivered = waiting_.Deliver(sink);
    int wait_ms = delivered > 0 ? 0 : first_wait_ms;
    while (waiting_.size() < kMostWaiting) {
      wtimeout(stdscr, wait_ms);
      wint_t value = 0;
      const int status = wget_wch(stdscr, &value);
      if (status == ERR) break;
      wait_ms = 0;
      if (status == KEY_CODE_YES && value == KEY_RESIZE) {
        Render(true);
        if (first_wait_ms < 0 && delivered == 0) wait_ms = -1;
        continue;
      }
      std::optional<KeyPress> key =
          keys_.Translate(status == KEY_CODE_YES, static_cast<int>(value));
      if (!key) continue;
      if (status == OK && value == 27) key = AfterEscape(*key);
      waiting_.Add(*key);
      delivered += waiting_.Deliver(sink);
      if (first_wait_ms < 0 && delivered == 0) wait_ms = -1;
    }
    return delivered;
  }

  // A lone Esc is Esc; Esc followed at once by a key is that key with Alt (how terminals
  // send Alt). A second Esc stays a key of its own.
  KeyPress AfterEscape(const KeyPress& escape) {
    wtimeout(stdscr, 0);
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) return escape;
    if (status == OK && value == 27) {
      unget_wch(27);
      return escape;
    }
    const std::optional<KeyPress> key =
        keys_.Translate(status == KEY_CODE_YES, static_cast<int>(value));
    return key ? TerminalKeys::WithAlt(*key) : escape;
  }

  void Render(bool force = false) {
    last_render_ = Clock::now();
    const bool fits = LINES >= ScreenGrid::kRows && COLS >= ScreenGrid::kColumns;
    if (!force && fits == fitted_ && screen_.generation == drawn_generation_) return;
    drawn_generation_ = screen_.generation;
    if (!fits) {
      werase(stdscr);
      const std::string notice = "DIZORUZ needs a terminal of at least 80 x 25; this one is " +
                                 std::to_string(COLS) + " x " + std::to_string(LINES) +
                                 ". Please make it larger.";
      int row = 0;
      for (const std::string& line : WrapWords(notice, static_cast<size_t>(std::max(COLS, 1)))) {
        mvwaddnstr(stdscr, row++, 0, line.c_str(), static_cast<int>(line.size()));
      }
      wrefresh(stdscr);
      fitted_ = false;
      return;
    }
    if (!fitted_) clearok(stdscr, TRUE);
    fitted_ = true;
    for (int row = 1; row <= ScreenGrid::kRows; ++row) {
      for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
        DrawCell(row, column, screen_.At(row, column));
      }
    }
    wmove(stdscr, screen_.cursor_row - 1, screen_.cursor_column - 1);
    wrefresh(stdscr);
  }

  void DrawCell(int row, int column, const Cell& cell) {
    const int foreground = cell.attribute & 7;
    const int background = (cell.attribute >> 4) & 7;
    attr_t attributes = A_NORMAL;
    if (cell.attribute & 8) attributes |= A_BOLD;
    if (cell.attribute & 0x80) attributes |= A_BLINK;
    short pair = 0;
    if (colours_) {
      pair = static_cast<short>(background * 8 + 7 - foreground);
    } else if (background > foreground) {
      attributes |= A_REVERSE;
    }
    wchar_t text[2] = {unicode_ ? static_cast<wchar_t>(Cp437Glyph(cell.character))
                                : static_cast<wchar_t>(AsciiStandIn(cell.character)),
                       0};
    cchar_t drawn;
    setcchar(&drawn, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &drawn);
  }

  static bool HasString(const char* capability) {
    const char* text = tigetstr(capability);
    return text != nullptr && text != reinterpret_cast<const char*>(-1) && *text != '\0';
  }

  // Leaving full-screen mode moved the cursor to the bottom row; it goes back to where the
  // program's cursor stands.
  void PutCursorBack() const {
    const char* move = tigetstr("cup");
    if (move == nullptr || move == reinterpret_cast<const char*>(-1)) return;
    const char* text = tiparm(move, screen_.cursor_row - 1, screen_.cursor_column - 1);
    if (text != nullptr) std::fputs(text, stdout);
    std::fflush(stdout);
  }

  // The full-screen mode is left: the rows of the last screen up to its last non-blank
  // one stay readable on the terminal (an error line among them).
  void PrintLastScreen() const {
    int last = ScreenGrid::kRows;
    const auto blank = [&](int row) {
      for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
        const uint8_t c = screen_.At(row, column).character;
        if (c != ' ' && c != 0 && c != 255) return false;
      }
      return true;
    };
    while (last > 0 && blank(last)) --last;
    std::string text;
    for (int row = 1; row <= last; ++row) {
      std::string line;
      for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
        const uint8_t c = screen_.At(row, column).character;
        if (unicode_) {
          line += Cp437Utf8(c);
        } else {
          line += AsciiStandIn(c);
        }
      }
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }

  const ScreenGrid& screen_;
  SCREEN* terminal_;
  const bool unicode_;
  TerminalKeys keys_;
  KeyQueue waiting_;  // read from the terminal, not yet in the buffer
  bool colours_ = false;
  bool fitted_ = false;
  bool finished_ = false;
  uint64_t drawn_generation_ = ~uint64_t{0};
  Clock::time_point last_read_;
  Clock::time_point last_render_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const ScreenGrid& screen) {
  // Only the character type: the number rules must never meet a decimal comma.
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  saved_terminal.have_modes = tcgetattr(STDIN_FILENO, &saved_terminal.modes) == 0;
  // Installed first, so that curses keeps out of these signals and they end the program
  // as signals, once the terminal is restored.
  InstallSignalHandlers();
  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    RemoveSignalHandlers();
    const char* name = std::getenv("TERM");
    std::fprintf(stderr, "dizoruz: cannot use the terminal (TERM=%s)\n", name ? name : "");
    return nullptr;
  }
  set_term(terminal);
  return std::make_unique<TerminalFrontEnd>(screen, terminal, unicode);
}

}  // namespace dz
