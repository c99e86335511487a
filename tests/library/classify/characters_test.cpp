// The 44 lattice characters and the built-in test lattices: the table's
// matrices against the metric of the lattices they claim, the test cells
// against the table's equalities, and the character against the two-fold
// analysis on exact lattices in random settings and on measured cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "classify/characters.h"
#include "korvex/characters.h"
#include "korvex/test_lattices.h"
#include "tests/support/lattices.h"

namespace kx::testing {
namespace {

using korvex::CrystalSystem;

std::string symbol(const korvex::Analysis& a) {
  const korvex::Pass* r = a.result();
  return r == nullptr ? std::string("none") : r->lattice();
}

// mI and mC are one Bravais lattice.
std::string bravais(std::string s) { return s == "mI" ? "mC" : s; }

Matrix metric_of_scalars(const std::array<double, 6>& s) {
  return {{{s[0], s[5], s[4]}, {s[5], s[1], s[3]}, {s[4], s[3], s[2]}}};
}

bool near(double x, double y, double scale) { return std::fabs(x - y) <= 1e-9 * scale; }

// Whether the metric g of a conventional cell has the symmetry of the
// lattice family (unique axis b for monoclinic, c for the others).
bool has_metric_symmetry(const Matrix& g, char family) {
  const double s = std::max({g[0][0], g[1][1], g[2][2]});
  const bool b_unique = near(g[0][1], 0, s) && near(g[1][2], 0, s);
  const bool right = b_unique && near(g[0][2], 0, s);
  switch (family) {
    case 'a': return true;
    case 'm': return b_unique;
    case 'o': return right;
    case 't': return right && near(g[0][0], g[1][1], s);
    case 'h':
      return near(g[0][2], 0, s) && near(g[1][2], 0, s) && near(g[0][0], g[1][1], s) &&
             near(2 * g[0][1], -g[0][0], s);
    case 'c': return right && near(g[0][0], g[1][1], s) && near(g[1][1], g[2][2], s);
    default: return false;
  }
}

// Every matrix of the table, applied to a cell of its character with
// generic values, is whole, has as determinant the number of lattice points
// of the conventional cell, gives the metric of the lattice, and its
// inverse takes the reduced axes to the centring translations of the
// lattice; the two-fold analysis of the conventional cell with its
// centring letter, and of the reduced cell, gives the same lattice.
TEST(LatticeCharacters, EveryMatrixMakesTheConventionalCellOfItsLattice) {
  ASSERT_EQ(korvex::lattice_characters().size(), 44u);
  for (const korvex::LatticeCharacter& c : korvex::lattice_characters()) {
    SCOPED_TRACE("character " + std::to_string(c.number));
    const korvex::TestLattice& t = korvex::test_lattices()[static_cast<std::size_t>(c.number - 1)];
    ASSERT_EQ(t.number, c.number);
    const Matrix& m = c.conventional;
    EXPECT_TRUE(integral(m, 0));
    const char letter = static_cast<char>(c.centring);
    const double points = letter == 'P' ? 1 : letter == 'F' ? 4 : letter == 'R' ? 3 : 2;
    EXPECT_EQ(determinant(m), points);
    const Matrix g = carried(m, metric_of_scalars(t.scalars));
    EXPECT_TRUE(has_metric_symmetry(g, c.lattice()[0])) << c.basis;
    // The reduced axes in the conventional axes are whole steps plus the
    // centring translations.
    const Matrix back = product(inverse(m), inverse(primitive_axes(letter)));
    EXPECT_TRUE(integral(back, 1e-12)) << c.basis;
    const korvex::Analysis conventional = korvex::analyse(cell_of(g), letter);
    EXPECT_EQ(bravais(symbol(conventional)), bravais(c.lattice()));
    const korvex::Analysis reduced = korvex::analyse(t.cell);
    EXPECT_EQ(bravais(symbol(reduced)), bravais(c.lattice()));
  }
}

// The rank of a set of equalities (rows of six reals).
int rank(std::vector<std::array<double, 6>> rows) {
  int r = 0;
  for (std::size_t col = 0; col < 6 && r < static_cast<int>(rows.size()); ++col) {
    std::size_t pivot = static_cast<std::size_t>(r);
    for (std::size_t i = pivot; i < rows.size(); ++i)
      if (std::fabs(rows[i][col]) > std::fabs(rows[pivot][col])) pivot = i;
    if (std::fabs(rows[pivot][col]) < 1e-9) continue;
    std::swap(rows[pivot], rows[static_cast<std::size_t>(r)]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == static_cast<std::size_t>(r)) continue;
      const double f = rows[i][col] / rows[static_cast<std::size_t>(r)][col];
      for (std::size_t k = 0; k < 6; ++k) rows[i][k] -= f * rows[static_cast<std::size_t>(r)][k];
    }
    ++r;
  }
  return r;
}

// Each test cell satisfies exactly the equalities of its character: of all
// the equalities in the table, those it meets are the ones its own imply,
// and no others.  It is a Niggli reduced cell: the analysis keeps it, and
// finds its own character.
TEST(TestLattices, EachCellMeetsExactlyTheEqualitiesOfItsCharacter) {
  std::vector<korvex::kernel::CharacterEquality> all;
  for (int n = 1; n <= 44; ++n)
    for (const auto& e : korvex::kernel::character_equalities(n))
      if (std::find(all.begin(), all.end(), e) == all.end()) all.push_back(e);
  for (const korvex::TestLattice& t : korvex::test_lattices()) {
    SCOPED_TRACE("test lattice " + std::to_string(t.number));
    std::vector<std::array<double, 6>> own;
    for (const auto& e : korvex::kernel::character_equalities(t.number)) {
      std::array<double, 6>& row = own.emplace_back();
      std::copy(e.begin(), e.end(), row.begin());
    }
    const int own_rank = rank(own);
    for (const auto& e : all) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 6; ++k) sum += e[k] * t.scalars[k];
      std::vector<std::array<double, 6>> with = own;
      with.push_back({double(e[0]), double(e[1]), double(e[2]), double(e[3]), double(e[4]), double(e[5])});
      const bool implied = rank(with) == own_rank;
      EXPECT_EQ(sum == 0.0, implied) << e[0] << ' ' << e[1] << ' ' << e[2] << ' ' << e[3] << ' ' << e[4] << ' '
                                      << e[5];
    }
    // The type: D, E, F all above 0 or none.
    const bool positive = t.scalars[3] > 0 && t.scalars[4] > 0 && t.scalars[5] > 0;
    const bool none_positive = t.scalars[3] <= 0 && t.scalars[4] <= 0 && t.scalars[5] <= 0;
    EXPECT_TRUE(korvex::lattice_characters()[static_cast<std::size_t>(t.number - 1)].type_one ? positive
                                                                                             : none_positive);
    const korvex::Analysis a = korvex::analyse(t.cell);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(a.reduced[k], t.cell[k], 1e-9) << k;
    EXPECT_EQ(a.character.number, t.number);
    EXPECT_NEAR(a.character.distance, 0.0, 1e-12);
  }
}

