/*
 * Runs queued tasks on worker threads and on the thread that waits for them. Add fills the queue;
 * Work and Wait both take from it through RunOne, which lets go of the shared mutex while a task
 * runs. The first failure is kept until Wait rethrows it.
 */
#include "db/work_crew.h"

#include <algorithm>
#include <utility>

namespace dz {

WorkCrew::WorkCrew(size_t threads) : wanted_threads_(threads) {}

WorkCrew::~WorkCrew() {
  WaitQuietly();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkCrew::Add(std::function<void()> task) {
  if (threads_.size() < wanted_threads_) {
    threads_.reserve(wanted_threads_);
    while (threads_.size() < wanted_threads_) threads_.emplace_back([this] { Work(); });
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  queued_.notify_one();
}

bool WorkCrew::RunOne(std::unique_lock<std::mutex>& lock) {
  if (tasks_.empty()) return false;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  // Counted before the lock goes, so that Wait cannot find the queue empty and nothing running
  // while this task is in hand.
  ++running_;
  lock.unlock();
  std::exception_ptr failure;
  try {
    task();
  } catch (...) {
    failure = std::current_exception();
  }
  task = nullptr;  // what the task holds goes before its giver hears that it ended
  lock.lock();
  if (failure && !failure_) failure_ = failure;
  --running_;
  if (tasks_.empty() && running_ == 0) done_.notify_all();
  return true;
}

void WorkCrew::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    // A task is looked for before the end is heeded, so what is still queued runs first.
    if (!RunOne(lock) && ending_) return;
  }
}

void WorkCrew::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (RunOne(lock)) {
  }
  done_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
  if (std::exception_ptr failure = std::exchange(failure_, nullptr))
    std::rethrow_exception(failure);
}

void WorkCrew::WaitQuietly() noexcept {
  try {
    Wait();
  } catch (...) {
  }
}

size_t WorkCrew::HelpersForCores(size_t most) {
  // hardware_concurrency may return 0, which counts as one core and gives no helpers; 8 cores with
  // `most` 4 give min(4, 7) = 4.
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::min(most, cores - 1);
}

}  // namespace dz
