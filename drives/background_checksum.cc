/*
 * Queues copies of byte pieces for one thread, which feeds them to the checksum pass in the order
 * they came. Finish marks the end and joins that thread before it reads the result.
 */
#include "drives/background_checksum.h"

#include <utility>

namespace dz {

BackgroundChecksum::BackgroundChecksum() = default;

BackgroundChecksum::~BackgroundChecksum() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundChecksum::Add(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(mutex_);
    pending_.emplace_back(bytes.begin(), bytes.end());
    added_ += bytes.size();
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
}

Checksums BackgroundChecksum::Finish(uint64_t& bytes) {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    bytes = added_;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return pass_.Finish();
}

void BackgroundChecksum::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return finishing_ || !pending_.empty(); });
    // An empty queue here means finishing_ is set, so the thread ends only after the last piece is
    // hashed.
    if (pending_.empty()) return;
    std::vector<uint8_t> piece = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    // Hashed without the lock, so that Add can queue more meanwhile; pass_ is left to this thread
    // until it is joined.
    pass_.Add(piece);
    lock.lock();
  }
}

}  // namespace dz
