#include "frontends/key_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/keyboard.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/test_keys.h"

namespace dz {
namespace {

using testing::FakeFrontEnd;
using testing::TestKey;
using testing::TypedKeys;

// A burst of 300 characters with F3 (its trap off) among them, then F1 (trap on) and
// Ctrl+Break: the two captured presses are taken at once behind a full buffer, and the 300
// characters and F3 reach the program whole and in order as it reads them, without a bell.
TEST(KeyQueue, KeysWaitInOrderWhileCapturedOnesGoAtOnce) {
  FakeFrontEnd bell;
  Keyboard keyboard(bell);
  keyboard.SetTrapAction(1, Action::kIndexing);
  keyboard.SetTrap(1, TrapState::kOn);
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
  KeyQueue queue;
  for (const KeyPress& key : TypedKeys(typed.substr(0, 100))) queue.Add(key);
  queue.Add(*TestKey("F3"));
  for (const KeyPress& key : TypedKeys(typed.substr(100))) queue.Add(key);
  queue.Add(*TestKey("F1"));
  queue.Add(*TestKey("Ctrl+Break"));

  EXPECT_EQ(queue.Deliver(keyboard), Keyboard::kCapacity + 2);
  EXPECT_TRUE(keyboard.Full());
  EXPECT_EQ(keyboard.Fire(), Action::kIndexing);  // F1 was captured
  EXPECT_TRUE(keyboard.BreakPending());
  std::string read;
  int f3 = 0;
  while (!keyboard.Empty()) {
    while (!keyboard.Empty()) {
      const KeyPress key = keyboard.Take();
      if (key.code == 0 && key.scan == 61) {
        f3 = static_cast<int>(read.size());
      } else {
        read += static_cast<char>(key.code);
      }
    }
    queue.Deliver(keyboard);
  }
  EXPECT_EQ(read, typed);
  EXPECT_EQ(f3, 100);
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(bell.bells, 0);
}

}  // namespace
}  // namespace dz
