// The program's two non-local transfers besides a run-time error: a fired key trap, which
// abandons the running flow and starts the trap's action, and the end of the program.
#pragma once

namespace dz {

// What a key trap starts when it fires. Actions never return: the dispatcher catches the
// transfer and starts the action; an action that finishes enters the main menu afresh.
enum class Action { kNone, kIndexing, kReport, kQuit };

struct TrapFired {
  Action action = Action::kNone;
};

// How the program ended; it becomes the exit status.
enum class EndReason {
  kQuit,          // F10 or Esc: status 0
  kError,         // the default error line or the apology: status 1
  kBreak,         // Ctrl+Break: status 0
  kScriptEnded,   // headless: the key script ran out while the program asked for a key: 3
  kWaitTimedOut,  // headless: a `wait` was not met within 5 seconds: 4
  kScriptFailed,  // headless: a `dump` of the key script could not be written: 2
};

struct ProgramEnded {
  EndReason reason = EndReason::kQuit;
};

}  // namespace dz
