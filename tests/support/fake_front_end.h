// A front end for tests: it hands queued key presses to the program when the program asks
// for keys (or, for presses queued "while working", at its next poll of the front end) and
// records the bells. A blocking read that finds nothing queued ends the program
// (`ProgramEnded{kScriptEnded}`), so a test never hangs.
#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "base/flow.h"
#include "pc/front_end.h"
#include "pc/pc_keys.h"
#include "tests/support/test_keys.h"

namespace dz::testing {

class FakeFrontEnd : public FrontEnd {
 public:
  void Queue(const KeyPress& key) { keys_.push_back(key); }
  // Key names as the key scripts write them: "F1", "Shift+F1", "Esc", "a", "Ctrl+Break".
  void Queue(std::string_view name) {
    if (const std::optional<KeyPress> key = TestKey(name)) keys_.push_back(*key);
  }
  // Each character of `text` as its key; '\r' is Enter.
  void Type(std::string_view text) {
    for (const KeyPress& key : TypedKeys(text)) keys_.push_back(key);
  }
  // A press that arrives while the program works: delivered at the next `Working`.
  void QueueWhileWorking(std::string_view name) {
    if (const std::optional<KeyPress> key = TestKey(name)) working_keys_.push_back(*key);
  }

  void KeysWanted(KeySink& sink, bool blocking) override {
    ++(blocking ? blocking_waits : polls);
    const size_t before = keys_.size();
    Deliver(keys_, sink);
    if (blocking && keys_.size() == before) throw ProgramEnded{EndReason::kScriptEnded};
  }
  void Working(KeySink& sink) override {
    ++working_calls;
    Deliver(working_keys_, sink);
  }
  void Bell() override { ++bells; }
  void Finish() override { ++finishes; }

  bool AllDelivered() const { return keys_.empty() && working_keys_.empty(); }

  int bells = 0;
  int polls = 0;           // non-blocking requests for keys
  int blocking_waits = 0;  // blocking requests for keys
  int working_calls = 0;
  int finishes = 0;

 private:
  // As a keyboard does: presses go in while the type-ahead buffer has room.
  static void Deliver(std::deque<KeyPress>& queue, KeySink& sink) {
    while (!queue.empty() && !sink.Full()) {
      sink.Press(queue.front());
      queue.pop_front();
    }
  }

  std::deque<KeyPress> keys_;
  std::deque<KeyPress> working_keys_;
};

}  // namespace dz::testing
