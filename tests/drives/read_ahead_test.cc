#include "drives/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace dz {
namespace {

// Items taken in order whatever order the threads make them in, and never more begun than
// the limits allow beyond the one taken last: by count, and by the bytes those made hold.
TEST(ReadAheadTest, MakesAheadInOrderWithinItsLimits) {
  struct Case {
    ReadAhead<std::string>::Limits limits;
    uint64_t weight;    // of every item
    size_t most_begun;  // beyond those taken, at most
  };
  const Case cases[] = {
      {{4, 6, 1u << 20}, 10, 6},  // the count is the limit
      {{1, 6, 25}, 10, 3},        // the bytes are: two held, the third begun, then none
      {{1, 1, 0}, 10, 1},         // one at a time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most_begun);
    std::atomic<size_t> begun = 0, taken = 0, most = 0;
    ReadAhead<std::string> ahead(
        40,
        [&](size_t i, const std::atomic<bool>&) {
          const size_t beyond = ++begun - taken;
          for (size_t seen = most; beyond > seen && !most.compare_exchange_weak(seen, beyond);) {
          }
          // Later items are quicker: the threads finish them out of order.
          std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 3)));
          return std::to_string(i);
        },
        [&](const std::string&) { return c.weight; }, c.limits);
    for (size_t i = 0; i < 40; ++i) {
      if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(ahead.Take(i), std::to_string(i));
      ++taken;
    }
    // +1: the one begun while Take returns, before `taken` counts it.
    EXPECT_LE(most.load(), c.most_begun + 1);
    EXPECT_GE(most.load(), 1u);
  }
}

TEST(ReadAheadTest, ThrowsWhatMakingAnItemThrewWhenItIsTaken) {
  ReadAhead<int> ahead(
      3,
      [](size_t i, const std::atomic<bool>&) {
        if (i == 1) throw std::runtime_error("item 1");
        return static_cast<int>(i);
      },
      [](int) { return uint64_t{0}; }, {2, 2, 0});
  EXPECT_EQ(ahead.Take(0), 0);
  EXPECT_THROW(ahead.Take(1), std::runtime_error);
  EXPECT_EQ(ahead.Take(2), 2);
}

// Left before its items are taken, it waits only for those being made, and tells them they
// are abandoned.
TEST(ReadAheadTest, LeftEarlyMakesNoMoreAndAbandonsWhatItMakes) {
  std::atomic<size_t> made = 0, gave_up = 0;
  {
    ReadAhead<int> ahead(
        1000,
        [&](size_t i, const std::atomic<bool>& abandoned) {
          ++made;
          if (i == 0) return 0;
          // A long piece of work, until it is abandoned.
          while (!abandoned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ++gave_up;
          return -1;
        },
        [](int) { return uint64_t{0}; }, {2, 3, 0});
    EXPECT_EQ(ahead.Take(0), 0);
  }
  EXPECT_LE(made.load(), 4u);
  EXPECT_EQ(gave_up.load(), made.load() - 1);
}

}  // namespace
}  // namespace dz
