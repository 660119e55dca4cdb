// The application shell: the title screen, the main menu, and the dispatcher that starts
// the action of a fired key trap and enters the menu afresh after every action.
#pragma once

#include <string>

#include "base/flow.h"

namespace dz {

struct Program;

// The framed title screen; returns after the pause and a key.
void RunTitleScreen(Program& program);
// Draws the menu, arms F1, F2 and F10 and waits. Never returns: a fired trap throws
// `TrapFired`, Esc ends the program.
[[noreturn]] void RunMainMenu(Program& program);
// The whole program from the title screen to its end.
EndReason RunProgram(Program& program);

// A text cut to at most `width` characters, keeping its end when it is a path-like
// description that would not fit ("...floppy/disk.img").
std::string FitText(const std::string& text, size_t width);

}  // namespace dz
