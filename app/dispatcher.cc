// The dispatcher: the one place where a fired trap's action is started and where the end
// of the program arrives. Actions never return into what they interrupted.
#include "app/shell.h"
#include "indexing/indexing_run.h"
#include "program/program.h"
#include "report/report_run.h"

namespace dz {

EndReason RunProgram(Program& p) {
  try {
    RunTitleScreen(p);
  } catch (const ProgramEnded& end) {
    return end.reason;
  }
  Action next = Action::kNone;
  for (;;) {
    try {
      switch (next) {
        case Action::kIndexing:
          RunIndexing(p);
          break;
        case Action::kReport:
          RunReport(p);
          break;
        case Action::kQuit:
          p.Step([&] { p.console.ClearScreen(); });
          p.EndOfProgram(EndReason::kQuit);
        case Action::kNone:
          break;
      }
      next = Action::kNone;
      RunMainMenu(p);
    } catch (const TrapFired& fired) {
      next = fired.action;
    } catch (const ProgramEnded& end) {
      return end.reason;
    }
  }
}

}  // namespace dz
