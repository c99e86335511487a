// The derived lattices of a cell: every sublattice and superlattice of each
// index counted once, their cells those of their axes, and a true lattice
// behind a subcell or supercell of a measured cell found with its symmetry
// at its index.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvex/basis.h"
#include "korvex/derived.h"
#include "tests/support/lattices.h"

namespace {

using korvex::DerivedKind;
using korvex::DerivedLattice;
using kx::testing::Matrix;

// The derived lattices of a cell analysed at `settings` with these largest
// indices.
std::vector<DerivedLattice> derived_of(const korvex::Cell& cell, char centring, korvex::Settings settings,
                                       int supercells, int subcells) {
  settings.supercells = supercells;
  settings.subcells = subcells;
  return korvex::analyse(cell, centring, settings).derived;
}

// The number of sublattices (and superlattices) of each index, as known.
constexpr int kKnownCounts[] = {0, 1, 7, 13, 35, 31, 91, 57, 155};

void expect_cell_near(const korvex::Cell& got, const korvex::Cell& want, double relative, double degrees) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], relative * want[i]) << i;
  for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(got[i], want[i], degrees) << i;
}

// Counts per kind and index add up to the known numbers, whatever the
// symmetry that makes derived lattices one; without symmetry each is an
// entry of its own.  Every entry's cells are those its axes give.
TEST(DerivedLattices, CountsAddUpToTheKnownNumbers) {
  const struct {
    korvex::Cell cell;
    char centring;
  } cases[] = {
      {{5.1, 6.3, 7.7, 81, 97, 103}, 'P'},  // aP: no two derived lattices alike
      {{5.0, 5.0, 5.0, 90, 90, 90}, 'P'},
      {{4.05, 4.05, 4.05, 90, 90, 90}, 'F'},
      {{4.9, 4.9, 14.2, 90, 90, 120}, 'R'},
      {{9.2, 5.5, 7.1, 90, 104, 90}, 'C'},
      // A measured I cell one of whose supercells of index 4, a primitive
      // cell of an F lattice, the reduction once could not reduce.
      {{4.2126175343078627, 4.2131981592869829, 4.2126922632679857, 89.999523452326841, 90.001766540541752,
        89.999859941369294},
       'I'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cell) + " " + c.centring);
    const std::vector<DerivedLattice> derived = derived_of(c.cell, c.centring, {}, 8, 8);
    const korvex::Analysis input = korvex::analyse(c.cell, c.centring);
    const Matrix g = kx::testing::metric_of(input.input);
    int sums[2][9] = {};
    for (const DerivedLattice& e : derived) {
      ASSERT_TRUE(e.index >= 2 && e.index <= 8);
      sums[static_cast<int>(e.kind)][e.index] += e.count;
      if (c.cell[5] == 103) {
        EXPECT_EQ(e.count, 1);
      }
      // Each cell is the metric of its axes; the reduced axes span n times
      // (or 1/n of) the primitive volume.
      const double ratio = e.kind == DerivedKind::supercell ? e.index : 1.0 / e.index;
      EXPECT_NEAR(e.reduced.volume, ratio * input.primitive_volume, 1e-9 * e.reduced.volume);
      EXPECT_NEAR(std::fabs(kx::testing::determinant(e.reduced.from_input)) * input.input_volume,
                  e.reduced.volume, 1e-9 * e.reduced.volume);
      expect_cell_near(kx::testing::cell_of(kx::testing::carried(e.reduced.from_input, g)), e.reduced.cell, 1e-9, 1e-7);
      ASSERT_TRUE(e.result.classified);
      expect_cell_near(kx::testing::cell_of(kx::testing::carried(e.from_input, g)), e.cell, 1e-9, 1e-7);
      EXPECT_EQ(korvex::basis_text(e.from_input), e.basis);
    }
    for (int kind = 0; kind < 2; ++kind)
      for (int n = 2; n <= 8; ++n) EXPECT_EQ(sums[kind][n], kKnownCounts[n]) << kind << " " << n;
  }
}

