// Classification passes, conventional cell and the relaxation loop, driven
// through whole analyses of korvx01 and, for the guards, through korvx03 on a
// hand-made axis list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "classify/classify.h"
#include "geometry/geometry.h"
#include "search/search.h"
#include "tests/support/golden.h"
#include "tests/support/test_run.h"

namespace kx {
namespace {

using Params = std::array<float, 6>;

// One analysis with memory units, prepared as the solution analysis does.
struct Session : testing::TestRun {
  void analyse(const Params& cell, char letter) {
    AnalysisState& st = run.state;
    const int nr = set_cell({cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], 0.0f}, letter);
    st.InputCell[6] = volume(st.InputCell);
    st.WorkCell = st.InputCell;
    korvx01(run, 1, nr);
  }
};

std::vector<std::string> lines_of(const std::string& text) { return testing::TestRun::lines(text); }

// What one classification pass left in the listing.
struct Pass {
  bool ok = false;
  std::string syst0;  // METRICALLY / PSEUDO
  std::string syst;
  char lat0 = ' ', latt = ' ';
  std::array<double, 7> cell = {};
  bool closed = false;
  std::string symbol() const { return std::string{lat0, latt}; }
};

std::vector<Pass> passes_of(const std::string& listing) {
  const std::vector<std::string> lines = lines_of(listing);
  std::vector<Pass> passes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("  (A')   (", 0) == 0 && l.find("(X')") != std::string::npos) {
      passes.push_back({});
      passes.back().ok = true;
      passes.back().syst0 = l.substr(64);
    } else if (l.rfind("  (B') = (", 0) == 0 && l.find("(Y')") != std::string::npos) {
      passes.back().syst = l.substr(64);
    } else if (l.rfind("  CONV. CELL   ", 0) == 0) {
      Pass& p = passes.back();
      p.lat0 = l[15];
      p.latt = l[20];
      std::istringstream in(l.substr(21));
      for (double& v : p.cell) in >> v;
      p.closed = i + 2 < lines.size() && lines[i + 2] == " " + std::string(79, '=');
    } else if (const auto k = l.find("NOT EVEN PSEUDO "); k != std::string::npos) {
      Pass p;
      p.syst = l.substr(k + 16);
      passes.push_back(p);
    }
  }
  return passes;
}

// Cells are compared up to the order of the axes and the sense of each axis
// (an angle may turn into its supplement).
bool same_cell(const std::array<double, 7>& got, const std::array<double, 7>& want, double tol_len,
               double tol_ang) {
  static const int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // Angle between axes i and j of a cell: alpha is b^c and so on.
  const auto angle = [](const std::array<double, 7>& c, int i, int j) { return c[static_cast<std::size_t>(6 - i - j)]; };
  const auto fold = [](double a) { return a > 90.0 ? 180.0 - a : a; };
  if (std::fabs(got[6] - want[6]) > 1e-4 * want[6]) return false;
  for (const auto& p : kPerm) {
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) ok = std::fabs(got[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(p[i])]) <= tol_len;
    for (int i = 0; i < 3 && ok; ++i) {
      for (int j = i + 1; j < 3 && ok; ++j) {
        ok = std::fabs(fold(angle(got, i, j)) - fold(angle(want, p[i], p[j]))) <= tol_ang;
      }
    }
    if (ok) return true;
  }
  return false;
}

std::string describe(const std::vector<Pass>& passes) {
  std::ostringstream out;
  for (const Pass& p : passes) {
    if (p.ok) {
      out << "[" << p.syst << " " << p.symbol() << " " << p.syst0 << " " << p.cell[0] << " " << p.cell[1] << " "
          << p.cell[2] << " " << p.cell[3] << " " << p.cell[4] << " " << p.cell[5] << " " << p.cell[6] << "] ";
    } else {
      out << "[NOT EVEN PSEUDO " << p.syst << "] ";
    }
  }
  return out.str();
}

// ---------------------------------------------------------------------------
// Exact lines of the conventional-cell report.

