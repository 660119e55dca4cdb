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

// `prefix` and `subject` in at most `width` characters: the prefix whole, the subject cut at
// its start when it would not fit ("Drive A: is ...floppy/disk.img").
std::string FitText(const std::string& prefix, const std::string& subject, size_t width);

// The widest text that the title screen centres inside its frame (columns 2 to 78).
inline constexpr size_t kTitleLineWidth = 77;

}  // namespace dz
