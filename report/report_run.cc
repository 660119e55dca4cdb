#include "report/report_run.h"

#include "app/program.h"

namespace dz {

void RunReport(Program& program) { (void)program; }

}  // namespace dz