TEST(ClassifyReport, TriclinicCellPrintsIdentityWithSignedZerosInTheInverse) {
  Session s;
  s.analyse({5, 6, 7, 80, 80, 70}, 'P');
  for (const std::string* text : {&s.msg.text(), &s.lst.text()}) {
    const std::string want =
        "\n\n === TRANSFORMATION MATRIX: INPUT (A,B,C) TO CONVENTIONAL CELL(A', B', C') === \n"
        " " + std::string(77, '=') + "\n"
        "  (A')   ( 1.00 0.00 0.00) (A)   (X')   ( 1.00-0.00 0.00) (X)   METRICALLY\n"
        "  (B') = ( 0.00 1.00 0.00) (B).  (Y') = (-0.00 1.00-0.00) (Y).  Triclinic   \n"
        "  (C')   ( 0.00 0.00 1.00) (C)   (Z')   ( 0.00-0.00 1.00) (Z)   FOM: 0.000\n"
        "\n";
    EXPECT_NE(text->find(want), std::string::npos) << *text;
  }
  const std::vector<Pass> passes = passes_of(s.lst.text());
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].symbol(), "AP");
  EXPECT_TRUE(passes[0].closed);
  // No axis: the axis report is not printed.
  EXPECT_EQ(s.lst.text().find("POSSIBLE 2-FOLD AXES\n"), std::string::npos);
}

TEST(ClassifyReport, CellTableOfAMonoclinicCell) {
  Session s;
  s.analyse({5, 6, 7, 90, 100, 90}, 'P');
  const std::string want =
      "\n             LAT0 LATT   A       B       C       ALFA    BET     GAM       VOL\n"
      " " + std::string(79, '-') + "\n"
      "  INPUT CELL        P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      "  REDUC CELL        P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      "  CONV. CELL   M    P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      " " + std::string(79, '-') + "\n"
      " " + std::string(79, '=') + "\n"
      "\n";
  EXPECT_NE(s.msg.text().find(want), std::string::npos) << s.msg.text();
  EXPECT_NE(s.lst.text().find(want), std::string::npos) << s.lst.text();
  EXPECT_EQ(s.run.state.chars.ConvLetter, 'P');
  EXPECT_EQ(s.run.state.last_conv_letter, 'P');
}

// Centred monoclinic and orthorhombic results are turned into the C setting.
// Without the turn the monoclinic cell would keep the shorter axis as a' and
// the orthorhombic ones their axes sorted by length with an A or B centring.
TEST(ClassifyReport, CentredCellsEndInTheCSetting) {
  struct Case {
    Params cell;
    std::array<double, 7> conv;
  };
  const Case cases[] = {
      // Monoclinic: the two shortest rows give an A-centred cell.
      {{10, 6, 7, 90, 105, 90}, {10, 6, 7, 90, 105, 90, 405.69}},
      // Orthorhombic, sorted by length 5, 7, 8: B centring, rows -a', c', b'.
      {{5, 8, 7, 90, 90, 90}, {5, 8, 7, 90, 90, 90, 280}},
      // Orthorhombic, sorted by length 5, 6, 8: A centring, the cyclic exchange.
      {{6, 8, 5, 90, 90, 90}, {6, 8, 5, 90, 90, 90, 240}},
  };
  for (const Case& c : cases) {
    Session s;
    s.analyse(c.cell, 'C');
    const std::vector<Pass> passes = passes_of(s.lst.text());
    ASSERT_EQ(passes.size(), 1u) << describe(passes);
    EXPECT_EQ(passes[0].latt, 'C') << describe(passes);
    EXPECT_EQ(passes[0].syst0, "METRICALLY");
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(passes[0].cell[i], c.conv[i], 0.005) << describe(passes);
  }
}

// ---------------------------------------------------------------------------
// korvx03 on a hand-made axis list: the figure of merit at the limit, the
// guards against incomplete and singular conventional matrices, the stops.

