// What the fuzz targets share: a check that stops the run with a message when a property
// fails, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dz::fuzz {

// Stops the process (libFuzzer saves the input) when `holds` is false.
inline void Check(bool holds, const char* property, const std::string& detail = {}) {
  if (holds) {
    return;
  }
  std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.c_str());
  std::abort();
}

// The bytes as C-escaped text, for messages.
inline std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      out.push_back(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      out += code;
    }
  }
  return out;
}

}  // namespace dz::fuzz
