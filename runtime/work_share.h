// Work shared out to a few threads: the numbered parts of one job, each taken by the next
// free thread, the calling thread among them.
#pragma once

#include <cstddef>
#include <functional>

namespace dz {

// The threads a job may use: as many as the processor runs at once, at most `most`, at
// least one.
unsigned WorkThreads(unsigned most);

// Calls `part(k)` for every k below `parts`, on up to `threads` threads, and returns when all
// are done. The parts must not touch each other's data. Where no thread can be had, the
// threads there are (at least the calling one) do them all.
void ForEachPart(size_t parts, unsigned threads, const std::function<void(size_t)>& part);

}  // namespace dz
