// The figures of `dizoruz index` in `make bench`: feeds of 100, 1,000 and 10,000 raw
// diskette images of 30 files each, indexed unattended with 20 rules, as whole program runs.
#pragma once

#include <string>

#include "bench/figures.h"

namespace dz::bench {

// Makes its images under `data` (mkfs.fat and mtools; the copies sparse, so that 10,000
// diskettes take little room) and adds its figures and verdicts to `results`: 1,000
// diskettes in under 5 s, and the time per diskette as flat at 10,000 as at 100. False,
// with `problem` set, when the images cannot be made or a run fails.
bool IndexCommandFigures(const std::string& binary, const std::string& data, int runs,
                         Results& results, std::string& problem);

}  // namespace dz::bench
