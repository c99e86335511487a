/*
 * Checks that CandidateRows holds 37 rows in strictly increasing lexicographic order, with {1,0,0}
 * at index 18.
 */
#include <gtest/gtest.h>

#include "analysis/state.h"

namespace kx {
namespace {

TEST(CandidateRows, AreTheThirtySevenPrimitiveRowsInOrder) {
  ASSERT_EQ(CandidateRows.size(), 37u);
  for (std::size_t k = 1; k < CandidateRows.size(); ++k) EXPECT_LT(CandidateRows[k - 1], CandidateRows[k]);
  EXPECT_EQ(CandidateRows[18], (std::array<int, 3>{1, 0, 0}));
}

}  // namespace
}  // namespace kx