struct Crafted : Session {
  Crafted() {
    AnalysisState& st = run.state;
    st.chars.InputLetter = 'P';
    st.InputCell = {5, 6, 7, 90, 90, 90, 210};
    st.ReducedCell = st.InputCell;
    metric(st.InputCell, st.InputMetric);
    st.ReducedTransform = Mat3::identity();
    st.CellTransform = Mat3::identity();
    orthog(st.InputCell, st.OrthoMatrix);
    Mat3 t;
    strp(st.OrthoMatrix, t);
    float det = 0.0f;
    sminv(t, st.ReciprocalBasis, det);
  }
  void set_axis(int e, Vec3 row, float n, float delta = 0.0f) {
    AnalysisState& st = run.state;
    for (int c = 1; c <= 3; ++c) st.axis(e, c) = row[static_cast<std::size_t>(c - 1)];
    st.axis(e, 7) = delta;
    st.axis(e, 13) = n;
  }
};

TEST(ClassifyPass, FigureOfMeritEqualToTheMetricalLimitIsMetrical) {
  const float metr = Settings{}.METR;
  const struct {
    float delta;
    const char* label;
    bool closed;
  } cases[] = {{metr, "METRICALLY", true}, {std::nextafter(metr, 1.0f), "PSEUDO    ", false}};
  for (const auto& c : cases) {
    Session s;
    s.analyse({5, 6, 7, 90, 100, 90}, 'P');  // one axis, [0 1 0]
    AnalysisState& st = s.run.state;
    ASSERT_EQ(st.ntel, 1);
    st.axis(1, 7) = c.delta;
    st.CellTransform = st.ReducedTransform;
    float maxd = -1.0f;
    korvx03(s.run, 1, 1, st.angm, st.angmn, maxd);
    EXPECT_EQ(maxd, c.delta);
    const std::vector<Pass> passes = passes_of(s.lst.text());
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[1].syst0, c.label);
    EXPECT_EQ(passes[1].closed, c.closed);
  }
}

TEST(ClassifyPass, ConventionalMatrixThatCannotMakeACellFailsThePass) {
  // Cubic sets whose three four-fold rows are coplanar or give eight points.
  const std::array<Vec3, 3> cases[] = {
      {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{1, 1, 0}},
      {Vec3{2, 0, 0}, Vec3{0, 2, 0}, Vec3{0, 0, 2}},
  };
  for (const auto& rows : cases) {
    Crafted s;
    for (int e = 1; e <= 9; ++e) s.set_axis(e, {1, 1, 1}, 2.0f);
    for (int i = 0; i < 3; ++i) s.set_axis(2 * i + 1, rows[static_cast<std::size_t>(i)], 4.0f);
    s.run.state.chars.ConvLetter = 'X';
    float maxd = -1.0f;
    korvx03(s.run, 9, 9, 90.0f, 90.0f, maxd);
    EXPECT_EQ(maxd, 0.0f);
    EXPECT_EQ(s.run.state.chars.ConvLetter, 'P');
    EXPECT_EQ(s.run.state.last_conv_letter, '\0');
    const std::vector<Pass> passes = passes_of(s.lst.text());
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_FALSE(passes[0].ok);
    EXPECT_EQ(passes[0].syst, "Cubic       ");
  }
}

TEST(ClassifyPass, BranchesThatCannotChooseThreeAxesFail) {
  {
    // Tetragonal: every axis perpendicular to four others, none left for a', b'.
    Crafted s;
    for (int e = 1; e <= 5; ++e) s.set_axis(e, {0, 0, 1}, 4.0f);
    float maxd = 0.0f;
    korvx03(s.run, 5, 7, 90.0f, 90.0f, maxd);
    const std::vector<Pass> passes = passes_of(s.lst.text());
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_FALSE(passes[0].ok);
    EXPECT_EQ(passes[0].syst, "Tetragonal  ");
    EXPECT_NE(s.msg.text().find("\n  AFTER DELETING THE TWO LAGERST DELTAS:  =>  =>  NOT EVEN PSEUDO Tetragonal  \n\n"),
              std::string::npos);
  }
  {
    // Monoclinic: only one candidate row perpendicular to b'.
    Crafted s;
    s.set_axis(1, {0, 0, 1}, 0.0f);
    AnalysisState& st = s.run.state;
    st.axis(1, 10) = 0.0f;
    st.axis(1, 11) = 0.0f;
    st.axis(1, 12) = 1.0f;
    for (int k = 1; k <= 37; ++k) {
      st.rg(k, 1) = 0.0f;
      st.rg(k, 2) = 0.0f;
      st.rg(k, 3) = 3.0f;
      st.rg(k, 10) = 3.0f;
    }
    st.rg(19, 1) = 3.0f;  // [1 0 0]
    st.rg(19, 3) = 0.0f;
    float maxd = 0.0f;
    korvx03(s.run, 1, 1, 0.0f, 180.0f, maxd);
    EXPECT_NE(s.lst.text().find("\n           =>  =>  =>  NOT EVEN PSEUDO Monoclinic  \n\n"), std::string::npos)
        << s.lst.text();
  }
}

