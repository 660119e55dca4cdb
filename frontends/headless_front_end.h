// The headless front end: no terminal is touched; key presses come from a key script,
// which advances only where the program asks for a key, and the screen can be dumped.
#pragma once

#include <memory>
#include <string>

#include "pc/front_end.h"
#include "pc/screen.h"

namespace dz {

// Why a key script cannot be played: "open(PATH): reason" or "PATH:LINE: what is wrong";
// empty when it loads.
std::string KeyScriptError(const std::string& script_path);

// A front end that plays the script at `script_path` and, when the program ends, writes
// the last screen to `dump_path` (none when it is empty). A script that does not load
// (see `KeyScriptError`) plays as an empty one.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const ScreenGrid& screen,
                                               const std::string& script_path,
                                               const std::string& dump_path);

}  // namespace dz
