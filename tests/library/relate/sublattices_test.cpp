// The sublattices of each index, one basis each: as many as the known
// numbers, and every sublattice of that index exactly once.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "relate/sublattices.h"
#include "tests/support/lattices.h"

namespace {

using kx::testing::Matrix;

Matrix as_matrix(const korvex::kernel::Matrix3<int>& m) {
  Matrix r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
  return r;
}

// The number of sublattices of index n of a three-dimensional lattice (the
// sum over d | n of d sigma(d)), from the literature.
TEST(Sublattices, AsManyAsKnownForEachIndex) {
  const int known[] = {0, 1, 7, 13, 35, 31, 91, 57, 155};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(korvex::kernel::sublattice_bases(n).size(), static_cast<std::size_t>(known[n])) << n;
  EXPECT_TRUE(korvex::kernel::sublattice_bases(0).empty());
  EXPECT_TRUE(korvex::kernel::sublattice_bases(9).empty());
}

// Random integer matrices of determinant +-n (entries up to n, which some
// sublattices need: n Z x Z x Z has no basis of smaller entries) span
// sublattices of index n:
// each is the lattice of exactly one of the bases (B M^-1 unimodular), and
// between them they meet every basis listed.
TEST(Sublattices, EverySublatticeExactlyOnce) {
  std::mt19937_64 random(4242u);
  for (const int n : {2, 3, 4, 6}) {
    const auto bases = korvex::kernel::sublattice_bases(n);
    std::set<std::size_t> met;
    for (int found = 0; found < 10000;) {
      Matrix m = {};
      for (auto& row : m)
        for (double& v : row) v = static_cast<double>(static_cast<int>(random() % static_cast<unsigned>(2 * n + 1)) - n);
      if (std::lround(std::fabs(kx::testing::determinant(m))) != n) continue;
      ++found;
      int matches = 0;
      for (std::size_t k = 0; k < bases.size(); ++k) {
        if (kx::testing::integral(kx::testing::product(m, kx::testing::inverse(as_matrix(bases[k]))))) {
          ++matches;
          met.insert(k);
        }
      }
      EXPECT_EQ(matches, 1) << n;
    }
    EXPECT_EQ(met.size(), bases.size()) << n;
  }
}

// The subcells' axes are the superlattices: the input lattice is a
// sublattice of index n of each.
TEST(Sublattices, SubcellAxesAreSuperlattices) {
  for (int n = 2; n <= 8; ++n) {
    for (const Matrix& axes : korvex::kernel::derived_axes(korvex::DerivedKind::subcell, n)) {
      const Matrix input_in_derived = kx::testing::inverse(axes);
      EXPECT_TRUE(kx::testing::integral(input_in_derived));
      EXPECT_NEAR(kx::testing::determinant(axes), 1.0 / n, 1e-12);
    }
  }
}

}  // namespace
