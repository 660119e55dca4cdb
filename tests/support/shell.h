// A shell command run for a test, its standard output taken whole.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace dz::testing {

// Standard output of a shell command; `status` receives its exit status (-1 when it did not
// exit by itself).
inline std::string RunShell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

}  // namespace dz::testing
