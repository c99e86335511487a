// The analysis in double precision does not depend on the setting a cell is
// given in: exact lattices of the fourteen Bravais types, built in random
// unreduced primitive settings with edges from a fraction of an Angstrom to
// thousands of Angstrom, come out as their own lattice with a figure of
// merit of rounding only, and with that lattice first among the candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "tests/support/lattices.h"

namespace {

using kx::testing::cell_of;
using kx::testing::carried;
using kx::testing::Matrix;
using kx::testing::metric_of;

using kx::testing::kTypes;
using kx::testing::Type;

// A conventional cell of the type, edges from 2 to 10 times `scale`.
korvex::Cell conventional_cell(const Type& type, double scale, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto edge = [&] { return scale * (2.0 + 8.0 * unit(random)); };
  korvex::Cell c = {edge(), edge(), edge(), 90, 90, 90};
  switch (type.symbol[0]) {
    case 'a':
      for (int i = 3; i < 6; ++i) c[static_cast<std::size_t>(i)] = 65.0 + 50.0 * unit(random);
      break;
    case 'm':
      c[4] = 95.0 + 25.0 * unit(random);
      break;
    case 't':
      c[1] = c[0];
      break;
    case 'h':
      c[1] = c[0];
      c[5] = 120;
      break;
    case 'c':
      c[1] = c[2] = c[0];
      break;
    default:
      break;
  }
  return c;
}

// The metric of a primitive cell of the lattice whose conventional metric
// is g: the centring's primitive axes, then shears by random multiples of
// the other axes, up to `reach` at a time.
Matrix primitive_setting(const Matrix& g, char centring, int reach, std::mt19937_64& random) {
  return carried(kx::testing::random_unimodular(reach, 6, random), carried(kx::testing::primitive_axes(centring), g));
}

bool is(const std::string& got, const char* want) {
  // mI is the C-centred monoclinic lattice in its body-centred setting.
  return got == want || (std::string(want) == "mC" && got == "mI");
}

// A lattice of the type without pseudo symmetry at the tolerance: given in
// its conventional setting, its own lattice is its only result and the
// first candidate.
korvex::Cell generic_cell(const Type& type, double scale, std::mt19937_64& random) {
  for (;;) {
    const korvex::Cell c = conventional_cell(type, scale, random);
    const korvex::Analysis a = korvex::analyse(c, type.centring);
    if (a.passes.size() == 1 && a.result() != nullptr && is(a.result()->lattice(), type.symbol) &&
        is(a.candidates.front().lattice(), type.symbol))
      return c;
  }
}

TEST(AnySetting, ExactLatticesComeOutAsThemselves) {
  std::mt19937_64 random(20261217u);
  for (const double scale : {0.1, 1.0, 40.0, 700.0}) {
    for (const Type& type : kTypes) {
      for (int trial = 0; trial < 12; ++trial) {
        const korvex::Cell conventional = generic_cell(type, scale, random);
        const Matrix g = metric_of(conventional);
        const korvex::Analysis reference = korvex::analyse(conventional, type.centring);
        for (const int reach : {1, 3}) {
          const korvex::Cell given = cell_of(primitive_setting(g, type.centring, reach, random));
          SCOPED_TRACE(::testing::Message() << type.symbol << " " << ::testing::PrintToString(conventional)
                                            << " given as P " << ::testing::PrintToString(given));
          const korvex::Analysis a = korvex::analyse(given, 'P');
          ASSERT_EQ(a.status, korvex::Status::analysed);
          const korvex::Pass* result = a.result();
          ASSERT_NE(result, nullptr);
          EXPECT_TRUE(is(result->lattice(), type.symbol)) << result->lattice();
          EXPECT_LT(result->fom, 1e-5);
          EXPECT_TRUE(result->metrical);
          EXPECT_EQ(a.passes.size(), 1u);
          ASSERT_FALSE(a.candidates.empty());
          EXPECT_TRUE(is(a.candidates.front().lattice(), type.symbol)) << a.candidates.front().lattice();
          // The same reduced cell and conventional volume as the
          // conventional setting gives, to the precision that six cell
          // constants of a strongly oblique setting hold the lattice with.
          for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(a.reduced[i], reference.reduced[i], 1e-7 * reference.reduced[i]) << i;
          EXPECT_NEAR(result->volume, reference.result()->volume, 1e-7 * reference.result()->volume);
        }
      }
    }
  }
}

// A conventional cell of the type with edges in the ratio `ratio`: a long
// cell (a needle) or a flat one (a plate), the free edges stretched as far
// as the type lets them.  Cubic cells have no free ratio, and an R lattice
// stretches to 3000 only: from a c/a of about 9000 on, the angles of its
// primitive cell leave a volume within the rounding of the cosines, and the
// analysis refuses it as flat (CELL VOLUME ZERO).
korvex::Cell stretched_cell(const Type& type, double ratio, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double s = 1.0 + 4.0 * unit(random);
  const bool needle = unit(random) < 0.5;
  korvex::Cell c = conventional_cell(type, 1.0, random);
  switch (type.symbol[0]) {
    case 'c':
      break;
    case 't':
    case 'h': {
      const double r = type.centring == 'R' ? std::fmin(ratio, 3e3) : ratio;
      c[0] = c[1] = s;
      c[2] = needle ? s * r : s / r;
      break;
    }
    default: {
      std::array<double, 3> e = {s, s * std::pow(ratio, unit(random)), s * ratio};
      std::shuffle(e.begin(), e.end(), random);
      for (std::size_t i = 0; i < 3; ++i) c[i] = e[i];
    }
  }
  return c;
}

// Long and flat lattices, edge ratios up to 10^4, in random settings: near
// parallel rows are many there, and none of them takes the place of an axis
// or of a row of the conventional cell.  Before, such lattices gave no
// lattice (4 100 150 95 90 90, exact mP) or a wrong one.  The setting takes
// sums of the edges once at a time: its six cell constants then still hold
// the lattice to well within the metrical limit, unless the setting is so
// flat that they hold no volume at all (CELL VOLUME ZERO): such a setting
// is passed over (a few of the primitive cells of the flattest R lattices).
TEST(AnySetting, LongAndFlatLatticesComeOutAsThemselves) {
  std::mt19937_64 random(20261218u);
  int settings = 0, flat = 0;
  for (const double ratio : {10.0, 100.0, 1e3, 1e4}) {
    for (const Type& type : kTypes) {
      for (int trial = 0; trial < 8; ++trial) {
        korvex::Cell conventional;
        for (;;) {
          conventional = stretched_cell(type, ratio, random);
          const korvex::Analysis own = korvex::analyse(conventional, type.centring);
          ASSERT_NE(own.result(), nullptr) << ::testing::PrintToString(conventional) << " " << korvex::status_message(own);
          if (is(own.result()->lattice(), type.symbol)) break;
        }
        const Matrix g = metric_of(conventional);
        for (const int steps : {0, 3}) {
          const Matrix setting = kx::testing::random_unimodular(1, steps, random);
          const korvex::Cell given =
              cell_of(carried(setting, carried(kx::testing::primitive_axes(type.centring), g)));
          ++settings;
          if (korvex::analyse(given).stop == korvex::StopPoint::input_cell) {
            ++flat;
            continue;
          }
          SCOPED_TRACE(::testing::Message() << type.symbol << " " << ::testing::PrintToString(conventional)
                                            << " given as P " << ::testing::PrintToString(given));
          const korvex::Analysis a = korvex::analyse(given, 'P');
          ASSERT_EQ(a.status, korvex::Status::analysed);
          const korvex::Pass* result = a.result();
          ASSERT_NE(result, nullptr);
          EXPECT_TRUE(is(result->lattice(), type.symbol)) << result->lattice();
          EXPECT_TRUE(result->metrical);
          // Among the candidates, after those of the pseudo symmetry that a
          // long or flat cell has plenty of.
          EXPECT_TRUE(std::any_of(a.candidates.begin(), a.candidates.end(), [&](const korvex::Candidate& c) {
            return is(c.lattice(), type.symbol) && c.max_delta <= 0.01;
          }));
          // The conventional cell is a cell of the type: its right angles
          // are right to the precision of the given cell.
          for (std::size_t i = 3; i < 6; ++i) {
            if (conventional[i] == 90.0) {
              EXPECT_NEAR(result->cell[i], 90.0, 1e-3) << i;
            }
          }
        }
      }
    }
  }
  EXPECT_LT(flat, settings / 50);
}

// The number of two-fold axes of the result: the measure of how much
// symmetry an analysis gives.
int axes_of_result(const korvex::Analysis& a) {
  const korvex::Pass* result = a.result();
  return result == nullptr ? -1 : result->axes_used;
}

// A wider tolerance never gives less: over a grid of the two-fold tolerance
// and the metrical limit, the result of a noisy cell (long and flat ones
// among them) has at least as many axes at a wider setting of either, and
// there always is a result.  Before, a pass within the metrical limit that
// found no lattice ended the chain: the needle 29.995 15000.748 14999.401
// 90.0025 90.0035 89.9802 gave tP at --metr 0.03 and no lattice at 0.04.
TEST(AnySetting, AWiderToleranceNeverGivesLess) {
  std::mt19937_64 random(20261219u);
  const double crits[] = {0.5, 1.0, 2.0, 2.5, 4.0, 10.0};
  const double metrs[] = {0.0, 0.003, 0.01, 0.04, 0.2, 0.5, 1.0, 2.0, 4.0, 10.0};
  std::vector<korvex::Cell> cells = {{29.995, 15000.748, 14999.401, 90.0025, 90.0035, 89.9802}};
  for (const Type& type : kTypes)
    for (const double ratio : {1.0, 1e3})
      for (const double noise : {1e-4, 3e-3}) {
        // A measured cell in another setting (one that is not too flat for
        // its six constants to hold a volume).
        korvex::Cell given;
        do {
          const korvex::Cell c = kx::testing::with_noise(stretched_cell(type, ratio, random), noise, 50 * noise, random);
          const Matrix g = carried(kx::testing::primitive_axes(type.centring), metric_of(c));
          given = cell_of(carried(kx::testing::random_unimodular(1, 3, random), g));
        } while (korvex::analyse(given).status != korvex::Status::analysed);
        cells.push_back(given);
      }
  for (const korvex::Cell& cell : cells) {
    SCOPED_TRACE(::testing::PrintToString(cell));
    std::vector<std::vector<int>> axes;  // [crit][metr], -2 where the metrical limit exceeds crit
    for (const double crit : crits) {
      std::vector<int>& row = axes.emplace_back();
      for (const double metr : metrs) {
        if (metr > crit) {
          row.push_back(-2);
          continue;
        }
        const korvex::Analysis a = korvex::analyse(cell, 'P', {crit, metr, korvex::Precision::double_precision, false});
        row.push_back(axes_of_result(a));
        EXPECT_GE(row.back(), 0) << "no lattice at crit " << crit << " metr " << metr;
      }
    }
    for (std::size_t i = 0; i < std::size(crits); ++i)
      for (std::size_t j = 0; j < std::size(metrs); ++j) {
        if (axes[i][j] == -2) continue;
        if (j + 1 < std::size(metrs) && axes[i][j + 1] != -2) {
          EXPECT_GE(axes[i][j + 1], axes[i][j]) << "metr " << metrs[j] << " to " << metrs[j + 1] << " at crit "
                                                << crits[i];
        }
        if (i + 1 < std::size(crits)) {
          EXPECT_GE(axes[i + 1][j], axes[i][j]) << "crit " << crits[i] << " to " << crits[i + 1] << " at metr "
                                                << metrs[j];
        }
      }
  }
}

// The cells that gave no lattice when one row took several axes, or the
// relaxation ended at a pass that found none; in double precision they give
// their lattice.
TEST(AnySetting, CrowdedAxesGiveTheLattice) {
  struct Case {
    korvex::Cell cell;
    char centring;
    double metr;
    const char* lattice;
  };
  const Case cases[] = {
      {{4, 100, 150, 95, 90, 90}, 'P', 0.01, "mP"},
      {{27.906, 2.0804, 36.1402, 90, 113.152, 90}, 'I', 0.01, "mC"},
      {{29.995, 15000.748, 14999.401, 90.0025, 90.0035, 89.9802}, 'P', 0.03, "tP"},
      {{29.995, 15000.748, 14999.401, 90.0025, 90.0035, 89.9802}, 'P', 0.04, "tP"},
      {{29.995, 15000.748, 14999.401, 90.0025, 90.0035, 89.9802}, 'P', 0.05, "tP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cell));
    const korvex::Analysis a = korvex::analyse(c.cell, c.centring, {2.5, c.metr});
    ASSERT_NE(a.result(), nullptr);
    EXPECT_TRUE(is(a.result()->lattice(), c.lattice)) << a.result()->lattice();
  }
}

// A figure of merit of rounding counts as zero in double precision: at a
// metrical limit of 0, exact lattices in random settings are metrical in
// one pass.  Single precision keeps the listing's rule, where the exact
// cubic cell of 5.4307 Angstrom has a figure of merit above 0 and relaxes
// to aP.
TEST(AnySetting, ExactLatticesAreMetricalAtALimitOfZero) {
  std::mt19937_64 random(20261220u);
  for (const Type& type : kTypes) {
    for (int trial = 0; trial < 6; ++trial) {
      const korvex::Cell conventional = generic_cell(type, 1.0, random);
      const korvex::Cell given =
          cell_of(primitive_setting(metric_of(conventional), type.centring, 1 + trial % 3, random));
      SCOPED_TRACE(::testing::Message() << type.symbol << " given as P " << ::testing::PrintToString(given));
      const korvex::Analysis a = korvex::analyse(given, 'P', {2.5, 0.0});
      ASSERT_NE(a.result(), nullptr);
      EXPECT_TRUE(is(a.result()->lattice(), type.symbol)) << a.result()->lattice();
      EXPECT_TRUE(a.result()->metrical);
      EXPECT_EQ(a.passes.size(), 1u);
    }
  }
  const korvex::Cell silicon = {5.4307, 5.4307, 5.4307, 90, 90, 90};
  EXPECT_EQ(korvex::analyse(silicon, 'P', {2.5, 0.0}).result()->lattice(), "cP");
  const korvex::Analysis single = korvex::analyse(silicon, 'P', {2.5, 0.0, korvex::Precision::single_precision});
  EXPECT_EQ(single.result()->lattice(), "aP");
  EXPECT_GT(single.passes.size(), 1u);
}

}  // namespace
