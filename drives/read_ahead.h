// Work done ahead on a few threads and taken in order: items 0, 1, 2, ... of a known count
// are made by worker threads a few at a time ahead of the one taken last, so that making the
// next one overlaps with using the one before. Bounded in threads, in items made ahead and in
// the memory those items hold.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dz {

template <typename T>
class ReadAhead {
 public:
  struct Limits {
    unsigned threads = 1;  // at least 1
    size_t ahead = 2;      // items made or being made beyond the one taken last, at least 1
    uint64_t bytes = 0;    // no item is begun while those made and not taken hold as much
  };

  // `make(i, abandoned)` makes item i on a worker thread, and may give up early once
  // `abandoned` is true (the item is then never taken); `weight(item)` is the memory it holds.
  using Make = std::function<T(size_t, const std::atomic<bool>& abandoned)>;
  ReadAhead(size_t count, Make make, std::function<uint64_t(const T&)> weight, Limits limits)
      : count_(count), make_(std::move(make)), weight_(std::move(weight)), limits_(limits) {
    const size_t threads = std::min<size_t>(
        {std::max(1u, limits_.threads), std::max<size_t>(1, limits_.ahead), count_});
    for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  // Waits for the items being made, abandoned; the rest are never made.
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      abandoned_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Item `index`, the one after the item taken last (0 first), once it is made; what making
  // it threw is thrown here.
  T Take(size_t index) {
    std::unique_lock lock(mutex_);
    taken_ = index;
    changed_.notify_all();
    changed_.wait(lock, [&] { return made_.contains(index); });
    Made made = std::move(made_.at(index));
    made_.erase(index);
    held_ -= made.weight;
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    if (made.thrown) std::rethrow_exception(made.thrown);
    return std::move(made.item);
  }

 private:
  struct Made {
    T item{};
    uint64_t weight = 0;
    std::exception_ptr thrown;
  };

  bool MayBegin() const {
    if (next_ >= count_ || next_ >= taken_ + limits_.ahead) return false;
    // The item wanted next is always begun, whatever the others hold.
    return next_ == taken_ || held_ < limits_.bytes;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || MayBegin(); });
      if (stopping_) return;
      const size_t index = next_++;
      lock.unlock();
      Made made;
      try {
        made.item = make_(index, abandoned_);
        made.weight = weight_(made.item);
      } catch (...) {
        made.thrown = std::current_exception();
      }
      lock.lock();
      held_ += made.weight;
      made_.emplace(index, std::move(made));
      changed_.notify_all();
    }
  }

  const size_t count_;
  const Make make_;
  const std::function<uint64_t(const T&)> weight_;
  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::atomic<bool> abandoned_ = false;
  size_t next_ = 0;   // the next item to begin
  size_t taken_ = 0;  // the item wanted next
  uint64_t held_ = 0;
  std::map<size_t, Made> made_;
  std::vector<std::thread> workers_;  // last: they start once the rest is ready
};

}  // namespace dz
