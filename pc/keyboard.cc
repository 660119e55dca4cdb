/*
 * Sorts each arriving press into one of three places: a break flag, the pending flag of a
 * function-key trap, or a ring buffer that Take drains in arrival order. Every change to a trap
 * ends in Update, which recomputes one cached flag so that a poll point need not scan the traps.
 */
#include "pc/keyboard.h"

#include <cassert>

#include "pc/pc_keys.h"

namespace dz {

bool Keyboard::Captures(const KeyPress& key) const {
  if (key.ctrl_break) return true;
  const int trap = TrapKeyNumber(key);
  return trap != 0 && traps_[trap - 1].state != TrapState::kOff;
}

void Keyboard::Press(const KeyPress& key) {
  if (key.ctrl_break) {
    break_pending_ = true;
    return;
  }
  if (Captures(key)) {
    // Pending is a flag, not a count: two presses before the trap fires lead to one firing.
    traps_[TrapKeyNumber(key) - 1].pending = true;
    Update();
    return;
  }
  if (Full()) {
    bell_.Bell();
    return;
  }
  // The free slot lies `count_` places after the oldest press: with `head_` 13 and `count_` 4 it
  // is 17 % 15 = 2.
  buffer_[(head_ + count_) % kCapacity] = key;
  ++count_;
}

KeyPress Keyboard::Take() {
  assert(count_ > 0);
  const KeyPress key = buffer_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

void Keyboard::SetTrap(int key, TrapState state) {
  assert(key >= 1 && key <= kTraps);
  Trap& trap = traps_[key - 1];
  switch (state) {
    case TrapState::kOff:
      trap.state = TrapState::kOff;
      trap.pending = false;
      break;
    case TrapState::kOn:
      if (trap.state != TrapState::kHeld) trap.state = state;
      break;
    case TrapState::kHeld:
      assert(false && "a trap becomes held only by firing");
      break;
  }
  Update();
}

void Keyboard::SetTrapAction(int key, Action action) {
  assert(key >= 1 && key <= kTraps);
  traps_[key - 1].action = action;
  Update();
}

Action Keyboard::Fire() {
  for (Trap& trap : traps_) {
    if (Fireable(trap)) {
      trap.state = TrapState::kHeld;
      trap.pending = false;
      Update();
      return trap.action;
    }
  }
  return Action::kNone;
}

bool Keyboard::Fireable(const Trap& trap) {
  return trap.pending && trap.state == TrapState::kOn && trap.action != Action::kNone;
}

void Keyboard::Update() {
  may_fire_ = false;
  for (const Trap& trap : traps_) may_fire_ = may_fire_ || Fireable(trap);
}

}  // namespace dz
