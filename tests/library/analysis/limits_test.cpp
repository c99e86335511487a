// The limits of a cell in each precision, as the library applies them.
#include <gtest/gtest.h>

#include "korvex/analysis.h"

namespace {

// A value given in double that is not zero but becomes zero in single
// precision is outside that precision's limits: it takes no default of a
// zero, as a value that underflows in reading does not.
TEST(Limits, AValueThatVanishesInSinglePrecisionIsOutside) {
  const korvex::Cell cell = {5, 5, 5, 90, 90, -1e-300};
  EXPECT_EQ(korvex::first_value_outside_limits(cell, korvex::Precision::single_precision), 5);
  EXPECT_EQ(korvex::first_value_outside_limits({5, 5, 5, 90, 90, 0}, korvex::Precision::single_precision), -1);
  korvex::Settings single;
  single.precision = korvex::Precision::single_precision;
  EXPECT_EQ(korvex::analyse(cell, 'P', single).status, korvex::Status::outside_limits);
  EXPECT_EQ(korvex::analyse(cell, 'P').status, korvex::Status::outside_limits);  // an angle not above 0
}

}  // namespace
