/*
 * Tests korvx01_axes, the search for two-fold axes of a cell after it is made primitive and
 * reduced. It runs through TestRun, whose run, state and msg and lst units the tests inspect. Each
 * axis e is a row of st.axis: columns 1 to 3 hold the direct row, 4 to 6 the reciprocal row, 7 the
 * delta and 9 the dot product. st.ntel counts the axes kept and st.maxd holds the largest delta.
 * The tests also check the printed cells, the count and maximum-delta lines, the korvx06 axis
 * report and the sorted axial lengths.
 */
#include "search/search.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_run.h"

namespace kx {
namespace {

using testing::TestRun;
using Row = std::array<int, 3>;

struct Axis {
  Row direct;
  Row reciprocal;
  int dot;
};

class SearchTest : public ::testing::Test {
 protected:
  TestRun t;
  AnalysisState& st = t.run.state;

  bool search(const Cell& cell, char letter = 'P') {
    // set_cell stores the cell with its centring letter. The number it returns goes, together with
    // 1, to korvx01_axes.
    const int nr = t.set_cell(cell, letter);
    return korvx01_axes(t.run, 1, nr);
  }
  // Rounds columns 1 to 3 of axis e to integers with nint; reciprocal does the same for columns 4
  // to 6.
  Row direct(int e) { return {nint(st.axis(e, 1)), nint(st.axis(e, 2)), nint(st.axis(e, 3))}; }
  Row reciprocal(int e) { return {nint(st.axis(e, 4)), nint(st.axis(e, 5)), nint(st.axis(e, 6))}; }
  // rfind at position 0 is a prefix test. The result is the first matching line, or "" if none
  // matches.
  std::string line_starting(const std::string& text, std::string_view start) {
    for (const auto& l : TestRun::lines(text))
      if (l.rfind(start, 0) == 0) return l;
    return "";
  }
  void expect_axes(const std::vector<Axis>& want) {
    // The order matters: axis e must match want[e-1]. A delta below 0.0005 counts as an exact fit.
    ASSERT_EQ(st.ntel, static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
      const int e = static_cast<int>(i) + 1;
      EXPECT_EQ(direct(e), want[i].direct) << "axis " << e;
      EXPECT_EQ(reciprocal(e), want[i].reciprocal) << "axis " << e;
      EXPECT_EQ(nint(st.axis(e, 9)), want[i].dot) << "axis " << e;
      EXPECT_LT(st.axis(e, 7), 0.0005f) << "axis " << e;
    }
  }
};

TEST_F(SearchTest, CentredCellsBecomePrimitiveAndReduced) {
  struct Case {
    Cell cell;
    char letter;
    const char* prim;
    const char* reduc;
  };
  const Case cases[] = {
      {{10, 10, 10, 90, 90, 90, 0}, 'I', "   PRIM. CELL    P   10.000  10.000   8.660   54.74   54.74   90.00   500.00",
       "   REDUC CELL    P    8.660   8.660   8.660  109.47  109.47  109.47   500.00"},
      {{10, 10, 10, 90, 90, 90, 0}, 'F', "   PRIM. CELL    P    7.071   7.071   7.071   60.00   60.00   60.00   250.00",
       "   REDUC CELL    P    7.071   7.071   7.071   60.00   60.00   60.00   250.00"},
      {{5, 5, 12, 90, 90, 120, 0}, 'R', "   PRIM. CELL    P    4.933   4.933   4.933   60.90   60.90   60.90    86.60",
       "   REDUC CELL    P    4.933   4.933   4.933   60.90   60.90   60.90    86.60"},
  };
  for (const Case& c : cases) {
    // A new TestRun for each case keeps one cell's state and output out of the next.
    TestRun fresh;
    const int nr = fresh.set_cell(c.cell, c.letter);
    ASSERT_TRUE(korvx01_axes(fresh.run, 1, nr));
    for (const std::string* text : {&fresh.msg.text(), &fresh.lst.text()}) {
      EXPECT_EQ(line_starting(*text, "   PRIM. CELL"), c.prim) << c.letter;
      EXPECT_EQ(line_starting(*text, "   REDUC CELL"), c.reduc) << c.letter;
    }
    // The reduced cell is handed back to the driver at once.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(fresh.run.result.redcel[static_cast<std::size_t>(i)], fresh.run.state.ReducedCell[static_cast<std::size_t>(i)]);
    // The seventh entry of ReducedCell, index 6, is the volume.
    EXPECT_EQ(fresh.run.result.redvol, fresh.run.state.ReducedCell[6]);
  }
}

TEST_F(SearchTest, CubeHasNineAxesInReciprocalRowOrder) {
  ASSERT_TRUE(search({10, 10, 10, 90, 90, 90, 0}));
  // Three cube edges have dot product 1 and six face diagonals have dot product 2. They are listed
  // in ascending order of reciprocal row.
  expect_axes({{{0, 0, 1}, {0, 0, 1}, 1},
               {{0, 1, -1}, {0, 1, -1}, 2},
               {{0, 1, 0}, {0, 1, 0}, 1},
               {{0, 1, 1}, {0, 1, 1}, 2},
               {{1, -1, 0}, {1, -1, 0}, 2},
               {{1, 0, -1}, {1, 0, -1}, 2},
               {{1, 0, 0}, {1, 0, 0}, 1},
               {{1, 0, 1}, {1, 0, 1}, 2},
               {{1, 1, 0}, {1, 1, 0}, 2}});
  EXPECT_NE(t.msg.text().find("FOUND --- 9 --- POSSIBLE 2-FOLD AXES"), std::string::npos);
  EXPECT_NE(t.msg.text().find(" MAX. DELTA:    0.000"), std::string::npos);
}

TEST_F(SearchTest, OrthorhombicMonoclinicAndTriclinicCells) {
  ASSERT_TRUE(search({5, 6, 7, 90, 90, 90, 0}));
  expect_axes({{{0, 0, 1}, {0, 0, 1}, 1}, {{0, 1, 0}, {0, 1, 0}, 1}, {{1, 0, 0}, {1, 0, 0}, 1}});

  TestRun mono;
  // With beta at 100, only the b axis [0 1 0] stays two-fold.
  ASSERT_TRUE(korvx01_axes(mono.run, 1, mono.set_cell({5, 6, 7, 90, 100, 90, 0}, 'P')));
  EXPECT_EQ(mono.run.state.ntel, 1);
  EXPECT_EQ(nint(mono.run.state.axis(1, 2)), 1);
  EXPECT_EQ(nint(mono.run.state.axis(1, 5)), 1);

  TestRun tric;
  // A general triclinic cell has no two-fold axis, yet its reduced cell is still printed, here
  // with angles 80, 80, 70.
  ASSERT_TRUE(korvx01_axes(tric.run, 1, tric.set_cell({5, 6, 7, 80, 100, 110, 0}, 'P')));
  EXPECT_EQ(tric.run.state.ntel, 0);
  EXPECT_EQ(line_starting(tric.lst.text(), "   REDUC CELL").substr(0, 67),
            "   REDUC CELL    P    5.000   6.000   7.000   80.00   80.00   70.00");
  EXPECT_NE(tric.msg.text().find("FOUND --- 0 --- POSSIBLE 2-FOLD AXES"), std::string::npos);
  EXPECT_NE(tric.msg.text().find(" MAX. DELTA:    0.000"), std::string::npos);
}

TEST_F(SearchTest, HexagonalCellHasSevenAxes) {
  ASSERT_TRUE(search({5, 5, 7, 90, 90, 120, 0}));
  // Here direct and reciprocal rows can differ; for example, direct [1 2 0] pairs with reciprocal
  // [0 1 0].
  expect_axes({{{0, 0, 1}, {0, 0, 1}, 1},
               {{1, 2, 0}, {0, 1, 0}, 2},
               {{0, 1, 0}, {1, -2, 0}, 2},
               {{1, -1, 0}, {1, -1, 0}, 2},
               {{2, 1, 0}, {1, 0, 0}, 2},
               {{1, 1, 0}, {1, 1, 0}, 2},
               {{1, 0, 0}, {2, -1, 0}, 2}});
}

TEST_F(SearchTest, PseudoCubicCellKeepsNineAxesWithTheirDeltas) {
  // With gamma at 90.5, a* is perpendicular to b and c, so a and a* are 0.5 degrees apart. The
  // same holds for b, which is why [1 0 0] and [0 1 0] show a delta of 0.5. Three axes stay exact
  // and four show about 0.353.
  ASSERT_TRUE(search({5, 5, 5, 90, 90, 90.5f, 0}));
  ASSERT_EQ(st.ntel, 9);
  int zero = 0, small = 0, half = 0;
  for (int e = 1; e <= 9; ++e) {
    const float d = st.axis(e, 7);
    if (d < 0.0005f) {
      ++zero;
      EXPECT_TRUE(direct(e) == (Row{0, 0, 1}) || direct(e) == (Row{1, -1, 0}) || direct(e) == (Row{1, 1, 0}));
    } else if (std::fabs(d - 0.353f) < 0.001f) {
      ++small;
    } else if (std::fabs(d - 0.5f) < 0.001f) {
      ++half;
      EXPECT_TRUE(direct(e) == (Row{0, 1, 0}) || direct(e) == (Row{1, 0, 0}));
    }
  }
  EXPECT_EQ(zero, 3);
  EXPECT_EQ(small, 4);
  EXPECT_EQ(half, 2);
  EXPECT_NE(t.msg.text().find("FOUND --- 9 --- POSSIBLE 2-FOLD AXES"), std::string::npos);
  EXPECT_NE(t.msg.text().find(" MAX. DELTA:    0.500"), std::string::npos);
}

TEST_F(SearchTest, OverflowKeepsSmallestDeltasAndTheLargestDeltaSeen) {
  // A wide tolerance accepts far more than fifteen pairs.
  st.settings.CRIT = 30.0f;
  ASSERT_TRUE(search({5, 6.3f, 7.7f, 84, 97, 103, 0}));
  EXPECT_EQ(st.ntel, 9);
  for (int e = 1; e < 9; ++e) EXPECT_LE(st.axis(e, 7), st.axis(e + 1, 7));
  EXPECT_GT(st.maxd, st.axis(9, 7));
  EXPECT_LE(st.maxd, 30.0f);
}

TEST_F(SearchTest, DeltaEqualToTheToleranceIsAccepted) {
  ASSERT_TRUE(search({5, 5, 5, 90, 90, 90.5f, 0}));
  const float largest = st.maxd;
  ASSERT_GT(largest, 0.4f);

  // With CRIT equal to the largest delta, all nine axes pass, so the comparison is inclusive. One
  // float step below, the two axes at 0.5 drop out, leaving 7.
  TestRun at;
  at.run.state.settings.CRIT = largest;
  ASSERT_TRUE(korvx01_axes(at.run, 1, at.set_cell({5, 5, 5, 90, 90, 90.5f, 0}, 'P')));
  EXPECT_EQ(at.run.state.ntel, 9);

  TestRun below;
  below.run.state.settings.CRIT = std::nextafter(largest, 0.0f);
  ASSERT_TRUE(korvx01_axes(below.run, 1, below.set_cell({5, 5, 5, 90, 90, 90.5f, 0}, 'P')));
  EXPECT_EQ(below.run.state.ntel, 7);
}

TEST_F(SearchTest, AxisReportLines) {
  ASSERT_TRUE(search({5, 6, 7, 90, 90, 90, 0}));
  korvx08(st, 8, 3);
  float angmn = 0, angm = 0;
  korvx05(st, 3, angmn, angm);
  EXPECT_EQ(angm, 90.0f);
  EXPECT_EQ(angmn, 90.0f);
  TestRun report;
  // Copying the state into a fresh run means korvx06's report is the only text in that run's
  // units.
  report.run.state = st;
  korvx06(report.run, 3);
  // The same report goes to msg and lst. Each row ends with its angles to the three direct axes,
  // with 0.0 where the axis meets itself.
  const std::vector<std::string> want = {
      "",
      "",
      "",
      "                               POSSIBLE 2-FOLD AXES",
      "                               --------------------",
      "                             ROWS                PRODUCTS",
      " NR     D       N     DIRECT      RECIPROCAL    DOT  DELTA         ANGLE BETWEEN TWO DIRECT AXES ",
      " " + std::string(125, '-'),
      "  1    5.000    2    1   0   0     1   0   0     1    0.000       0.0   90.0   90.0",
      "  2    6.000    2    0   1   0     0   1   0     1    0.000      90.0    0.0   90.0",
      "  3    7.000    2    0   0   1     0   0   1     1    0.000      90.0   90.0    0.0",
  };
  EXPECT_EQ(TestRun::lines(report.msg.text()), want);
  EXPECT_EQ(TestRun::lines(report.lst.text()), want);
}

TEST_F(SearchTest, SortedAxialLengthsGoToTheirOwnUnits) {
  ASSERT_TRUE(search({5, 6, 7, 90, 90, 90, 0}));
  const std::string& msg = t.msg.text();
  const std::string& lst = t.lst.text();
  // The heading goes only to msg and the rows only to lst.
  EXPECT_NE(msg.find("   SORTED AXIAL LENGTH OF THE REDUCED CELL"), std::string::npos);
  EXPECT_EQ(lst.find("SORTED AXIAL LENGTH"), std::string::npos);
  // Place 1 is the shortest row [1 0 0]; place 37 stands alone in its line.
  EXPECT_NE(lst.find("\n   1    1  0  0    5.000"), std::string::npos);
  EXPECT_EQ(msg.find("   1    1  0  0    5.000"), std::string::npos);
  const auto lines = TestRun::lines(lst);
  bool last_found = false;
  for (const auto& l : lines)
    if (l.size() == 78 && l.substr(0, 56) == std::string(56, ' ')) last_found = true;
  EXPECT_TRUE(last_found);
}

}  // namespace
}  // namespace kx