TEST(DerivedLattices, OrderedBySymmetryThenIndexThenFom) {
  const std::vector<DerivedLattice> derived = derived_of({5.0, 5.0, 5.0, 90, 90, 90}, 'P', {}, 4, 4);
  ASSERT_GE(derived.size(), 2u);
  // The F lattice of the doubled cell first.
  EXPECT_EQ(derived[0].result.lattice(), "cF");
  EXPECT_EQ(derived[0].kind, DerivedKind::supercell);
  EXPECT_EQ(derived[0].index, 2);
  const std::string order[] = {"cF", "cI", "cP", "hP", "hR", "tI", "tP", "oF", "oI", "oC", "oP", "mC", "mP", "aP"};
  const auto rank = [&](const DerivedLattice& e) {
    const std::string s = e.result.lattice() == "mI" ? "mC" : e.result.lattice();
    return std::find(std::begin(order), std::end(order), s) - std::begin(order);
  };
  for (std::size_t i = 1; i < derived.size(); ++i) {
    const DerivedLattice& p = derived[i - 1];
    const DerivedLattice& q = derived[i];
    ASSERT_LE(rank(p), rank(q)) << i;
    if (rank(p) == rank(q)) {
      ASSERT_LE(p.index, q.index) << i;
      if (p.index == q.index) {
        EXPECT_LE(p.result.fom, q.result.fom) << i;
      }
    }
  }
}

TEST(DerivedLattices, RefusesIndicesOutOfRange) {
  EXPECT_THROW(derived_of({5, 5, 5, 90, 90, 90}, 'P', {}, 9, 0), std::invalid_argument);
  EXPECT_THROW(derived_of({5, 5, 5, 90, 90, 90}, 'P', {}, 0, -1), std::invalid_argument);
  EXPECT_TRUE(derived_of({5, 5, 5, 90, 90, 90}, 'P', {}, 1, 0).empty());
  // A cell the analysis does not take has none.
  EXPECT_TRUE(derived_of({5, 5, -5, 90, 90, 90}, 'P', {}, 4, 4).empty());
}

// In single precision a supercell beyond the listing's edges of 150
// Angstrom is not analysed: its entry has its reduced cell and the status,
// no result, and the reduced cell's axes as its basis.
TEST(DerivedLattices, UnclassifiedWhereThePrecisionTakesNoCell) {
  korvex::Settings single;
  single.precision = korvex::Precision::single_precision;
  const std::vector<DerivedLattice> derived = derived_of({90, 91, 92, 90, 90, 90}, 'P', single, 2, 2);
  int outside = 0;
  for (const DerivedLattice& e : derived) {
    const bool long_edge = e.reduced.cell[2] > 150.0;
    EXPECT_EQ(e.result.classified, !long_edge);
    if (!long_edge) continue;
    ++outside;
    EXPECT_EQ(e.result.status, korvex::Status::outside_limits);
    EXPECT_EQ(e.basis, korvex::basis_text(e.reduced.from_input));
    EXPECT_EQ(e.volume, 0.0);
  }
  EXPECT_EQ(outside, 3);  // 2a, 2b, 2c
  // Those without a result go last.
  EXPECT_FALSE(derived.back().result.classified);
  EXPECT_TRUE(derived.front().result.classified);
}

struct TrueLattice {
  const char* symbol;
  char centring;
  korvex::Cell conventional;
};
// Lattices without pseudo symmetry at the default tolerance.
constexpr TrueLattice kTrueLattices[] = {
    {"cF", 'F', {8.31, 8.31, 8.31, 90, 90, 90}},     {"cI", 'I', {6.02, 6.02, 6.02, 90, 90, 90}},
    {"cP", 'P', {4.47, 4.47, 4.47, 90, 90, 90}},     {"hP", 'P', {5.91, 5.91, 9.73, 90, 90, 120}},
    {"hR", 'R', {7.12, 7.12, 17.9, 90, 90, 120}},    {"tI", 'I', {6.44, 6.44, 11.3, 90, 90, 90}},
    {"tP", 'P', {7.27, 7.27, 5.12, 90, 90, 90}},     {"oF", 'F', {6.1, 9.4, 12.7, 90, 90, 90}},
    {"oI", 'I', {5.3, 7.9, 10.4, 90, 90, 90}},       {"oC", 'C', {6.7, 11.2, 5.6, 90, 90, 90}},
    {"oP", 'P', {5.4, 6.9, 8.8, 90, 90, 90}},        {"mC", 'C', {12.1, 6.2, 7.4, 90, 107.3, 90}},
    {"mP", 'P', {5.8, 7.3, 9.1, 90, 98.6, 90}},
};

