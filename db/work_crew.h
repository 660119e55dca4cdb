// A few threads that run small tasks handed to them: the recording of a diskette on a thread
// of its own while the user answers, and the hashing of its files on several at once. A task
// touches only what its giver leaves alone until Wait returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dz {

class WorkCrew {
 public:
  // `threads` threads of its own, started at the first task (none: every task runs in Wait,
  // on the caller's thread).
  explicit WorkCrew(size_t threads);
  // Runs what is still to run, then ends the threads.
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  void Add(std::function<void()> task);
  // Returns once every task added so far has run; the caller runs those not yet begun
  // itself meanwhile. Rethrows what the first task that failed since the last Wait threw.
  void Wait();
  // The same, but what a task threw is dropped: for leaving a scope on an exception.
  void WaitQuietly() noexcept;

  // How many threads beside the caller are worth giving to work that keeps every core busy
  // (hashing): one less than the cores, at most `most`.
  static size_t HelpersForCores(size_t most);

 private:
  void Work();
  // Runs one queued task with `lock` held on entry and on return; false when none is queued.
  bool RunOne(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable queued_;  // a task was added, or the crew ends
  std::condition_variable done_;    // a task ended
  std::deque<std::function<void()>> tasks_;
  size_t running_ = 0;
  bool ending_ = false;
  std::exception_ptr failure_;
  size_t wanted_threads_;
  std::vector<std::thread> threads_;  // started by Add
};

}  // namespace dz