TEST(ClassifyPass, StopsOnImpossibleCounts) {
  for (int itel : {4, 6, 8}) {
    Crafted s;
    float maxd = 0.0f;
    try {
      korvx03(s.run, itel, 9, 90.0f, 90.0f, maxd);
      ADD_FAILURE() << itel;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.text, " WRONG \"ITEL\" NUMBER ");
    }
  }
}

TEST(ClassifyPass, DeterminantTwoWithoutCentringStops) {
  Crafted s;
  for (int e = 1; e <= 9; ++e) s.set_axis(e, {1, 1, 1}, 2.0f);
  s.set_axis(1, {1, 0, 0}, 4.0f);
  s.set_axis(2, {0, 1, 0}, 4.0f);
  s.set_axis(3, {0, 0, 2}, 4.0f);
  float maxd = 0.0f;
  try {
    korvx03(s.run, 9, 9, 90.0f, 90.0f, maxd);
    ADD_FAILURE();
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.text, "STOPPED: \"WRONG DETERMINANT!\"");
  }
  EXPECT_EQ(s.lst.text(), "\n\n THERE IS SOMETHING WRONG IN TYPE ANALYSIS\n");
  EXPECT_EQ(s.msg.text(), "");
}

TEST(ClassifyPass, LatticeVectorTest) {
  const Mat3 m = Mat3::rows({1, 1, 0}, {1, -1, 0}, {0, 0, 1});  // a C-centred choice
  const struct {
    int modl;
    Vec3 x;
    int num;
  } cases[] = {{2, {1, 1, 0}, 0}, {2, {0, 1, 1}, 3}, {2, {1, 1, 1}, 1}, {3, {2, 1, 1}, 2}, {3, {3, -3, 0}, 0}};
  for (const auto& c : cases) {
    int num = -1;
    korvx07(c.modl, c.x, m, num);
    EXPECT_EQ(num, c.num);
  }
}

// ---------------------------------------------------------------------------
// The loop on an edited axis list of a real 5, 6, 7 orthorhombic geometry.

