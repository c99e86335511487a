// The reduced lattice and its two-fold axes: the primitive and reduced
// cells, the candidate rows by length, the axes found and the angles between
// them, as the analysis result holds them and the listing shows them.
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"
#include "tests/support/reduced_lattice.h"
#include "tests/support/test_run.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using korvex::Row;
using korvex::Analysis;
using testing::kListing;
using testing::Listed;
using testing::lines;

// The tolerance of the listing in its own numerics.
constexpr float kCrit = 2.5f;

std::string line_starting(const std::string& text, std::string_view start) {
  for (const auto& l : lines(text))
    if (l.starts_with(start)) return l;
  return "";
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
    const char* primitive_line;
    const char* reduced_line;
  };
  const Case cases[] = {
      {{10, 10, 10, 90, 90, 90}, 'I', {10, 10, 8.660f, 54.74f, 54.74f, 90, 500},
       {8.660f, 8.660f, 8.660f, 109.47f, 109.47f, 109.47f, 500},
       "   PRIM. CELL    P   10.000  10.000   8.660   54.74   54.74   90.00   500.00",
       "   REDUC CELL    P    8.660   8.660   8.660  109.47  109.47  109.47   500.00"},
      {{10, 10, 10, 90, 90, 90}, 'F', {7.071f, 7.071f, 7.071f, 60, 60, 60, 250},
       {7.071f, 7.071f, 7.071f, 60, 60, 60, 250},
       "   PRIM. CELL    P    7.071   7.071   7.071   60.00   60.00   60.00   250.00",
       "   REDUC CELL    P    7.071   7.071   7.071   60.00   60.00   60.00   250.00"},
      {{5, 5, 12, 90, 90, 120}, 'R', {4.933f, 4.933f, 4.933f, 60.90f, 60.90f, 60.90f, 86.60f},
       {4.933f, 4.933f, 4.933f, 60.90f, 60.90f, 60.90f, 86.60f},
       "   PRIM. CELL    P    4.933   4.933   4.933   60.90   60.90   60.90    86.60",
       "   REDUC CELL    P    4.933   4.933   4.933   60.90   60.90   60.90    86.60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    Listed l;
    testing::analyse_and_list(l, c.cell, c.letter);
    const Analysis& a = l.analysis;
    expect_cell_near(a.primitive, a.primitive_volume, c.primitive);
    expect_cell_near(a.reduced, a.reduced_volume, c.reduced);
    for (const std::string* text : {&l.msg.text(), &l.lst.text()}) {
      EXPECT_EQ(line_starting(*text, "   PRIM. CELL"), c.primitive_line);
      EXPECT_EQ(line_starting(*text, "   REDUC CELL"), c.reduced_line);
    }
  }
}

