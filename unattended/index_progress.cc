/*
 * Counts diskettes and keeps one terminal line showing how far the run has come. Diskette() counts
 * even when nothing is shown, then passes the count and the seconds since construction to
 * ProgressText(). width_ holds the length of the text on the line, for the next text or Finish()
 * to blank.
 */
#include "unattended/index_progress.h"

#include <cinttypes>

namespace dz {

std::string ProgressText(long long done, long long total, long long files, double seconds) {
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " diskettes, " +
                     std::to_string(files) + " files";
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    // 12 of 1000 done in 0.5 s is 24 a second: 988 / 24 = 41.2, plus 0.5 and cut gives 41, shown
    // as 0:41.
    const long long left = static_cast<long long>(static_cast<double>(total - done) / rate + 0.5);
    char figures[64];
    std::snprintf(figures, sizeof figures, ", %.1f diskettes/s, %lld:%02lld left", rate, left / 60,
                  left % 60);
    text += figures;
  }
  return text;
}

ProgressLine::ProgressLine(std::FILE* err, bool shown, long long total)
    : err_(err), shown_(shown), total_(total) {}

void ProgressLine::Diskette(long long files) {
  ++done_;
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  // The last diskette passes the time limit, so the final count is shown.
  if (done_ != total_ && now - last_shown_ < std::chrono::milliseconds(100)) return;
  last_shown_ = now;
  const std::string text =
      ProgressText(done_, total_, files, std::chrono::duration<double>(now - start_).count());
  // Blanks over whatever a longer line before left.
  const size_t pad = width_ > text.size() ? width_ - text.size() : 0;
  std::fprintf(err_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
  std::fflush(err_);
  width_ = text.size();
}

void ProgressLine::Finish() {
  if (!shown_ || width_ == 0) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(err_);
  width_ = 0;
}

}  // namespace dz
