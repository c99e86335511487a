/*
 * Checks that kCandidateRowTable has 37 rows, in strictly increasing order, with row {1, 0, 0} at
 * index 18.
 */
#include <gtest/gtest.h>

#include "search/lattice.h"

namespace kx {

using namespace korvex::kernel;
namespace {

TEST(kCandidateRowTable, AreTheThirtySevenPrimitiveRowsInOrder) {
  ASSERT_EQ(kCandidateRowTable.size(), 37u);
  // Strict less-than between neighbours also rules out any repeated row.
  for (std::size_t k = 1; k < kCandidateRowTable.size(); ++k) EXPECT_LT(kCandidateRowTable[k - 1], kCandidateRowTable[k]);
  EXPECT_EQ(kCandidateRowTable[18], (korvex::Row{1, 0, 0}));
}

}  // namespace
}  // namespace kx
