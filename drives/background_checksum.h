// Checksums (base/checksums.h) of contents handed over piece by piece, taken on a thread of
// their own, so that hashing an image overlaps with decompressing or reading it. The thread
// starts with the first piece: contents never handed over cost none.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "base/checksums.h"

namespace dz {

class BackgroundChecksum {
 public:
  BackgroundChecksum();
  // Waits for the thread; what was added and not finished is dropped.
  ~BackgroundChecksum();
  BackgroundChecksum(const BackgroundChecksum&) = delete;
  BackgroundChecksum& operator=(const BackgroundChecksum&) = delete;

  // Copies `bytes` for the thread; they are hashed after everything added before them.
  void Add(std::span<const uint8_t> bytes);
  // Waits until everything added is hashed; the checksums of all of it, and the number of
  // bytes. Add may not be called after it.
  Checksums Finish(uint64_t& bytes);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> pending_;
  bool finishing_ = false;
  uint64_t added_ = 0;
  ChecksumPass pass_;
  std::thread thread_;
};

}  // namespace dz
