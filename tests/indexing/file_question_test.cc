#include "indexing/file_question.h"

#include <gtest/gtest.h>

#include <string>

namespace dz {
namespace {

using Kind = CategoryChoice::Kind;

TEST(ChooseCategory, SelectsCreatesOrRefuses) {
  struct Case {
    Extended typed;
    Extended count;
    Kind kind;
    int number;
  };
  const Case cases[] = {
      {0, 0, Kind::kExisting, 0},
      {1, 0, Kind::kNew, 1},
      {7, 2, Kind::kNew, 3},            // beyond the next number: the next number
      {3.2L, 3, Kind::kNew, 4},         // above the count by less than a half
      {2.4L, 5, Kind::kExisting, 2},
      {2.5L, 5, Kind::kExisting, 2},    // halves to the even neighbour
      {3.5L, 5, Kind::kExisting, 4},
      {-0.5L, 3, Kind::kExisting, 0},
      {2.5L, 61.0L / 30, Kind::kNew, 3},  // a partial record: 3.0333 rounds to 3
      {150, 150, Kind::kExisting, 150},
      {150.5L, 150, Kind::kRefused, 0},   // would be the 151st category
      {150.2L, 149.9L, Kind::kRefused, 0},
      {150.2L, 149, Kind::kNew, 150},
      {150.6L, 10, Kind::kRefused, 0},    // rounds to 151
      {-0.6L, 3, Kind::kRefused, 0},
      {40000, 3, Kind::kRefused, 0},      // beyond a whole number
      {1e39L, 3, Kind::kRefused, 0},      // beyond single precision
      {3.00000001L, 3, Kind::kExisting, 3},  // single precision makes it 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed " + std::to_string(static_cast<double>(c.typed)) + ", count " +
                 std::to_string(static_cast<double>(c.count)));
    const CategoryChoice choice = ChooseCategory(c.typed, c.count);
    EXPECT_EQ(choice.kind, c.kind);
    if (c.kind != Kind::kRefused) {
      EXPECT_EQ(choice.number, c.number);
    }
  }
}

}  // namespace
}  // namespace dz