TEST(ClassifyLoop, FourAxesStartWithThreeAndTwoKeepTheirDeltaOrder) {
  Session s;
  s.analyse({5, 6, 7, 90, 90, 90}, 'P');
  AnalysisState& st = s.run.state;
  // Candidate row number and DELTA of each axis; [1 0 1] is not perpendicular
  // to [0 0 1], so the first pass (the three smallest deltas) fails.  The
  // two axes of the next pass, [0 0 1] and then [0 1 0] by DELTA, are not in
  // length order.
  const struct {
    int row;
    float delta;
  } axes[] = {{1, 0.0f}, {19, 0.8f}, {20, 0.5f}, {4, 0.004f}};
  int e = 0;
  for (const auto& a : axes) {
    ++e;
    const auto& uvw = CandidateRows[static_cast<std::size_t>(a.row - 1)];
    for (int c = 1; c <= 3; ++c) {
      st.axis(e, c) = static_cast<float>(uvw[static_cast<std::size_t>(c - 1)]);
      st.axis(e, c + 3) = st.axis(e, c);
      st.axis(e, c + 9) = st.rg(a.row, c) / st.rg(a.row, 10);
    }
    st.axis(e, 7) = a.delta;
    st.axis(e, 8) = st.rg(a.row, 10);
    st.axis(e, 9) = 1.0f;
  }
  st.ntel = 4;
  const std::size_t before = s.lst.text().size();
  relax(s.run);
  const std::string listing = s.lst.text().substr(before);

  EXPECT_NE(listing.find("\n  AFTER DELETING THE LAGERST DELTA:  =>  =>  NOT EVEN PSEUDO Orthorhombic\n\n"),
            std::string::npos)
      << listing;
  const std::vector<Pass> passes = passes_of(listing);
  ASSERT_EQ(passes.size(), 2u) << describe(passes);
  EXPECT_FALSE(passes[0].ok);
  // b' is [0 1 0], the second of the two axes in DELTA order.
  EXPECT_EQ(passes[1].symbol(), "MP");
  EXPECT_EQ(passes[1].syst0, "METRICALLY");
  EXPECT_NEAR(passes[1].cell[1], 6.0, 1e-3);
  EXPECT_EQ(st.itel, 2);
}

// ---------------------------------------------------------------------------
// The pseudo-cubic chain as a golden listing.

void expect_golden(const std::string& name, const std::string& got) {
  testing::expect_golden("tests/classify/golden/" + name, got);
}

// A failed pass resets the conventional letter, but WorkCell still holds the
// cell of the last successful pass: its letter is kept for the closing block.
TEST(ClassifyChain, FailedPassKeepsTheLetterOfTheLastConventionalCell) {
  Session s;
  s.analyse({5, 5, 5, 90, 90, 90.5f}, 'P');
  AnalysisState& st = s.run.state;
  ASSERT_EQ(st.last_conv_letter, 'C');
  const Cell conventional = st.WorkCell;
  // The five axes of the tetragonal pass again: no axis is perpendicular to
  // four others, so the pass fails.
  float angmn = 0, angm = 0, maxd = 0;
  korvx08(st, 8, 5);
  korvx05(st, 5, angmn, angm);
  korvx03(s.run, 5, 9, angm, angmn, maxd);
  EXPECT_EQ(st.chars.ConvLetter, 'P');
  EXPECT_EQ(st.last_conv_letter, 'C');
  EXPECT_EQ(st.WorkCell, conventional);
}

TEST(ClassifyChain, PseudoCubicCellGoesDownToCentredOrthorhombic) {
  Session s;
  s.analyse({5, 5, 5, 90, 90, 90.5f}, 'P');
  expect_golden("pseudo_cubic.kxo", s.lst.text());
  expect_golden("pseudo_cubic.kxt", s.msg.text());

  const std::vector<Pass> passes = passes_of(s.lst.text());
  ASSERT_EQ(passes.size(), 4u) << describe(passes);
  EXPECT_EQ(passes[0].symbol(), "CP");
  EXPECT_EQ(passes[0].syst0, "PSEUDO    ");
  EXPECT_FALSE(passes[0].closed);
  EXPECT_EQ(passes[1].syst, "Hexagonal   ");
  EXPECT_EQ(passes[2].syst, "Tetragonal  ");
  EXPECT_EQ(passes[3].symbol(), "OC");
  EXPECT_EQ(passes[3].syst0, "METRICALLY");
  EXPECT_TRUE(passes[3].closed);
  const std::array<double, 7> conv = {7.040, 7.102, 5.000, 90, 90, 90, 249.99};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(passes[3].cell[i], conv[i], 0.006);
  EXPECT_EQ(s.run.state.chars.ConvLetter, 'C');
}

// ---------------------------------------------------------------------------
// The fourteen Bravais lattices.

struct Lattice {
  const char* symbol;  // LAT0 and LATT of the result
  char letter;         // centring letter of the generating cell
  // Ranges of a, b, c and alpha, beta, gamma; equal ranges are tied by `tie`.
  double lo[6], hi[6];
  const char* tie;     // "abc": b and c take a's value; "ab": b takes a's value
  int perturb;         // angle (3, 4 or 5) changed for the pseudo-symmetric case
  const char* lower;   // metrical lattice of the perturbed cell ("" : none)
};

