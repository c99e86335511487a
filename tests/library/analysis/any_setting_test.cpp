// The analysis in double precision does not depend on the setting a cell is
// given in: exact lattices of the fourteen Bravais types, built in random
// unreduced primitive settings with edges from a fraction of an Angstrom to
// thousands of Angstrom, come out as their own lattice with a figure of
// merit of rounding only, and with that lattice first among the candidates.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "korvex/analysis.h"
#include "tests/support/lattices.h"

namespace {

using kx::testing::cell_of;
using kx::testing::carried;
using kx::testing::Matrix;
using kx::testing::metric_of;

struct Type {
  const char* symbol;
  char centring;
};
constexpr Type kTypes[] = {{"aP", 'P'}, {"mP", 'P'}, {"mC", 'C'}, {"oP", 'P'}, {"oC", 'C'},
                           {"oI", 'I'}, {"oF", 'F'}, {"tP", 'P'}, {"tI", 'I'}, {"hP", 'P'},
                           {"hR", 'R'}, {"cP", 'P'}, {"cI", 'I'}, {"cF", 'F'}};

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

}  // namespace
