// The limits of a cell in each precision, as the library applies them.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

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

// The analysis in double precision does not depend on the size of a cell:
// it works on the cell at about unit volume, scaled by a power of two, and
// scales the lengths back.  A cell 2^k times as large gives, bit for bit,
// the same angles, deltas and figures of merit and the same lattices, with
// every length 2^k and every volume 2^3k times as large, from volumes of
// 1e-300 to 1e300.
TEST(Limits, ACellGetsTheSameAnswerAtAnySize) {
  korvex::Settings settings;
  settings.supercells = 2;
  settings.subcells = 2;
  const struct {
    korvex::Cell cell;
    char centring;
  } cells[] = {{{5.4307, 5.4307, 5.4307, 90, 90, 90}, 'F'},
               {{10.01, 6.02, 8.03, 90.1, 110.2, 89.95}, 'C'},
               {{4.9896, 4.9896, 17.061, 90, 90, 120}, 'R'},
               {{5.1, 6.3, 7.7, 101.2, 96.4, 93.3}, 'P'}};
  const auto same_edges = [](const korvex::Cell& big, const korvex::Cell& unit, int k) {
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(big[i], i < 3 ? std::ldexp(unit[i], k) : unit[i]) << i;
  };
  for (const auto& c : cells) {
    const korvex::Analysis unit = korvex::analyse(c.cell, c.centring, settings);
    ASSERT_EQ(unit.status, korvex::Status::analysed);
    for (const int k : {-330, -180, -40, -1, 1, 7, 60, 200, 330}) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.cell) << " times 2^" << k);
      const korvex::Analysis a = korvex::analyse(
          {std::ldexp(c.cell[0], k), std::ldexp(c.cell[1], k), std::ldexp(c.cell[2], k), c.cell[3], c.cell[4],
           c.cell[5]},
          c.centring, settings);
      ASSERT_EQ(a.status, korvex::Status::analysed);
      EXPECT_EQ(a.input_volume, std::ldexp(unit.input_volume, 3 * k));
      same_edges(a.reduced, unit.reduced, k);
      EXPECT_EQ(a.reduced_from_input, unit.reduced_from_input);
      ASSERT_EQ(a.axes.size(), unit.axes.size());
      for (std::size_t i = 0; i < a.axes.size(); ++i) {
        EXPECT_EQ(a.axes[i].delta, unit.axes[i].delta);
        EXPECT_EQ(a.axes[i].length, std::ldexp(unit.axes[i].length, k));
      }
      ASSERT_EQ(a.passes.size(), unit.passes.size());
      ASSERT_NE(a.result(), nullptr);
      EXPECT_EQ(a.result()->lattice(), unit.result()->lattice());
      EXPECT_EQ(a.result()->fom, unit.result()->fom);
      same_edges(a.result()->cell, unit.result()->cell, k);
      ASSERT_EQ(a.candidates.size(), unit.candidates.size());
      for (std::size_t i = 0; i < a.candidates.size(); ++i) {
        EXPECT_EQ(a.candidates[i].lattice(), unit.candidates[i].lattice());
        same_edges(a.candidates[i].cell, unit.candidates[i].cell, k);
        same_edges(a.candidates[i].ideal_cell, unit.candidates[i].ideal_cell, k);
      }
      ASSERT_EQ(a.derived.size(), unit.derived.size());
      for (std::size_t i = 0; i < a.derived.size(); ++i) {
        EXPECT_EQ(a.derived[i].result.lattice(), unit.derived[i].result.lattice());
        same_edges(a.derived[i].cell, unit.derived[i].cell, k);
      }
    }
  }
}

// The cells of the report, in powers of ten: a cubic cell of 1e60 Angstrom
// (once an exception out of the run, exit status 3) and of 1e-55 and 1e-100
// (once 2 candidates) get the answer of the cell of 1 Angstrom.  Edges whose
// volume is no finite double above 0 (1e154, 1e-120; once "analysed" with no
// lattice) are outside the limits, and the message says why.
TEST(Limits, TheVolumeIsAFiniteDoubleAboveZero) {
  const korvex::Analysis unit = korvex::analyse({1, 1, 1, 90, 90, 90});
  ASSERT_EQ(unit.candidates.size(), 22u);
  for (const double edge : {1e60, 1e-55, 1e-100, 1e102, 1e-102}) {
    SCOPED_TRACE(edge);
    const korvex::Analysis a = korvex::analyse({edge, edge, edge, 90, 90, 90});
    ASSERT_EQ(a.status, korvex::Status::analysed);
    EXPECT_EQ(a.result()->lattice(), "cP");
    EXPECT_EQ(a.candidates.size(), unit.candidates.size());
    EXPECT_NEAR(a.result()->cell[0] / edge, 1.0, 1e-12);
    EXPECT_NEAR(a.input_volume / (edge * edge * edge), 1.0, 1e-12);
  }
  for (const korvex::Cell& cell : std::initializer_list<korvex::Cell>{{1e154, 1e154, 1e154, 90, 90, 90},
                                                                      {1e-120, 1e-120, 1e-120, 90, 90, 90},
                                                                      {1e200, 1e200, 1e-90, 90, 90, 90},
                                                                      {1e-200, 1e-200, 1e50, 90, 90, 90}}) {
    SCOPED_TRACE(::testing::PrintToString(cell));
    EXPECT_EQ(korvex::first_value_outside_limits(cell), -1);
    const korvex::Analysis a = korvex::analyse(cell);
    EXPECT_EQ(a.status, korvex::Status::outside_limits);
    EXPECT_EQ(a.input, cell);
    EXPECT_NE(korvex::status_message(a).find("its volume is not a finite double above 0"), std::string::npos)
        << korvex::status_message(a);
  }
}

}  // namespace
