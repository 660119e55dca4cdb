// The run-time error number an operation raised, for tables of failing cases.
#pragma once

#include "base/run_error.h"

namespace dz {

// Runs `body` and returns the run-time error number it raised, or 0.
template <typename Body>
int ErrorOf(Body&& body) {
  try {
    body();
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace dz
