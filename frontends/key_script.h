// The key scripts that drive the headless front end: lines of keys to press, texts to
// type, texts to wait for on the screen, and screen dumps to write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/front_end.h"

namespace dz {

struct ScriptStep {
  enum class Kind { kPress, kWait, kDump, kDumpAttributes };
  Kind kind = Kind::kPress;
  int line = 0;                // line number in the script, for messages
  std::vector<KeyPress> keys;  // kPress: the presses of a `key` or `type` line
  std::string text;            // kWait: the UTF-8 text awaited; kDump*: the file
};

struct KeyScript {
  std::vector<ScriptStep> steps;
};

// Parses a script. Returns an empty text on success, else "LINE: what is wrong".
// Relative dump files are taken relative to `folder`.
std::string ParseKeyScript(std::string_view text, const std::string& folder, KeyScript& script);
// Reads and parses a script file. Returns an empty text on success, else
// "open(PATH): reason" or "PATH:LINE: what is wrong".
std::string LoadKeyScript(const std::string& path, KeyScript& script);

}  // namespace dz
