#include "frontends/headless_front_end.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "base/flow.h"
#include "frontends/key_script.h"

namespace dz {
namespace {

using Clock = std::chrono::steady_clock;

// How long the screen may take to show a `wait` text while the program goes on.
constexpr auto kWaitLimit = std::chrono::seconds(5);

// False, with the reason on standard error, when the file cannot be written whole.
bool WriteFile(const std::string& path, const std::string& text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "dizoruz: write(%s): %s\n", path.c_str(),
               errno != 0 ? std::strerror(errno) : "cannot be written");
  return false;
}

// A dump the script asks for that cannot be written ends the run: what the script meant to
// check would be missing.
void WriteDump(const std::string& path, const std::string& text, int line) {
  if (WriteFile(path, text)) return;
  std::fprintf(stderr, "dizoruz: key script line %d: the dump could not be written\n", line);
  throw ProgramEnded{EndReason::kScriptFailed};
}

bool ScreenShows(const ScreenGrid& screen, const std::string& text) {
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    if (ScreenRowText(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Adds the time from its making to its end to `seconds`.
class ScriptTimer {
 public:
  explicit ScriptTimer(double& seconds) : seconds_(seconds), start_(Clock::now()) {}
  ~ScriptTimer() { seconds_ += std::chrono::duration<double>(Clock::now() - start_).count(); }
  ScriptTimer(const ScriptTimer&) = delete;
  ScriptTimer& operator=(const ScriptTimer&) = delete;

 private:
  double& seconds_;
  Clock::time_point start_;
};

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd(const ScreenGrid& screen, KeyScript script, std::string dump_path,
                   double load_seconds)
      : screen_(screen),
        script_(std::move(script)),
        dump_path_(std::move(dump_path)),
        script_seconds_(load_seconds) {}

  // The script advances here: dumps are written and waits tested up to the next `key` or
  // `type` line, whose keys are then pressed (as many as the type-ahead buffer takes; the
  // rest at the next advance).
  void KeysWanted(KeySink& sink, bool blocking) override {
    const ScriptTimer timer(script_seconds_);
    for (;;) {
      if (next_ == script_.steps.size()) throw ProgramEnded{EndReason::kScriptEnded};
      const ScriptStep& step = script_.steps[next_];
      switch (step.kind) {
        case ScriptStep::Kind::kDump:
          WriteDump(step.text, ScreenText(screen_), step.line);
          ++next_;
          break;
        case ScriptStep::Kind::kDumpAttributes:
          WriteDump(step.text, ScreenAttributes(screen_), step.line);
          ++next_;
          break;
        case ScriptStep::Kind::kWait:
          if (!WaitMet(step, blocking)) return;
          ++next_;
          break;
        case ScriptStep::Kind::kPress:
          while (pressed_ < step.keys.size() && !sink.Full()) sink.Press(step.keys[pressed_++]);
          if (pressed_ == step.keys.size()) {
            pressed_ = 0;
            ++next_;
          }
          return;
      }
    }
  }

  void Bell() override {}

  void Finish() override {
    if (!dump_path_.empty()) WriteFile(dump_path_, ScreenText(screen_));
    // For benchmarks: the time the script took (its waits, dumps and the rests between
    // polls), so that a timed run can be told apart into the program's and the script's.
    if (const char* path = std::getenv("DIZORUZ_SCRIPT_TIME"); path != nullptr && *path) {
      char text[32];
      std::snprintf(text, sizeof text, "%.6f\n", script_seconds_);
      WriteFile(path, text);
    }
  }

 private:
  // Whether the screen shows the awaited text. While it does not, the program goes on
  // when it only polled; when the limit has passed, or when the program blocks (and so
  // cannot change the screen any more), the program ends.
  bool WaitMet(const ScriptStep& step, bool blocking) {
    const bool unchanged = checked_ && checked_generation_ == screen_.generation;
    if (!unchanged) {
      checked_ = true;
      checked_generation_ = screen_.generation;
      if (ScreenShows(screen_, step.text)) {
        wait_started_.reset();
        checked_ = false;
        return true;
      }
    }
    const Clock::time_point now = Clock::now();
    if (!wait_started_) wait_started_ = now;
    if (blocking || now - *wait_started_ >= kWaitLimit) {
      std::fprintf(stderr, "dizoruz: key script line %d: the screen never showed \"%s\"\n",
                   step.line, step.text.c_str());
      throw ProgramEnded{EndReason::kWaitTimedOut};
    }
    // Nothing new on the screen: give the processor a rest before the next poll.
    if (unchanged) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }

  const ScreenGrid& screen_;
  const KeyScript script_;
  const std::string dump_path_;
  size_t next_ = 0;     // the step to process next
  size_t pressed_ = 0;  // keys of that step already pressed
  std::optional<Clock::time_point> wait_started_;
  bool checked_ = false;  // the screen of `checked_generation_` lacks the awaited text
  uint64_t checked_generation_ = 0;
  double script_seconds_ = 0;  // spent on the script: loading it, in KeysWanted
};

}  // namespace

std::string KeyScriptError(const std::string& script_path) {
  KeyScript script;
  return LoadKeyScript(script_path, script);
}

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const ScreenGrid& screen,
                                               const std::string& script_path,
                                               const std::string& dump_path) {
  double load_seconds = 0;
  KeyScript script;
  {
    const ScriptTimer timer(load_seconds);
    LoadKeyScript(script_path, script);  // a script that does not load leaves it empty
  }
  return std::make_unique<HeadlessFrontEnd>(screen, std::move(script), dump_path, load_seconds);
}

}  // namespace dz
