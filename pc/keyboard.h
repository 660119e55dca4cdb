// The keyboard service of the PC: every press is examined as it arrives; Ctrl+Break is
// remembered, a press of F1..F10 whose trap is not off is captured into that trap, and every
// other press waits in the type-ahead buffer of 15 keystrokes.
#pragma once

#include <array>
#include <cstdint>

#include "base/flow.h"
#include "pc/front_end.h"

namespace dz {

// The states of a key trap. A held trap's action is running: its presses are only
// remembered.
enum class TrapState { kOff, kOn, kHeld };

class Keyboard : public KeySink {
 public:
  static constexpr int kCapacity = 15;
  static constexpr int kTraps = 10;  // keys 1..10 are F1..F10

  // `bell` sounds when a press finds the type-ahead buffer full; the press is lost.
  explicit Keyboard(FrontEnd& bell) : bell_(bell) {}

  void Press(const KeyPress& key) override;
  bool Full() const override { return count_ == kCapacity; }
  bool Captures(const KeyPress& key) const override;

  bool Empty() const { return count_ == 0; }
  // The oldest waiting keystroke; the buffer must not be empty.
  KeyPress Take();
  void Clear() { count_ = 0; }

  bool BreakPending() const { return break_pending_; }
  void ClearBreak() { break_pending_ = false; }

  // Setting on leaves a held trap held; setting off clears held and pending together.
  // `key` is 1..10.
  void SetTrap(int key, TrapState state);
  void SetTrapAction(int key, Action action);

  // True when some pending trap is on and has an action; cheap, for every poll point.
  bool MayFire() const { return may_fire_; }
  // Fires the first (lowest-numbered) trap that is pending, on and with an action: it
  // becomes held and not pending. Returns its action; `kNone` when no trap may fire.
  Action Fire();

 private:
  struct Trap {
    TrapState state = TrapState::kOff;
    bool pending = false;
    Action action = Action::kNone;
  };
  static bool Fireable(const Trap& trap);
  void Update();

  FrontEnd& bell_;
  std::array<KeyPress, kCapacity> buffer_{};
  int head_ = 0;
  int count_ = 0;
  bool break_pending_ = false;
  std::array<Trap, kTraps> traps_{};
  bool may_fire_ = false;
};

}  // namespace dz
