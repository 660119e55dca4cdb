#include "base/run_error.h"

#include <utility>

namespace dz {

void RaiseError(int number, std::string detail) { throw RunError{number, std::move(detail)}; }

}  // namespace dz
