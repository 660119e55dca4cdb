// The benchmarks of what is inside the files: what recording the members and descriptions
// of a diskette of 30 ZIP files adds to its diskette, and `match` of a 50,000-entry DAT
// against the 10,000 diskettes of the database benchmark.
#pragma once

#include <string>

#include "bench/bench_run.h"
#include "bench/figures.h"

namespace dz::bench {

// `catalogue` is the folder of the database benchmark's 10,000 diskettes.
void InsideFilesFigures(const BenchOptions& options, const std::string& data,
                        const std::string& scratch, const std::string& catalogue, Results& results);

}  // namespace dz::bench
