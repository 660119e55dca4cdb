// The benchmarks of the catalogue database: recording a full 1.44 MB image, the size of a
// database of 10,000 diskettes of 50 entries, find and duplicates --by content over it.
#pragma once

#include <string>

#include "bench/bench_run.h"
#include "bench/figures.h"

namespace dz::bench {

// Makes its data under `data` and adds its figures, verdicts and notes to `results`.
// `scratch` is the file GNU time reports into.
void DatabaseFigures(const BenchOptions& options, const std::string& data,
                     const std::string& scratch, Results& results);

}  // namespace dz::bench
