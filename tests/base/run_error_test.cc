/*
 * Raises a kErrDiskFull error and checks that the caught RunError holds number 61 and the detail
 * text unchanged.
 */
#include "base/run_error.h"

#include <gtest/gtest.h>

namespace dz {
namespace {

TEST(RunError, CarriesNumberAndDetail) {
  try {
    RaiseError(kErrDiskFull, "write(DISK1.IDX): No space left on device");
    FAIL();
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 61);
    EXPECT_EQ(error.detail, "write(DISK1.IDX): No space left on device");
  }
}

}  // namespace
}  // namespace dz
