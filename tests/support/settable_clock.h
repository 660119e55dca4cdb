// The date for tests: a clock that gives the day a test sets.
#pragma once

#include "pc/clock.h"

namespace dz {

class SettableClock : public Clock {
 public:
  Date Today() const override { return today; }
  Date today{1989, 3, 7};
};

}  // namespace dz
