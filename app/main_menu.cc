// The main menu: a framed box with the three choices, the traps of F1, F2 and F10 armed,
// and a wait in which Esc ends the program and every other key is ignored.
#include <string>

#include "app/shell.h"
#include "program/program.h"

namespace dz {
namespace {

constexpr unsigned char kDoubleHorizontal = 205;
constexpr unsigned char kDoubleVertical = 186;

// A row of the box: left corner or edge, 38 cells, right corner or edge.
std::string BoxRow(unsigned char left, const std::string& inside, unsigned char right) {
  return std::string(1, static_cast<char>(left)) + inside +
         std::string(1, static_cast<char>(right));
}

std::string BoxLine(unsigned char left, unsigned char right) {
  return BoxRow(left, std::string(38, static_cast<char>(kDoubleHorizontal)), right);
}

std::string BoxText(const std::string& inside) {
  return BoxRow(kDoubleVertical, inside, kDoubleVertical);
}

}  // namespace

void RunMainMenu(Program& p) {
  Console& con = p.console;
  const auto frame_row = [&](int row, const std::string& text) {
    p.Step([&] { con.Locate(row, 20); });
    p.Step([&] { con.PrintText(text); });
    p.Step([&] { con.NewLine(); });
  };
  const auto text_at = [&](int row, const std::string& text) {
    p.Step([&] { con.Locate(row, CentreColumn(text)); });
    p.Step([&] { con.PrintText(text); });
  };

  p.Step([&] { con.ClearScreen(); });
  frame_row(8, BoxLine(201, 187));
  text_at(8, "[ D I Z O R U Z ]");
  frame_row(9, BoxText(std::string(38, ' ')));
  text_at(9, "Diskette Categorizer");
  frame_row(10, BoxText("   Every file of every diskette found "));
  frame_row(11, BoxLine(204, 185));
  frame_row(12, BoxText("         <F1> -Index Diskettes        "));
  frame_row(13, BoxText("         <F2> -Print Index            "));
  frame_row(14, BoxText("         <F10>-Quit-Return to DOS     "));
  frame_row(15, BoxText(std::string(38, ' ')));
  frame_row(16, BoxLine(200, 188));
  text_at(16, "[ Press Function Key ]");

  for (int key = 1; key <= 10; ++key) {
    p.Step([&] { con.SetTrap(key, false); });
  }
  p.Step([&] { con.SetTrapAction(1, Action::kIndexing); });
  p.Step([&] { con.SetTrapAction(2, Action::kReport); });
  p.Step([&] { con.SetTrapAction(10, Action::kQuit); });
  for (const int key : {1, 2, 10}) {
    p.Step([&] { con.SetTrap(key, true); });
  }

  for (;;) {
    const std::string key = p.Step([&] { return con.PollKeyboard(); });
    if (key == "\x1b") {
      p.Step([&] { con.ClearScreen(); });
      p.EndOfProgram(EndReason::kQuit);
    }
  }
}

}  // namespace dz
