// The drive A: figures of `make bench`: a 1.44 MB diskette reached as a raw image, an IMD
// image and a zipped image, listed as DIR lists it; and a feed of 1,000 diskettes, raw and
// zipped, taken through the feed as an indexing run takes it (read, fingerprinted, logged).
#pragma once

#include <string>

#include "bench/figures.h"

namespace dz::bench {

// Makes its images under `data` (with mkfs.fat, mtools, dsktrans and zip) and adds its
// figures and verdicts to `results`. False, with `problem` set, when the images cannot be
// made or a listing fails.
bool DriveAFigures(const std::string& data, int runs, Results& results, std::string& problem);

}  // namespace dz::bench
