/*
 * Rounds a buffer's start up and its end down to huge-page boundaries, then gives madvise what
 * remains.
 */
#include "runtime/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace dz {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  // A buffer from 1 MiB to 1.5 MiB gives first 2 MiB and last 0, whose unsigned difference would
  // wrap.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data, (void)bytes;
#endif
}

}  // namespace dz
