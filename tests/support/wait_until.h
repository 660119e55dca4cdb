// The bounded wait of the tests that watch another process (a program on a terminal): ask
// again every 50 ms, for at most ten seconds, so that a slow machine passes and a hang
// fails instead of stopping the suite.
#pragma once

#include <atomic>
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

// Runs `action`, which must not wait on another process (a reader or writer of a named
// pipe). Should it still run after five seconds, `release` ends what it waits on, so that
// the test fails instead of hanging; gives whether `action` returned by itself.
template <class Action, class Release>
bool ReturnsWithoutWaiting(Action&& action, Release&& release) {
  std::atomic<bool> done{false};
  bool released = false;
  std::thread watch([&] {
    for (int attempt = 0; attempt < 100 && !done; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done) return;
    released = true;
    release();
  });
  action();
  done = true;
  watch.join();
  return !released;
}

}  // namespace dz::testing
