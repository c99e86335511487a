// The reduced lattice and its two-fold axes: the primitive and reduced
// cells, the candidate rows by length, the axes found and the angles between
// them, as the analysis result holds them.
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/trace.h"
#include "tests/support/reduced_lattice.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using korvex::Row;
using korvex::Analysis;
using ReducedLattice = ReducedLatticeOf<float>;
using AxisSearch = AxisSearchOf<float>;
using Mat3 = Matrix3<float>;

// The analysis as the listing programs run it: their tolerances and
// arithmetic, no candidate lattices.
constexpr korvex::Settings kListing{2.5f, 0.01f, korvex::Precision::single_precision, false};
// The tolerance of the listing in its own numerics.
constexpr float kCrit = 2.5f;

// An analysis with its trace.
struct Listed {
  Analysis analysis;
  korvex::Trace trace;
};
Listed analysed(const korvex::Cell& cell, char letter) {
  Listed l;
  korvex::analyse(cell, letter, kListing, l.analysis, &l.trace);
  return l;
}

void expect_cell_near(const korvex::Cell& got, double volume, const std::array<float, 7>& want) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 5e-4) << "edge " << i;
  for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 5e-3) << "angle " << i;
  EXPECT_NEAR(volume, want[6], 5e-3);
}

TEST(SearchCells, CentredCellsBecomePrimitiveAndReduced) {
  struct Case {
    korvex::Cell cell;
    char letter;
    std::array<float, 7> primitive, reduced;
  };
  const Case cases[] = {
      {{10, 10, 10, 90, 90, 90}, 'I', {10, 10, 8.660f, 54.74f, 54.74f, 90, 500},
       {8.660f, 8.660f, 8.660f, 109.47f, 109.47f, 109.47f, 500}},
      {{10, 10, 10, 90, 90, 90}, 'F', {7.071f, 7.071f, 7.071f, 60, 60, 60, 250},
       {7.071f, 7.071f, 7.071f, 60, 60, 60, 250}},
      {{5, 5, 12, 90, 90, 120}, 'R', {4.933f, 4.933f, 4.933f, 60.90f, 60.90f, 60.90f, 86.60f},
       {4.933f, 4.933f, 4.933f, 60.90f, 60.90f, 60.90f, 86.60f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    const Analysis a = korvex::analyse(c.cell, c.letter, kListing);
    expect_cell_near(a.primitive, a.primitive_volume, c.primitive);
    expect_cell_near(a.reduced, a.reduced_volume, c.reduced);
    // The reduction keeps the lattice: the primitive volume is the input's
    // over the lattice points of the centring (up to the listing's
    // rhombohedral centring in six decimals).
    const double points = c.letter == 'F' ? 4.0 : c.letter == 'R' ? 3.0 : 2.0;
    EXPECT_NEAR(a.primitive_volume, a.input_volume / points, 1e-4 * a.input_volume);
    EXPECT_NEAR(a.reduced_volume, a.primitive_volume, 1e-4 * a.input_volume);
  }
}

TEST(SearchCells, PrimitiveSettingsOfTheCentrings) {
  const float t = 0.333333f, s = 0.666667f;
  const Mat3 want[] = {
      identity3<float>(),
      {{{1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}}},
      {{{s, t, t}, {-t, t, t}, {-t, -s, t}}},
      {{{0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}}},
      {{{1, 0, 0}, {0, 1, 0}, {0, 0.5f, 0.5f}}},
      {{{0.5f, 0, 0.5f}, {0, 1, 0}, {0, 0, 1}}},
      {{{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}}},
  };
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(primitive_from_centred<float>(n), want[n - 1]) << "centring " << n;
  // The library's numerics: the rhombohedral centring in exact thirds.
  const Matrix3<double> r = primitive_from_centred<double>(3);
  EXPECT_EQ(r[0][0], 2.0 / 3.0);
  EXPECT_EQ(r[0][1], 1.0 / 3.0);
  EXPECT_EQ(r[2][1], -2.0 / 3.0);
}

struct ExpectedAxis {
  Row direct;
  Row reciprocal;
  int dot;
};

TEST(SearchAxes, ExactLatticesInTheOrderFound) {
  struct Case {
    const char* what;
    korvex::Cell cell;
    std::vector<ExpectedAxis> axes;  // in the order of the reciprocal rows
  };
  const Case cases[] = {
      {"cubic",
       {10, 10, 10, 90, 90, 90},
       {{{0, 0, 1}, {0, 0, 1}, 1},
        {{0, 1, -1}, {0, 1, -1}, 2},
        {{0, 1, 0}, {0, 1, 0}, 1},
        {{0, 1, 1}, {0, 1, 1}, 2},
        {{1, -1, 0}, {1, -1, 0}, 2},
        {{1, 0, -1}, {1, 0, -1}, 2},
        {{1, 0, 0}, {1, 0, 0}, 1},
        {{1, 0, 1}, {1, 0, 1}, 2},
        {{1, 1, 0}, {1, 1, 0}, 2}}},
      {"hexagonal",
       {5, 5, 7, 90, 90, 120},
       {{{0, 0, 1}, {0, 0, 1}, 1},
        {{1, 2, 0}, {0, 1, 0}, 2},
        {{0, 1, 0}, {1, -2, 0}, 2},
        {{1, -1, 0}, {1, -1, 0}, 2},
        {{2, 1, 0}, {1, 0, 0}, 2},
        {{1, 1, 0}, {1, 1, 0}, 2},
        {{1, 0, 0}, {2, -1, 0}, 2}}},
      {"orthorhombic", {5, 6, 7, 90, 90, 90}, {{{0, 0, 1}, {0, 0, 1}, 1}, {{0, 1, 0}, {0, 1, 0}, 1}, {{1, 0, 0}, {1, 0, 0}, 1}}},
      {"monoclinic", {5, 6, 7, 90, 100, 90}, {{{0, 1, 0}, {0, 1, 0}, 1}}},
      {"triclinic", {5, 6, 7, 80, 100, 110}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Listed l = analysed(c.cell, 'P');
    const Analysis& a = l.analysis;
    ASSERT_EQ(a.axes.size(), c.axes.size());
    for (std::size_t i = 0; i < c.axes.size(); ++i) {
      EXPECT_EQ(a.axes[i].direct, c.axes[i].direct) << "axis " << i + 1;
      EXPECT_EQ(a.axes[i].reciprocal, c.axes[i].reciprocal) << "axis " << i + 1;
      EXPECT_EQ(a.axes[i].dot, c.axes[i].dot) << "axis " << i + 1;
      EXPECT_LT(a.axes[i].delta, 0.0005) << "axis " << i + 1;
    }
    EXPECT_LT(l.trace.max_delta_found, 0.0005);
    // Every axis is in the first pass, which is the lattice's own.
    ASSERT_FALSE(a.passes.empty());
    EXPECT_EQ(a.passes[0].axes_found, static_cast<int>(c.axes.size()));
  }
}

TEST(SearchAxes, TriclinicCellIsReducedFirst) {
  const Analysis a = korvex::analyse({5, 6, 7, 80, 100, 110}, 'P', kListing);
  const korvex::Cell want = {5, 6, 7, 80, 80, 70};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(a.reduced[i], want[i], 5e-3) << i;
  EXPECT_NEAR(a.reduced_volume, a.input_volume, 1e-5 * a.input_volume);
  EXPECT_TRUE(a.axes.empty());
}

TEST(SearchAxes, PseudoCubicCellKeepsNineAxesWithTheirDeltas) {
  const Listed l = analysed({5, 5, 5, 90, 90, 90.5f}, 'P');
  const Analysis& a = l.analysis;
  ASSERT_EQ(a.axes.size(), 9u);
  std::vector<Row> exact, small, half;
  for (const korvex::Axis& axis : a.axes) {
    if (axis.delta < 0.0005) {
      exact.push_back(axis.direct);
    } else if (std::fabs(axis.delta - 0.353) < 0.001) {
      small.push_back(axis.direct);
    } else if (std::fabs(axis.delta - 0.5) < 0.001) {
      half.push_back(axis.direct);
    } else {
      ADD_FAILURE() << "delta " << axis.delta;
    }
  }
  EXPECT_EQ(exact, (std::vector<Row>{{0, 0, 1}, {1, -1, 0}, {1, 1, 0}}));
  EXPECT_EQ(small.size(), 4u);
  EXPECT_EQ(half, (std::vector<Row>{{0, 1, 0}, {1, 0, 0}}));
  EXPECT_NEAR(l.trace.max_delta_found, 0.5, 0.001);
}

TEST(SearchAxes, TheLatticeBuiltStepByStepIsTheAnalysisOne) {
  // The tests below drive the search on a lattice of their own; it is the
  // one the analysis searches.
  const struct {
    korvex::Cell cell;
    char letter;
    int centring_number;
  } cases[] = {{{5, 5, 5, 90, 90, 90.5f}, 'P', 1}, {{10, 10, 10, 90, 90, 90}, 'I', 2}, {{5, 5, 12, 90, 90, 120}, 'R', 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    Analysis a;
    korvex::Trace trace;
    korvex::analyse(c.cell, c.letter, kListing, a, &trace);
    const ReducedLattice lattice = testing::reduced_lattice(c.cell, c.centring_number);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(lattice.reduced[i], a.reduced[i]);
    AxisSearch search;
    search_twofold_axes(lattice, kCrit, search);
    ASSERT_EQ(static_cast<std::size_t>(search.count), a.axes.size());
    ASSERT_GT(search.count, 0);
    for (std::size_t i = 0; i < a.axes.size(); ++i) {
      EXPECT_EQ(search.axes[i].direct, a.axes[i].direct);
      EXPECT_EQ(search.axes[i].reciprocal, a.axes[i].reciprocal);
      EXPECT_EQ(search.axes[i].delta, a.axes[i].delta);
      EXPECT_EQ(search.axes[i].length, a.axes[i].length);
    }
    EXPECT_EQ(search.max_delta, trace.max_delta_found);
  }
}

TEST(SearchAxes, OverflowKeepsSmallestDeltasAndTheLargestDeltaSeen) {
  // A wide tolerance (wider than the analysis takes) accepts far more than
  // fifteen pairs.
  const ReducedLattice lattice = testing::reduced_lattice({5, 6.3f, 7.7f, 84, 97, 103});
  AxisSearch search;
  search_twofold_axes(lattice, 30.0f, search);
  ASSERT_EQ(search.count, kMaxAxes);
  for (int e = 0; e + 1 < kMaxAxes; ++e) EXPECT_LE(search.axes[e].delta, search.axes[e + 1].delta);
  EXPECT_GT(search.max_delta, search.axes[kMaxAxes - 1].delta);
  EXPECT_LE(search.max_delta, 30.0f);
}

TEST(SearchAxes, AFullListIsCutToItsEightSmallestDeltas) {
  // [0 0 1] / (0 0 1), delta 10.1, is the ninth smallest when the fifteen
  // places first fill up, and is dropped with the cut to eight; a pair found
  // later takes the ninth place.
  const ReducedLattice lattice = testing::reduced_lattice({7.1f, 6.6f, 6.9f, 89.7f, 94, 99.3f});
  AxisSearch search;
  search_twofold_axes(lattice, 30.0f, search);
  ASSERT_EQ(search.count, kMaxAxes);
  const std::vector<Row> kept_direct = {{0, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}, {0, 1, 1},
                                        {0, 1, -1}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}};
  for (int e = 0; e < kMaxAxes; ++e) EXPECT_EQ(search.axes[e].direct, kept_direct[static_cast<std::size_t>(e)]) << e;
  EXPECT_EQ(search.axes[8].reciprocal, (Row{2, 1, 1}));
  EXPECT_NEAR(search.axes[7].delta, 9.824f, 0.001f);
  EXPECT_NEAR(search.axes[8].delta, 28.682f, 0.001f);
  for (int e = 0; e < kMaxAxes; ++e) EXPECT_NE(search.axes[e].direct, (Row{0, 0, 1})) << e;
  // The pair is accepted all the same: a tolerance just above its delta
  // keeps it.
  search_twofold_axes(lattice, 10.2f, search);
  const auto found = search.found();
  const auto it =
      std::find_if(found.begin(), found.end(), [](const TwofoldAxisOf<float>& a) { return a.direct == Row{0, 0, 1}; });
  ASSERT_NE(it, found.end());
  EXPECT_EQ(it->reciprocal, (Row{0, 0, 1}));
  EXPECT_NEAR(it->delta, 10.119f, 0.001f);
}

TEST(SearchAxes, AFullListKeepsEqualDeltasInLengthOrder) {
  // [0 1 0], [1 0 0] and [0 0 1] of a tetragonal cell have the same delta;
  // the cut puts them by length.
  const ReducedLattice lattice = testing::reduced_lattice({5, 5, 7, 90, 90, 90});
  AxisSearch search;
  search_twofold_axes(lattice, 30.0f, search);
  ASSERT_EQ(search.count, kMaxAxes);
  for (int e = 0; e + 1 < kMaxAxes; ++e) {
    EXPECT_LE(search.axes[e].delta, search.axes[e + 1].delta) << e;
    if (search.axes[e].delta == search.axes[e + 1].delta) {
      EXPECT_LE(search.axes[e].length, search.axes[e + 1].length) << e;
    }
  }
  EXPECT_EQ(search.axes[1].direct, (Row{0, 1, 0}));
  EXPECT_EQ(search.axes[2].direct, (Row{1, 0, 0}));
  EXPECT_EQ(search.axes[3].direct, (Row{0, 0, 1}));
}

TEST(SearchAxes, DeltaEqualToTheToleranceIsAccepted) {
  const korvex::Cell cell = {5, 5, 5, 90, 90, 90.5f};
  Analysis a;
  korvex::Trace trace;
  korvex::analyse(cell, 'P', kListing, a, &trace);
  const auto largest = static_cast<float>(trace.max_delta_found);
  ASSERT_GT(largest, 0.4f);
  korvex::Settings at = kListing;
  at.crit = largest;
  EXPECT_EQ(korvex::analyse(cell, 'P', at).axes.size(), 9u);
  at.crit = std::nextafter(largest, 0.0f);
  EXPECT_EQ(korvex::analyse(cell, 'P', at).axes.size(), 7u);
}

TEST(SearchAngles, AnglesBetweenTheAxesOfAPassAndTheirReport) {
  const korvex::Cell cell = {5, 6, 7, 90, 90, 90};
  const ReducedLattice lattice = testing::reduced_lattice(cell);
  AxisSearch search;
  search_twofold_axes(lattice, kCrit, search);
  ASSERT_EQ(search.count, 3);
  const std::span<TwofoldAxisOf<float>> axes(search.axes.data(), 3);
  sort_axes_by_length(axes);
  const AngleRangeOf<float> range = axis_angles(axes, kCrit);
  EXPECT_EQ(range.min, 90.0f);
  EXPECT_EQ(range.max, 90.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(search.axes[i].perpendicular, 2);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(search.axes[i].angles[j], i == j ? 0.0f : 90.0f);
  }

  // The pass holds its axes so, by length, with their angles in the trace.
  const Listed l = analysed(cell, 'P');
  ASSERT_EQ(l.analysis.passes.size(), 1u);
  const korvex::Pass& pass = l.analysis.passes[0];
  ASSERT_EQ(pass.axes.size(), 3u);
  const Row rows[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pass.axes[i].direct, search.axes[i].direct);
    EXPECT_EQ(pass.axes[i].direct, rows[i]);
    EXPECT_EQ(pass.axes[i].reciprocal, rows[i]);
    EXPECT_EQ(pass.axes[i].length, 5.0 + static_cast<double>(i));
    EXPECT_EQ(pass.axes[i].dot, 1);
    EXPECT_LT(pass.axes[i].delta, 0.0005);
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_EQ(l.trace.passes[0][i].angles[j], static_cast<double>(search.axes[i].angles[j]));
    EXPECT_EQ(l.trace.passes[0][i].perpendicular, 2);
  }
}

TEST(SearchRows, SortedAxialLengthsGoToTheListing) {
  const Listed l = analysed({5, 6, 7, 90, 90, 90}, 'P');
  const auto& rows = l.trace.rows_by_length;
  // Place 1 is the shortest row, [1 0 0], number 19 of the table.
  EXPECT_EQ(rows[0].table_row, 19);
  EXPECT_EQ(rows[0].row, (Row{1, 0, 0}));
  EXPECT_EQ(rows[0].length, 5.0);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].row, kCandidateRowTable[static_cast<std::size_t>(rows[k].table_row - 1)]);
    if (k > 0) {
      EXPECT_LE(rows[k - 1].length, rows[k].length);
      // Equal lengths keep the order of the table.
      if (rows[k - 1].length == rows[k].length) {
        EXPECT_LT(rows[k - 1].table_row, rows[k].table_row);
      }
    }
  }

  // Every row of the table once.
  std::vector<int> numbers;
  for (const auto& r : rows) numbers.push_back(r.table_row);
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], static_cast<int>(k) + 1);
}

}  // namespace
}  // namespace kx