TEST(SearchCells, PrimitiveSettingsOfTheCentrings) {
  const float t = 0.333333f, s = 0.666667f;
  const Mat3 want[] = {
      Mat3::identity(),
      Mat3::rows({1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}),
      Mat3::rows({s, t, t}, {-t, t, t}, {-t, -s, t}),
      Mat3::rows({0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}),
      Mat3::rows({1, 0, 0}, {0, 1, 0}, {0, 0.5f, 0.5f}),
      Mat3::rows({0.5f, 0, 0.5f}, {0, 1, 0}, {0, 0, 1}),
      Mat3::rows({1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}),
  };
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(primitive_from_centred<float>(n), want[n - 1]) << "centring " << n;
  // The library's numerics: the rhombohedral centring in exact thirds.
  const Matrix3<double> r = primitive_from_centred<double>(3);
  EXPECT_EQ(r(1, 1), 2.0 / 3.0);
  EXPECT_EQ(r(1, 2), 1.0 / 3.0);
  EXPECT_EQ(r(3, 2), -2.0 / 3.0);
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
    Listed l;
    testing::analyse_and_list(l, c.cell, 'P');
    const Analysis& a = l.analysis;
    ASSERT_EQ(a.axes.size(), c.axes.size());
    for (std::size_t i = 0; i < c.axes.size(); ++i) {
      EXPECT_EQ(a.axes[i].direct, c.axes[i].direct) << "axis " << i + 1;
      EXPECT_EQ(a.axes[i].reciprocal, c.axes[i].reciprocal) << "axis " << i + 1;
      EXPECT_EQ(a.axes[i].dot, c.axes[i].dot) << "axis " << i + 1;
      EXPECT_LT(a.axes[i].delta, 0.0005) << "axis " << i + 1;
    }
    EXPECT_LT(l.trace.max_delta_found, 0.0005);
    const std::string found = "FOUND --- " + std::to_string(c.axes.size()) + " --- POSSIBLE 2-FOLD AXES";
    EXPECT_NE(l.msg.text().find(found), std::string::npos);
    EXPECT_NE(l.msg.text().find(" MAX. DELTA:    0.000"), std::string::npos);
    EXPECT_EQ(l.lst.text().find("FOUND ---"), std::string::npos);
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
  Listed l;
  testing::analyse_and_list(l, {5, 5, 5, 90, 90, 90.5f}, 'P');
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
  EXPECT_NE(l.msg.text().find("FOUND --- 9 --- POSSIBLE 2-FOLD AXES"), std::string::npos);
  EXPECT_NE(l.msg.text().find(" MAX. DELTA:    0.500"), std::string::npos);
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
  const auto it = std::find_if(found.begin(), found.end(), [](const TwofoldAxis& a) { return a.direct == Row{0, 0, 1}; });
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
  sort_axes_by_length(search.found());
  const AngleRange range = axis_angles(search.found(), kCrit);
  EXPECT_EQ(range.min, 90.0f);
  EXPECT_EQ(range.max, 90.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(search.axes[i].perpendicular, 2);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(search.axes[i].angles[j], i == j ? 0.0f : 90.0f);
  }

  // The pass lists its axes so, on both units.
  Listed l;
  testing::analyse_and_list(l, cell, 'P');
  ASSERT_EQ(l.analysis.passes.size(), 1u);
  const korvex::Pass& pass = l.analysis.passes[0];
  ASSERT_EQ(pass.axes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pass.axes[i].direct, search.axes[i].direct);
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_EQ(l.trace.passes[0][i].angles[j], static_cast<double>(search.axes[i].angles[j]));
    EXPECT_EQ(l.trace.passes[0][i].perpendicular, 2);
  }
  const std::string report = std::string("\n\n\n") +
                             "                               POSSIBLE 2-FOLD AXES\n"
                             "                               --------------------\n"
                             "                             ROWS                PRODUCTS\n"
                             " NR     D       N     DIRECT      RECIPROCAL    DOT  DELTA         ANGLE BETWEEN TWO DIRECT AXES \n"
                             " " + std::string(125, '-') + "\n"
                             "  1    5.000    2    1   0   0     1   0   0     1    0.000       0.0   90.0   90.0\n"
                             "  2    6.000    2    0   1   0     0   1   0     1    0.000      90.0    0.0   90.0\n"
                             "  3    7.000    2    0   0   1     0   0   1     1    0.000      90.0   90.0    0.0\n"
                             "\n\n === TRANSFORMATION MATRIX";
  EXPECT_NE(l.msg.text().find(report), std::string::npos) << l.msg.text();
  EXPECT_NE(l.lst.text().find(report), std::string::npos) << l.lst.text();
}

TEST(SearchRows, SortedAxialLengthsGoToTheListing) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 90, 90, 90}, 'P');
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

  const std::string& msg = l.msg.text();
  const std::string& lst = l.lst.text();
  EXPECT_NE(msg.find("   SORTED AXIAL LENGTH OF THE REDUCED CELL"), std::string::npos);
  EXPECT_EQ(lst.find("SORTED AXIAL LENGTH"), std::string::npos);
  EXPECT_NE(lst.find("\n   1    1  0  0    5.000"), std::string::npos);
  EXPECT_EQ(msg.find("   1    1  0  0    5.000"), std::string::npos);
  // Place 37 stands alone in its line.
  const std::string last = line_starting(lst, std::string(56, ' ') + "37");
  EXPECT_EQ(last.size(), 78u) << last;
}

}  // namespace
}  // namespace kx
