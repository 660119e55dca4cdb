/*
 * Threads draw part numbers from one shared counter, so a faster thread takes more parts.
 */
#include "runtime/work_share.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace dz {

unsigned WorkThreads(unsigned most) {
  // hardware_concurrency() may give 0 when unknown; the outer max makes that 1.
  return std::max(1u, std::min(std::thread::hardware_concurrency(), most));
}

void ForEachPart(size_t parts, unsigned threads, const std::function<void(size_t)>& part) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < parts;) part(k);
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(threads, parts);
  // From 1, as the caller works too: 4 threads and 3 parts start 2 helpers.
  for (size_t k = 1; k < wanted; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are do the rest
    }
  }
  work();
  // Helpers hold references to `next` and `part`, so they must end before this returns.
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace dz