// A random matrix of whole numbers with determinant +-n.
Matrix random_of_determinant(int n, std::mt19937_64& random) {
  for (;;) {
    Matrix m = {};
    for (auto& row : m)
      for (double& v : row) v = static_cast<double>(static_cast<int>(random() % 7) - 3);
    if (std::lround(std::fabs(kx::testing::determinant(m))) == n) return m;
  }
}

// A true lattice with the scatter of a refined powder cell, given as a
// subcell of it (a superlattice of index n, which makes the true lattice
// its supercell of index n) or as a supercell of it (a sublattice, which
// makes it a subcell), in an unreduced primitive setting: among the derived
// lattices is exactly one that is the true lattice, of that kind and index,
// analysed as the true lattice.
TEST(DerivedLattices, FindTheTrueLatticeBehindASubcellOrSupercell) {
  std::mt19937_64 random(90210u);
  korvex::Settings settings;
  settings.metr = 0.05;  // the scatter of a refined cell, carried into the derived cells
  for (const TrueLattice& truth : kTrueLattices) {
    // The true lattice as refined: its conventional cell with the scatter.
    const korvex::Cell refined = kx::testing::with_noise(truth.conventional, 1e-4, 0.005, random);
    const Matrix g_true =
        kx::testing::carried(kx::testing::primitive_axes(truth.centring), kx::testing::metric_of(refined));
    const korvex::Analysis reference = korvex::analyse(refined, truth.centring, settings);
    for (const DerivedKind kind : {DerivedKind::supercell, DerivedKind::subcell}) {
      for (const int n : {2, 3, 4}) {
        // The given lattice's axes in the true primitive axes.
        const Matrix k = random_of_determinant(n, random);
        const Matrix given_axes = kind == DerivedKind::supercell ? kx::testing::inverse(k) : k;
        const Matrix setting = kx::testing::random_unimodular(1, 4, random);
        const korvex::Cell given =
            kx::testing::cell_of(kx::testing::carried(kx::testing::product(setting, given_axes), g_true));
        SCOPED_TRACE(::testing::Message() << truth.symbol << " behind a " << (kind == DerivedKind::supercell ? "subcell" : "supercell")
                                          << " of index " << n << ": " << ::testing::PrintToString(given));
        const std::vector<DerivedLattice> derived = derived_of(given, 'P', settings, 4, 4);
        // The true lattice is the one whose axes span the true primitive
        // axes: in those axes, a unimodular matrix.
        const Matrix given_in_true = kx::testing::product(setting, given_axes);
        int found = 0;
        for (const DerivedLattice& e : derived) {
          const Matrix in_true = kx::testing::product(e.reduced.from_input, given_in_true);
          if (!kx::testing::integral(in_true, 1e-6) || std::lround(std::fabs(kx::testing::determinant(in_true))) != 1)
            continue;
          ++found;
          EXPECT_EQ(e.kind, kind);
          EXPECT_EQ(e.index, n);
          const std::string want = truth.symbol;
          EXPECT_TRUE(e.result.lattice() == want || (want == "mC" && e.result.lattice() == "mI")) << e.result.lattice() << " fom " << e.result.fom;
          EXPECT_NEAR(e.volume, reference.result()->volume, 1e-3 * e.volume);
        }
        EXPECT_EQ(found, 1);
      }
    }
  }
}

}  // namespace