// The character and the two-fold analysis are two routes to one lattice:
// on exact lattices of every character in random settings both give it,
// and the character is the lattice's own.
TEST(LatticeCharacters, AgreeWithTheTwoFoldAnalysisInRandomSettings) {
  std::mt19937_64 random(29);
  for (const korvex::TestLattice& t : korvex::test_lattices()) {
    for (int trial = 0; trial < 20; ++trial) {
      const Matrix setting = random_unimodular(2, 6, random);
      const korvex::Cell cell = cell_of(carried(setting, metric_of_scalars(t.scalars)));
      const korvex::Analysis a = korvex::analyse(cell);
      SCOPED_TRACE("test lattice " + std::to_string(t.number) + ", trial " + std::to_string(trial));
      EXPECT_EQ(bravais(symbol(a)), bravais(t.lattice()));
      EXPECT_EQ(a.character.number, t.number);
      EXPECT_TRUE(korvex::character_agrees(a));
      // The character's conventional axes from the input give a cell with
      // the lattice's metric.
      EXPECT_TRUE(has_metric_symmetry(carried(a.character.from_input, metric_of(cell)), t.lattice()[0]));
    }
  }
}

// Nine measured cells, each Niggli reduced, near a lattice of higher
// symmetry than their metric shows (from cctbx's examples of where a lookup
// of the characters at a 3 % tolerance goes wrong).  At the tolerance of
// the two-fold analysis its first pass, the most symmetric lattice within
// the tolerance, gives each.  The character gives seven; the hR and the tI
// cells reduce to a cell whose character, at any tolerance, names a lower
// symmetry (mC, oI), and the analysis says that the two routes disagree.
TEST(LatticeCharacters, NearSymmetricMeasuredCells) {
  struct Case {
    korvex::Cell cell;
    const char* lattice;
    const char* character;
  };
  const Case cases[] = {
      {{143.11386252141878, 143.60212158695211, 191.65636462983394, 90.01331794194698, 111.85072371897915,
        119.88503851099796},
       "hR", "mC"},
      {{121.48, 122.45, 144.06, 89.94, 65.09, 89.99}, "oC", "oC"},
      {{121.39, 122.16, 143.98, 89.94, 65.24, 89.97}, "oC", "oC"},
      {{81.003144781582421, 81.130355147032134, 169.50959209067071, 89.896542797449115, 89.999041351249176,
        60.10397864241261},
       "hP", "hP"},
      {{81.88, 81.92, 170.38, 89.95, 89.98, 60.04}, "hP", "hP"},
      {{81.84, 81.85, 169.28, 89.94, 89.97, 60.02}, "hP", "hP"},
      {{149.74, 149.89, 154.90, 89.96, 89.77, 60.10}, "hP", "hP"},
      {{64.5259, 65.5211, 140.646, 90.0599, 90.0254, 90.0023}, "tP", "tP"},
      {{100.66, 100.78, 101.00, 116.96, 95.54, 116.63}, "tI", "oI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lattice);
    const korvex::Analysis a = korvex::analyse(c.cell);
    ASSERT_NE(korvex::first_lattice(a), nullptr);
    EXPECT_EQ(korvex::first_lattice(a)->lattice(), c.lattice);
    EXPECT_EQ(a.character.lattice(), c.character);
    EXPECT_EQ(korvex::character_agrees(a), std::string(c.lattice) == c.character);
  }
}

// The most symmetric character that holds is reported, the others listed;
// a character holds within crit in radians.
TEST(LatticeCharacters, MostSymmetricHoldingCharacterAndTheOthers) {
  // A cubic cell 0.5 degree off: cP at 2.5 degrees, with the tetragonal,
  // orthorhombic, monoclinic and triclinic characters it also meets.
  const korvex::Analysis a = korvex::analyse({5, 5, 5, 90, 90, 90.5});
  EXPECT_EQ(a.character.number, 3);
  EXPECT_EQ(a.character.lattice(), "cP");
  EXPECT_NEAR(a.character.distance, std::sin(0.5 * kRad), 1e-9);
  for (const int n : {11, 21, 32, 13, 23, 33, 34, 35, 44}) {
    EXPECT_NE(std::find(a.character.others.begin(), a.character.others.end(), n), a.character.others.end()) << n;
  }
  EXPECT_EQ(a.character.others.back(), 44);
  // The two-fold analysis ends metrically oC from a first pass cP, which
  // the character agrees with.
  EXPECT_EQ(symbol(a), "oC");
  EXPECT_TRUE(korvex::character_agrees(a));
  // At 0.4 degrees (0.0070) the cubic character no longer holds, the
  // rhombohedral one (A=B=C, D=E=F within 0.0044) does; at 0.2 degrees
  // only those of A=B, D=E=0.
  korvex::Settings narrow;
  narrow.crit = 0.4;
  EXPECT_EQ(korvex::analyse({5, 5, 5, 90, 90, 90.5}, 'P', narrow).character.number, 4);
  narrow.crit = 0.2;
  EXPECT_EQ(korvex::analyse({5, 5, 5, 90, 90, 90.5}, 'P', narrow).character.number, 13);
  // No reduced cell, no character.
  EXPECT_EQ(korvex::analyse({5, 5, 5, 10, 10, 150}).character.number, 0);
}

// The built-in test passes in double precision, with the derived lattices.
TEST(TestLattices, PassInDoublePrecisionWithTheirDerivedLattices) {
  korvex::Settings settings;
  settings.supercells = 2;
  settings.subcells = 2;
  int derived = 0;
  for (const korvex::TestLattice& t : korvex::test_lattices()) {
    const korvex::TestOutcome o = korvex::run_test_lattice(t.number, settings);
    EXPECT_TRUE(o.passed()) << t.number;
    derived += o.derived_checked;
    for (const korvex::DerivedDisagreement& d : o.disagreements)
      ADD_FAILURE() << t.number << ' ' << d.basis << ' ' << d.result.lattice() << ' ' << d.character.lattice();
  }
  EXPECT_GT(derived, 44 * 2);
  EXPECT_THROW(korvex::run_test_lattice(0, {}), std::invalid_argument);
  EXPECT_THROW(korvex::run_test_lattice(45, {}), std::invalid_argument);
}

}  // namespace
}  // namespace kx::testing