const Lattice kLattices[] = {
    {"AP", 'P', {5, 6.5, 8, 70, 76, 82}, {6, 7.5, 9, 74, 80, 86}, "", 0, ""},
    {"MP", 'P', {5, 6.5, 8, 90, 98, 90}, {6, 7.5, 9, 90, 104, 90}, "", 3, "AP"},
    {"MC", 'C', {7, 5, 9, 90, 98, 90}, {8, 6, 10, 90, 104, 90}, "", 3, "AP"},
    {"OP", 'P', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", 5, "MP"},
    {"OC", 'C', {5, 7, 8.5, 90, 90, 90}, {5.5, 7.5, 9.5, 90, 90, 90}, "", 5, "MP"},
    {"OI", 'I', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", 5, "MI"},
    {"OF", 'F', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", 5, "MI"},
    {"TP", 'P', {5, 5, 7, 90, 90, 90}, {6, 6, 8, 90, 90, 90}, "ab", 5, "OC"},
    {"TI", 'I', {5, 5, 9, 90, 90, 90}, {6, 6, 10, 90, 90, 90}, "ab", 5, "OF"},
    {"HP", 'P', {5, 5, 7, 90, 90, 120}, {6, 6, 8, 90, 90, 120}, "ab", 5, "OC"},
    {"HR", 'R', {5, 5, 16, 90, 90, 120}, {6, 6, 19, 90, 90, 120}, "ab", 5, "MI"},
    {"CP", 'P', {5, 5, 5, 90, 90, 90}, {6, 6, 6, 90, 90, 90}, "abc", 5, "OC"},
    {"CI", 'I', {5, 5, 5, 90, 90, 90}, {6, 6, 6, 90, 90, 90}, "abc", 5, "OF"},
    {"CF", 'F', {7, 7, 7, 90, 90, 90}, {8, 8, 8, 90, 90, 90}, "abc", 5, "OI"},
};

// Uniform in [lo, hi] from the raw generator output, so that the cells do
// not depend on the library's distributions.
double uniform(std::mt19937& gen, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0);
}

std::array<double, 7> make_cell(const Lattice& l, std::mt19937& gen) {
  std::array<double, 7> c = {};
  for (std::size_t i = 0; i < 6; ++i) c[i] = std::round(uniform(gen, l.lo[i], l.hi[i]) * 1000.0) / 1000.0;
  const std::string tie = l.tie;
  if (tie.size() >= 2) c[1] = c[0];
  if (tie.size() >= 3) c[2] = c[0];
  return c;
}

using DMat = std::array<std::array<double, 3>, 3>;

DMat metric_of(const std::array<double, 7>& c) {
  const double r = std::numbers::pi / 180.0;
  DMat g = {};
  g[0][0] = c[0] * c[0];
  g[1][1] = c[1] * c[1];
  g[2][2] = c[2] * c[2];
  g[0][1] = g[1][0] = c[0] * c[1] * std::cos(c[5] * r);
  g[0][2] = g[2][0] = c[0] * c[2] * std::cos(c[4] * r);
  g[1][2] = g[2][1] = c[1] * c[2] * std::cos(c[3] * r);
  return g;
}

DMat transform(const DMat& t, const DMat& g) {
  DMat out = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 3; ++m) s += t[i][k] * g[k][m] * t[j][m];
      }
      out[i][j] = s;
    }
  }
  return out;
}

std::array<double, 7> cell_of(const DMat& g) {
  std::array<double, 7> c = {};
  for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = std::sqrt(g[i][i]);
  c[3] = std::acos(g[1][2] / (c[1] * c[2])) * 180.0 / std::numbers::pi;
  c[4] = std::acos(g[0][2] / (c[0] * c[2])) * 180.0 / std::numbers::pi;
  c[5] = std::acos(g[0][1] / (c[0] * c[1])) * 180.0 / std::numbers::pi;
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  c[6] = std::sqrt(det);
  return c;
}

