// The terminal front end: shows the screen model on a terminal through curses, with every
// code page 437 byte as its glyph, and turns the terminal's keys into PC key presses.
#pragma once

#include <memory>

#include "pc/front_end.h"
#include "pc/screen.h"

namespace dz {

// Takes over the terminal of standard input and output until `Finish` (or a fatal signal,
// after which the terminal is restored too). nullptr when the terminal cannot be used; the
// reason is then written to standard error.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const ScreenGrid& screen);

}  // namespace dz
