// Advice for large working buffers: backed by huge pages where the kernel allows, so that
// touching them first costs fewer faults and reading them out of order fewer TLB misses.
#pragma once

#include <cstddef>

namespace dz {

// Advises the 2 MiB pages that lie wholly inside the buffer; nothing else changes, and a
// kernel that declines the advice changes nothing at all.
void AdviseHugePages(void* data, size_t bytes);

}  // namespace dz