// The generating cell in a primitive, non-reduced setting: the centring
// matrix, then a few random shears of the primitive basis.
std::array<double, 7> primitive_setting(const std::array<double, 7>& conv, char letter, std::mt19937& gen) {
  const double t = 1.0 / 3.0;
  DMat centring = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (letter == 'I') centring = {{{1, 0, 0}, {0, 1, 0}, {0.5, 0.5, 0.5}}};
  if (letter == 'C') centring = {{{1, 0, 0}, {0.5, 0.5, 0}, {0, 0, 1}}};
  if (letter == 'F') centring = {{{0.5, 0, 0.5}, {0.5, 0.5, 0}, {0, 0.5, 0.5}}};
  if (letter == 'R') centring = {{{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}}};
  DMat g = transform(centring, metric_of(conv));
  for (int n = 0; n < 3; ++n) {
    const int i = static_cast<int>(gen() % 3);
    const int j = (i + 1 + static_cast<int>(gen() % 2)) % 3;
    DMat shear = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    shear[i][j] = (gen() % 2 == 0) ? 1.0 : -1.0;
    g = transform(shear, g);
  }
  return cell_of(g);
}

Params to_params(const std::array<double, 7>& c) {
  Params p;
  for (std::size_t i = 0; i < 6; ++i) p[i] = static_cast<float>(c[i]);
  return p;
}

TEST(ClassifyBravais, ExactCellsEndMetricalInTheirOwnLattice) {
  std::mt19937 gen(20240611u);
  for (const Lattice& l : kLattices) {
    for (int trial = 0; trial < 3; ++trial) {
      const std::array<double, 7> conv = make_cell(l, gen);
      std::array<double, 7> want = conv;
      want[6] = cell_of(metric_of(conv))[6];
      const std::array<double, 7> prim = primitive_setting(conv, l.letter, gen);
      const struct {
        Params cell;
        char letter;
      } inputs[] = {{to_params(conv), l.letter}, {to_params(prim), 'P'}};
      for (const auto& in : inputs) {
        Session s;
        s.analyse(in.cell, in.letter);
        const std::vector<Pass> passes = passes_of(s.lst.text());
        SCOPED_TRACE(std::string(l.symbol) + " given as " + in.letter + ": " + describe(passes));
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].symbol(), l.symbol);
        EXPECT_EQ(passes[0].syst0, "METRICALLY");
        EXPECT_TRUE(same_cell(passes[0].cell, want, 0.0015, 0.011));
        EXPECT_EQ(s.run.state.chars.ConvLetter, l.symbol[1]);
      }
    }
  }
}

TEST(ClassifyBravais, PerturbedCellsArePseudoFirstAndEndInTheLowerLattice) {
  std::mt19937 gen(7031u);
  for (const Lattice& l : kLattices) {
    if (l.perturb == 0) continue;
    std::array<double, 7> cell = make_cell(l, gen);
    cell[static_cast<std::size_t>(l.perturb)] += 0.3;
    Session s;
    s.analyse(to_params(cell), l.letter);
    const std::vector<Pass> passes = passes_of(s.lst.text());
    SCOPED_TRACE(std::string(l.symbol) + ": " + describe(passes));
    ASSERT_GE(passes.size(), 2u);
    EXPECT_TRUE(passes.front().ok);
    EXPECT_EQ(passes.front().symbol(), l.symbol);
    EXPECT_EQ(passes.front().syst0, "PSEUDO    ");
    EXPECT_FALSE(passes.front().closed);
    EXPECT_TRUE(passes.back().ok);
    EXPECT_EQ(passes.back().symbol(), l.lower);
    EXPECT_EQ(passes.back().syst0, "METRICALLY");
    EXPECT_TRUE(passes.back().closed);
    for (std::size_t i = 1; i + 1 < passes.size(); ++i) {
      EXPECT_TRUE(!passes[i].ok || passes[i].syst0 == "PSEUDO    ");
    }
  }
}

}  // namespace
}  // namespace kx
