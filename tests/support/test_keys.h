// Key presses for the front ends of tests: keys by the names of the key scripts, and text
// typed a character at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/pc_keys.h"

namespace dz::testing {

// A key by its name in the key scripts: "F1", "Shift+F1", "Esc", "Enter", "a", "Ctrl+Break".
// An unknown name fails the test and gives nothing.
inline std::optional<KeyPress> TestKey(std::string_view name) {
  const std::optional<KeyPress> key = KeyPressNamed(name);
  if (!key) ADD_FAILURE() << "unknown key name \"" << name << "\"";
  return key;
}

// Each character of `text` as its key; '\r' is Enter.
inline std::vector<KeyPress> TypedKeys(std::string_view text) {
  std::vector<KeyPress> keys;
  for (const char c : text) {
    keys.push_back(c == '\r' ? *KeyPressNamed("Enter")
                             : CharacterKeyPress(static_cast<uint8_t>(c)));
  }
  return keys;
}

}  // namespace dz::testing
