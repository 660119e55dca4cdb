#include "indexing/indexing_run.h"

#include "app/program.h"

namespace dz {

void RunIndexing(Program& program) { (void)program; }

}  // namespace dz
