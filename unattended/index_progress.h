// The progress line of an unattended indexing run on a terminal's standard error:
// diskettes done of the total, files, rate and the time left, rewritten in place.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace dz {

// "12/1000 diskettes, 360 files, 85.3 diskettes/s, 0:11 left"; the rate and time left
// once a diskette is done.
std::string ProgressText(long long done, long long total, long long files, double seconds);

class ProgressLine {
 public:
  // Shows nothing when `shown` is false (standard error is no terminal).
  ProgressLine(std::FILE* err, bool shown, long long total);
  // A diskette was counted; the line is rewritten at most ten times a second.
  void Diskette(long long files);
  // Rubs the line out, so that what follows starts on a clean line.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* err_;
  bool shown_;
  long long total_;
  long long done_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_{};
  size_t width_ = 0;
};

}  // namespace dz
