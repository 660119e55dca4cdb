// The presses a front end has read and the type-ahead buffer has no room for yet: they wait
// here, in order, while a press the keyboard captures (a trapped function key, Ctrl+Break)
// goes in as soon as it arrives.
#pragma once

#include <cstddef>
#include <deque>

#include "pc/front_end.h"

namespace dz {

class KeyQueue {
 public:
  void Add(const KeyPress& key) { waiting_.push_back(key); }
  // Hands the waiting presses to `sink` in order while its buffer has room, and every press
  // it captures, past the ordinary ones that wait. Gives how many it handed over.
  int Deliver(KeySink& sink);
  size_t size() const { return waiting_.size(); }

 private:
  std::deque<KeyPress> waiting_;
};

}  // namespace dz
