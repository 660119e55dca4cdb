// The bounded wait of the tests that watch another process (a program on a terminal): ask
// again every 50 ms, for at most ten seconds, so that a slow machine passes and a hang
// fails instead of stopping the suite.
#pragma once

#include <chrono>
#include <thread>

namespace dz::testing {

// Asks `ready` until it answers true or the time is up; gives its last answer.
template <class Ready>
bool WaitUntil(Ready&& ready) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

}  // namespace dz::testing
