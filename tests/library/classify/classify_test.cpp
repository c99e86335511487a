// Classification: the passes from pseudo to metrical symmetry, the
// conventional cell of each and its report.  Whole analyses for real cells;
// single passes and the relaxation on hand-made axis lists for the guards
// and the stops.
#include "classify/classify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/stop.h"
#include "korvex/analysis.h"
#include "tests/support/golden.h"
#include "tests/support/reduced_lattice.h"
#include "tests/support/test_run.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using korvex::Pass;
using korvex::Row;
using korvex::Analysis;
using korvex::CrystalSystem;
using korvex::StopPoint;
using testing::kListing;
using testing::Listed;
using korvex::listing::closing_cell;

// The tolerances of the listing in its own numerics.
const Tolerances<float> kTolerances{2.5f, 0.01f};
// The library's analysis at the same tolerances.
const korvex::Settings kDouble{2.5, 0.01, korvex::Precision::double_precision, false};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string describe(const std::vector<Pass>& passes) {
  std::ostringstream out;
  for (const Pass& p : passes) {
    out << "[" << korvex::system_name(p.system);
    if (p.succeeded) {
      out << " " << p.lattice() << (p.metrical ? " metrical" : " pseudo") << " fom " << p.fom;
      for (double v : p.cell) out << " " << v;
      out << " " << p.volume;
    } else {
      out << " failed";
    }
    out << "] ";
  }
  return out.str();
}

// A hand-made two-fold axis: a direct row with its count of perpendicular
// axes, all the classification of the higher systems looks at.
TwofoldAxis crafted(Row direct, int perpendicular, float delta = 0.0f) {
  TwofoldAxis axis;
  axis.direct = direct;
  axis.reciprocal = direct;
  axis.perpendicular = perpendicular;
  axis.delta = delta;
  axis.dot = 1;
  return axis;
}

// The analysis of a plain orthorhombic cell with its passes replaced, to
// see how the listing shows passes made by hand (their axes at no angle to
// each other).
testing::Rendered render_passes(const std::vector<Pass>& passes, StopPoint stop = StopPoint::none,
                                const std::string& stop_text = "") {
  Analysis a;
  korvex::Trace trace;
  korvex::analyse({5, 6, 7, 90, 90, 90}, 'P', kListing, a, &trace);
  a.passes = passes;
  trace.passes.clear();
  for (const Pass& pass : passes) trace.passes.emplace_back(pass.axes.size());
  if (stop != StopPoint::none) {
    a.status = korvex::Status::stopped;
    a.stop = stop;
    a.stop_text = stop_text;
  }
  return testing::render(a, trace);
}

// ---------------------------------------------------------------------------
// The conventional cell and its report.

TEST(ClassifyReport, TriclinicCellPrintsIdentityWithSignedZerosInTheInverse) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 80, 80, 70}, 'P');
  const Analysis& a = l.analysis;
  ASSERT_EQ(a.passes.size(), 1u) << describe(a.passes);
  const Pass& p = a.passes[0];
  EXPECT_EQ(p.system, CrystalSystem::triclinic);
  EXPECT_EQ(p.lattice(), "aP");
  EXPECT_TRUE(p.metrical);
  EXPECT_EQ(p.axes_used, 0);
  EXPECT_TRUE(p.axes.empty());
  const korvex::Matrix identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  EXPECT_EQ(p.from_input, identity);
  EXPECT_EQ(p.to_input, identity);
  // The zeros of the inverse carry the signs of their cofactors: -0 where
  // row and column differ by one.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_EQ(std::signbit(p.to_input[i][j]), i + 1 == j || j + 1 == i) << i << " " << j;

  for (const std::string* text : {&l.msg.text(), &l.lst.text()}) {
    const std::string want =
        "\n\n === TRANSFORMATION MATRIX: INPUT (A,B,C) TO CONVENTIONAL CELL(A', B', C') === \n"
        " " + std::string(77, '=') + "\n"
        "  (A')   ( 1.00 0.00 0.00) (A)   (X')   ( 1.00-0.00 0.00) (X)   METRICALLY\n"
        "  (B') = ( 0.00 1.00 0.00) (B).  (Y') = (-0.00 1.00-0.00) (Y).  Triclinic   \n"
        "  (C')   ( 0.00 0.00 1.00) (C)   (Z')   ( 0.00-0.00 1.00) (Z)   FOM: 0.000\n"
        "\n";
    EXPECT_TRUE(contains(*text, want)) << *text;
    // No axis: no axis report.
    EXPECT_FALSE(contains(*text, "\n" + std::string(31, ' ') + "POSSIBLE 2-FOLD AXES\n"));
  }
}

TEST(ClassifyReport, CellTableOfAMonoclinicCell) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 90, 100, 90}, 'P');
  ASSERT_NE(l.analysis.result(), nullptr);
  EXPECT_EQ(l.analysis.result()->system, CrystalSystem::monoclinic);
  EXPECT_EQ(l.analysis.result()->centring, korvex::Centring::P);
  EXPECT_EQ(closing_cell(l.analysis).letter, 'P');
  const std::string want =
      "\n             LAT0 LATT   A       B       C       ALFA    BET     GAM       VOL\n"
      " " + std::string(79, '-') + "\n"
      "  INPUT CELL        P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      "  REDUC CELL        P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      "  CONV. CELL   M    P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      " " + std::string(79, '-') + "\n"
      " " + std::string(79, '=') + "\n"
      "\n";
  EXPECT_TRUE(contains(l.msg.text(), want)) << l.msg.text();
  EXPECT_TRUE(contains(l.lst.text(), want)) << l.lst.text();
}

// Centred monoclinic and orthorhombic results are turned into the C setting.
// Without the turn the monoclinic cell would keep the shorter axis as a' and
// the orthorhombic ones their axes sorted by length with an A or B centring.
TEST(ClassifyReport, CentredCellsEndInTheCSetting) {
  struct Case {
    korvex::Cell cell;
    const char* lattice;
    std::array<float, 7> conventional;
    korvex::Matrix from_input;
  };
  const Case cases[] = {
      // Monoclinic: the two shortest rows give an A-centred cell.
      {{10, 6, 7, 90, 105, 90}, "mC", {10, 6, 7, 90, 105, 90, 405.69f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
      // Orthorhombic, sorted by length 5, 7, 8: B centring, rows -a', c', b'.
      {{5, 8, 7, 90, 90, 90}, "oC", {5, 8, 7, 90, 90, 90, 280}, {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}},
      // Orthorhombic, sorted by length 5, 6, 8: A centring, the cyclic exchange.
      {{6, 8, 5, 90, 90, 90}, "oC", {6, 8, 5, 90, 90, 90, 240}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}},
  };
  for (const Case& c : cases) {
    const Analysis a = korvex::analyse(c.cell, 'C', kListing);
    SCOPED_TRACE(describe(a.passes));
    ASSERT_EQ(a.passes.size(), 1u);
    const Pass& p = a.passes[0];
    EXPECT_EQ(p.lattice(), c.lattice);
    EXPECT_TRUE(p.metrical);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(p.cell[i], c.conventional[i], 0.005) << i;
    EXPECT_NEAR(p.volume, c.conventional[6], 0.005);
    // The input axes again, right-handed.
    EXPECT_EQ(p.from_input, c.from_input) << ::testing::PrintToString(p.from_input);
    EXPECT_EQ(closing_cell(a).letter, 'C');
  }
}

// ---------------------------------------------------------------------------
// Single passes on hand-made axis lists: the figure of merit at the limit,
// the guards against incomplete and singular conventional matrices, the
// stops.

TEST(ClassifyPass, FigureOfMeritEqualToTheMetricalLimitIsMetrical) {
  const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 100, 90});
  AxisSearch search;
  search_twofold_axes(lattice, kTolerances.crit, search);
  ASSERT_EQ(search.count, 1);  // [0 1 0]
  const float metr = kTolerances.metr;
  const struct {
    float delta;
    bool metrical;
    const char* kind;
  } cases[] = {{metr, true, "METRICALLY"}, {std::nextafter(metr, 1.0f), false, "PSEUDO    "}};
  for (const auto& c : cases) {
    search.axes[0].delta = c.delta;
    const AngleRange range = axis_angles(search.found(), kTolerances.crit);
    Pass pass;
    StopPoint reached = StopPoint::none;
    classify_pass<float>(lattice, search.found(), 1, range, kTolerances, pass, reached);
    EXPECT_TRUE(pass.succeeded);
    EXPECT_EQ(pass.lattice(), "mP");
    EXPECT_EQ(pass.fom, c.delta);
    EXPECT_EQ(pass.metrical, c.metrical);
    // Only a metrical cell table is closed by a double line.
    const std::string& lst = render_passes({pass}).lst;
    EXPECT_TRUE(contains(lst, std::string(") (X)   ") + c.kind + "\n"));
    const std::string conv = "  CONV. CELL   M    P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n";
    EXPECT_EQ(contains(lst, conv + " " + std::string(79, '-') + "\n " + std::string(79, '=') + "\n\n"), c.metrical);
  }
}

TEST(ClassifyPass, ConventionalMatrixThatCannotMakeACellFailsThePass) {
  const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  // Cubic sets whose three four-fold rows are coplanar or give eight points.
  const std::array<Row, 3> cases[] = {
      {Row{1, 0, 0}, Row{0, 1, 0}, Row{1, 1, 0}},
      {Row{2, 0, 0}, Row{0, 2, 0}, Row{0, 0, 2}},
  };
  for (const auto& rows : cases) {
    std::vector<TwofoldAxis> axes(9, crafted({1, 1, 1}, 2));
    for (std::size_t i = 0; i < 3; ++i) axes[2 * i] = crafted(rows[i], 4);
    Pass pass;
    pass.centring = korvex::Centring::F;  // left from an earlier pass
    StopPoint reached = StopPoint::none;
    classify_pass<float>(lattice, axes, 9, {90.0f, 90.0f}, kTolerances, pass, reached);
    EXPECT_FALSE(pass.succeeded);
    EXPECT_EQ(pass.system, CrystalSystem::cubic);
    EXPECT_EQ(pass.fom, 0.0);
    EXPECT_EQ(pass.centring, korvex::Centring::P);
    EXPECT_EQ(pass.axes_used, 9);
  }
}

TEST(ClassifyPass, BranchesThatCannotChooseThreeAxesFail) {
  {
    // Tetragonal: every axis perpendicular to four others, none left for a', b'.
    const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
    const std::vector<TwofoldAxis> axes(5, crafted({0, 0, 1}, 4));
    Pass pass;
    StopPoint reached = StopPoint::none;
    classify_pass<float>(lattice, axes, 7, {90.0f, 90.0f}, kTolerances, pass, reached);
    EXPECT_FALSE(pass.succeeded);
    EXPECT_EQ(pass.system, CrystalSystem::tetragonal);
    EXPECT_EQ(pass.axes_found, 7);
    EXPECT_EQ(pass.axes_used, 5);
    const testing::Rendered r = render_passes({pass});
    const std::string line =
        "\n  AFTER DELETING THE TWO LAGERST DELTAS:  =>  =>  NOT EVEN PSEUDO Tetragonal  \n\n";
    EXPECT_TRUE(contains(r.msg, line)) << r.msg;
    EXPECT_TRUE(contains(r.lst, line)) << r.lst;
  }
  {
    // Monoclinic: only one candidate row perpendicular to b'.
    ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
    for (RowVector& row : lattice.rows) row = {{0, 0, 3}, 3};
    lattice.rows[18] = {{3, 0, 0}, 3};  // [1 0 0]
    TwofoldAxis unique = crafted({0, 0, 1}, 0);
    unique.unit = {0, 0, 1};
    const std::vector<TwofoldAxis> axes = {unique};
    Pass pass;
    StopPoint reached = StopPoint::none;
    classify_pass<float>(lattice, axes, 1, {180.0f, 0.0f}, kTolerances, pass, reached);
    EXPECT_FALSE(pass.succeeded);
    EXPECT_EQ(pass.system, CrystalSystem::monoclinic);
    const testing::Rendered r = render_passes({pass});
    EXPECT_TRUE(contains(r.lst, "\n           =>  =>  =>  NOT EVEN PSEUDO Monoclinic  \n\n")) << r.lst;
  }
}

TEST(ClassifyPass, StopsOnImpossibleCounts) {
  const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  const std::vector<TwofoldAxis> nine(9, crafted({0, 0, 1}, 0));
  const testing::Rendered without = render_passes({});
  for (std::size_t used : {4u, 6u, 8u}) {
    SCOPED_TRACE(used);
    Pass pass;
    StopPoint reached = StopPoint::none;
    try {
      classify_pass<float>(lattice, std::span<const TwofoldAxis>(nine).first(used), 9, {90.0f, 90.0f}, kTolerances,
                           pass, reached);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.text, " WRONG \"ITEL\" NUMBER ");
    }
    EXPECT_EQ(reached, StopPoint::pass_axes);
    // The listing shows nothing of that pass, and no closing block.
    const testing::Rendered r = render_passes({pass}, reached, " WRONG \"ITEL\" NUMBER ");
    EXPECT_EQ(r.lst, without.lst);
    EXPECT_TRUE(without.msg.starts_with(r.msg));
    EXPECT_FALSE(contains(r.msg, "GIVE INPUT ITEMS"));
    EXPECT_TRUE(r.msg.ends_with(" MAX. DELTA:    0.000\n " + std::string(75, '=') + "\n\n")) << r.msg;
  }
}

TEST(ClassifyPass, DeterminantTwoWithoutCentringStops) {
  const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  std::vector<TwofoldAxis> axes(9, crafted({1, 1, 1}, 2));
  axes[0] = crafted({1, 0, 0}, 4);
  axes[1] = crafted({0, 1, 0}, 4);
  axes[2] = crafted({0, 0, 2}, 4);
  Pass pass;
  StopPoint reached = StopPoint::none;
  try {
    classify_pass<float>(lattice, axes, 9, {90.0f, 90.0f}, kTolerances, pass, reached);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.text, "STOPPED: \"WRONG DETERMINANT!\"");
  }
  EXPECT_EQ(reached, StopPoint::pass_centring);
  EXPECT_FALSE(pass.succeeded);
  // The listing says so and ends; the message file shows nothing of the pass.
  const testing::Rendered without = render_passes({});
  const testing::Rendered r = render_passes({pass}, reached, "STOPPED: \"WRONG DETERMINANT!\"");
  const std::string before = without.lst;
  ASSERT_TRUE(r.lst.starts_with(before));
  EXPECT_EQ(r.lst.substr(before.size()), "\n\n THERE IS SOMETHING WRONG IN TYPE ANALYSIS\n");
  EXPECT_TRUE(without.msg.starts_with(r.msg));
  EXPECT_FALSE(contains(r.msg, "WRONG"));
  EXPECT_FALSE(contains(r.msg, "GIVE INPUT ITEMS"));
}

TEST(ClassifyPass, CentringTest) {
  const Mat3 m = Mat3::rows({1, 1, 0}, {1, -1, 0}, {0, 0, 1});  // a C-centred choice
  const struct {
    int modulus;
    Vec3 x;
    int failing;
  } cases[] = {{2, {1, 1, 0}, 0}, {2, {0, 1, 1}, 3}, {2, {1, 1, 1}, 1}, {3, {2, 1, 1}, 2}, {3, {3, -3, 0}, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(centring_test(c.modulus, c.x, m), c.failing) << c.modulus << ": " << c.x[0] << " " << c.x[1] << " " << c.x[2];
  }
}

// ---------------------------------------------------------------------------
// The relaxation on an edited axis list of a real 5, 6, 7 orthorhombic
// geometry.

TEST(ClassifyLoop, FourAxesStartWithThreeAndTwoKeepTheirDeltaOrder) {
  const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  // [1 0 1] is not perpendicular to [0 0 1], so the first pass (the three
  // smallest deltas) fails.  The two axes of the next pass, [0 0 1] and then
  // [0 1 0] by delta, are not in length order.
  const struct {
    Row row;
    float delta;
  } found[] = {{{0, 0, 1}, 0.0f}, {{1, 0, 0}, 0.8f}, {{1, 0, 1}, 0.5f}, {{0, 1, 0}, 0.004f}};
  AxisSearch search;
  for (const auto& f : found) search.axes[search.count++] = testing::axis_along(lattice, testing::table_row(f.row), f.delta);
  std::vector<Pass> passes;
  std::size_t count = 0;
  StopPoint reached = StopPoint::none;
  relax_to_metrical(lattice, search, kTolerances, passes, count, reached);
  passes.resize(count);
  SCOPED_TRACE(describe(passes));
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_FALSE(passes[0].succeeded);
  EXPECT_EQ(passes[0].system, CrystalSystem::orthorhombic);
  EXPECT_EQ(passes[0].axes_found, 4);
  EXPECT_EQ(passes[0].axes_used, 3);
  // The three axes of the first pass by length.
  ASSERT_EQ(passes[0].axes.size(), 3u);
  EXPECT_EQ(passes[0].axes[0].direct, (Row{0, 1, 0}));
  EXPECT_EQ(passes[0].axes[1].direct, (Row{0, 0, 1}));
  EXPECT_EQ(passes[0].axes[2].direct, (Row{1, 0, 1}));
  // b' is [0 1 0], the second of the two axes in delta order.
  const Pass& second = passes[1];
  EXPECT_EQ(second.axes_used, 2);
  ASSERT_EQ(second.axes.size(), 2u);
  EXPECT_EQ(second.axes[0].direct, (Row{0, 0, 1}));
  EXPECT_EQ(second.axes[1].direct, (Row{0, 1, 0}));
  EXPECT_EQ(second.lattice(), "mP");
  EXPECT_TRUE(second.metrical);
  EXPECT_EQ(second.fom, 0.004f);
  EXPECT_NEAR(second.cell[1], 6.0, 1e-3);

  const testing::Rendered r = render_passes(passes);
  EXPECT_TRUE(contains(r.lst, "\n  AFTER DELETING THE LAGERST DELTA:  =>  =>  NOT EVEN PSEUDO Orthorhombic\n\n")) << r.lst;
}

// ---------------------------------------------------------------------------
// The pseudo-cubic chain.

// The part of a unit from the input cell to the end of the last pass: the
// control block before it and the closing block after it left out.
std::string from_input_cell_to_last_pass(const std::string& text) {
  const std::size_t from = text.find("\n\n              LATT ");
  const std::size_t to = text.find("\n\n  .....GIVE INPUT ITEMS");
  EXPECT_NE(from, std::string::npos);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(ClassifyChain, PseudoCubicCellGoesDownToCentredOrthorhombic) {
  Listed l;
  testing::analyse_and_list(l, {5, 5, 5, 90, 90, 90.5f}, 'P');
  testing::expect_golden("tests/library/classify/golden/pseudo_cubic.kxo", from_input_cell_to_last_pass(l.lst.text()));
  testing::expect_golden("tests/library/classify/golden/pseudo_cubic.kxt", from_input_cell_to_last_pass(l.msg.text()));

  const Analysis& a = l.analysis;
  SCOPED_TRACE(describe(a.passes));
  ASSERT_EQ(a.passes.size(), 4u);
  EXPECT_EQ(a.passes[0].lattice(), "cP");
  EXPECT_FALSE(a.passes[0].metrical);
  EXPECT_NEAR(a.passes[0].fom, 0.5, 0.001);
  EXPECT_EQ(a.passes[0].axes_used, 9);
  EXPECT_FALSE(a.passes[1].succeeded);
  EXPECT_EQ(a.passes[1].system, CrystalSystem::hexagonal);
  EXPECT_EQ(a.passes[1].axes_used, 7);
  EXPECT_FALSE(a.passes[2].succeeded);
  EXPECT_EQ(a.passes[2].system, CrystalSystem::tetragonal);
  EXPECT_EQ(a.passes[2].axes_used, 5);
  const Pass& last = a.passes[3];
  EXPECT_EQ(last.lattice(), "oC");
  EXPECT_TRUE(last.metrical);
  EXPECT_EQ(last.axes_used, 3);
  const std::array<float, 7> conventional = {7.040f, 7.102f, 5.000f, 90, 90, 90, 249.99f};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(last.cell[i], conventional[i], 0.006) << i;
  EXPECT_NEAR(last.volume, conventional[6], 0.006);
  EXPECT_EQ(a.result(), &last);
  EXPECT_EQ(closing_cell(a).letter, 'C');
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(closing_cell(a).cell[i], static_cast<float>(last.cell[i]));
}

// The result is the last successful pass, also when passes that failed
// follow it.
TEST(ClassifyChain, FailedPassKeepsTheLastConventionalCell) {
  Analysis a = korvex::analyse({5, 5, 5, 90, 90, 90.5f}, 'P', kListing);
  ASSERT_EQ(a.passes.size(), 4u);
  a.passes.push_back(a.passes[2]);  // the tetragonal pass that failed
  ASSERT_NE(a.result(), nullptr);
  EXPECT_EQ(a.result(), &a.passes[3]);
  a.passes.resize(3);
  EXPECT_EQ(a.result(), &a.passes[0]);
  a.passes.erase(a.passes.begin());
  EXPECT_EQ(a.result(), nullptr);
}

// ---------------------------------------------------------------------------
// The fourteen Bravais lattices.

struct Lattice {
  const char* symbol;  // of the result
  char letter;         // centring letter of the generating cell
  // Ranges of a, b, c and alpha, beta, gamma; equal ranges are tied by `tie`.
  double lo[6], hi[6];
  const char* tie;    // "abc": b and c take a's value; "ab": b takes a's value
  int perturb;        // angle (3, 4 or 5) changed for the pseudo-symmetric case
  const char* lower;  // metrical lattice of the perturbed cell ("" : none)
};

const Lattice kLattices[] = {
    {"aP", 'P', {5, 6.5, 8, 70, 76, 82}, {6, 7.5, 9, 74, 80, 86}, "", 0, ""},
    {"mP", 'P', {5, 6.5, 8, 90, 98, 90}, {6, 7.5, 9, 90, 104, 90}, "", 3, "aP"},
    {"mC", 'C', {7, 5, 9, 90, 98, 90}, {8, 6, 10, 90, 104, 90}, "", 3, "aP"},
    {"oP", 'P', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", 5, "mP"},
    {"oC", 'C', {5, 7, 8.5, 90, 90, 90}, {5.5, 7.5, 9.5, 90, 90, 90}, "", 5, "mP"},
    {"oI", 'I', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", 5, "mI"},
    {"oF", 'F', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", 5, "mI"},
    {"tP", 'P', {5, 5, 7, 90, 90, 90}, {6, 6, 8, 90, 90, 90}, "ab", 5, "oC"},
    {"tI", 'I', {5, 5, 9, 90, 90, 90}, {6, 6, 10, 90, 90, 90}, "ab", 5, "oF"},
    {"hP", 'P', {5, 5, 7, 90, 90, 120}, {6, 6, 8, 90, 90, 120}, "ab", 5, "oC"},
    {"hR", 'R', {5, 5, 16, 90, 90, 120}, {6, 6, 19, 90, 90, 120}, "ab", 5, "mI"},
    {"cP", 'P', {5, 5, 5, 90, 90, 90}, {6, 6, 6, 90, 90, 90}, "abc", 5, "oC"},
    {"cI", 'I', {5, 5, 5, 90, 90, 90}, {6, 6, 6, 90, 90, 90}, "abc", 5, "oF"},
    {"cF", 'F', {7, 7, 7, 90, 90, 90}, {8, 8, 8, 90, 90, 90}, "abc", 5, "oI"},
};

using Cell7 = std::array<double, 7>;

// Uniform in [lo, hi] from the raw generator output, so that the cells do
// not depend on the library's distributions.
double uniform(std::mt19937& gen, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0);
}

Cell7 make_cell(const Lattice& l, std::mt19937& gen) {
  Cell7 c = {};
  for (std::size_t i = 0; i < 6; ++i) c[i] = std::round(uniform(gen, l.lo[i], l.hi[i]) * 1000.0) / 1000.0;
  const std::string tie = l.tie;
  if (tie.size() >= 2) c[1] = c[0];
  if (tie.size() >= 3) c[2] = c[0];
  return c;
}

using DMat = std::array<std::array<double, 3>, 3>;

DMat metric_of(const Cell7& c) {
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

Cell7 cell_of(const DMat& g) {
  Cell7 c = {};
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
Cell7 primitive_setting(const Cell7& conv, char letter, std::mt19937& gen) {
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

// The cell as given to the analysis: each value the single-precision number
// a summary file holds, for the listing's numerics; as it is for the
// library's.
korvex::Cell to_cell(const Cell7& c, const korvex::Settings& settings = kListing) {
  const bool single = settings.precision == korvex::Precision::single_precision;
  korvex::Cell p;
  for (std::size_t i = 0; i < 6; ++i) p[i] = single ? static_cast<double>(static_cast<float>(c[i])) : c[i];
  return p;
}

// Cells are compared up to the order of the axes and the sense of each axis
// (an angle may turn into its supplement).
bool same_cell(const Pass& got, const Cell7& want, double tol_len, double tol_ang) {
  static const int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const auto edge = [](const auto& c, int i) { return static_cast<double>(c[static_cast<std::size_t>(i)]); };
  // Angle between axes i and j of a cell: alpha is b^c and so on.
  const auto angle = [&edge](const auto& c, int i, int j) { return edge(c, 6 - i - j); };
  const auto fold = [](double a) { return a > 90.0 ? 180.0 - a : a; };
  if (std::fabs(static_cast<double>(got.volume) - want[6]) > 1e-4 * want[6]) return false;
  for (const auto& p : kPerm) {
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) ok = std::fabs(edge(got.cell, i) - edge(want, p[i])) <= tol_len;
    for (int i = 0; i < 3 && ok; ++i) {
      for (int j = i + 1; j < 3 && ok; ++j) {
        ok = std::fabs(fold(angle(got.cell, i, j)) - fold(angle(want, p[i], p[j]))) <= tol_ang;
      }
    }
    if (ok) return true;
  }
  return false;
}

TEST(ClassifyBravais, ExactCellsEndMetricalInTheirOwnLattice) {
  // The listing's numerics reach each lattice within its metrical limit;
  // the library's leave no more than rounding.
  for (const auto& [settings, fom, length, angle] :
       {std::tuple{kListing, 0.01, 0.0015, 0.011}, std::tuple{kDouble, 1e-5, 1e-9, 1e-7}}) {
    std::mt19937 gen(20240611u);
    for (const Lattice& l : kLattices) {
      for (int trial = 0; trial < 3; ++trial) {
        const Cell7 conv = make_cell(l, gen);
        Cell7 want = conv;
        want[6] = cell_of(metric_of(conv))[6];
        const Cell7 prim = primitive_setting(conv, l.letter, gen);
        const struct {
          korvex::Cell cell;
          char letter;
        } inputs[] = {{to_cell(conv, settings), l.letter}, {to_cell(prim, settings), 'P'}};
        for (const auto& in : inputs) {
          const Analysis a = korvex::analyse(in.cell, in.letter, settings);
          SCOPED_TRACE(std::string(l.symbol) + " given as " + in.letter + " in " +
                       (settings.precision == korvex::Precision::single_precision ? "single" : "double") + ": " +
                       describe(a.passes));
          ASSERT_EQ(a.passes.size(), 1u);
          const Pass& p = a.passes[0];
          EXPECT_EQ(p.lattice(), l.symbol);
          EXPECT_TRUE(p.metrical);
          EXPECT_LE(p.fom, fom);
          EXPECT_TRUE(same_cell(p, want, length, angle));
          EXPECT_EQ(closing_cell(a).letter, l.symbol[1]);
        }
      }
    }
  }
}

TEST(ClassifyBravais, PerturbedCellsArePseudoFirstAndEndInTheLowerLattice) {
  std::mt19937 gen(7031u);
  for (const Lattice& l : kLattices) {
    if (l.perturb == 0) continue;
    Cell7 cell = make_cell(l, gen);
    cell[static_cast<std::size_t>(l.perturb)] += 0.3;
    const Analysis a = korvex::analyse(to_cell(cell), l.letter, kListing);
    SCOPED_TRACE(std::string(l.symbol) + ": " + describe(a.passes));
    ASSERT_GE(a.passes.size(), 2u);
    const Pass& first = a.passes.front();
    EXPECT_TRUE(first.succeeded);
    EXPECT_EQ(first.lattice(), l.symbol);
    EXPECT_FALSE(first.metrical);
    EXPECT_GT(first.fom, kListing.metr);
    const Pass& last = a.passes.back();
    EXPECT_TRUE(last.succeeded);
    EXPECT_EQ(last.lattice(), l.lower);
    EXPECT_TRUE(last.metrical);
    EXPECT_EQ(a.result(), &last);
    for (std::size_t i = 1; i + 1 < a.passes.size(); ++i) {
      EXPECT_TRUE(!a.passes[i].succeeded || !a.passes[i].metrical) << "pass " << i + 1;
    }
    // Each pass drops axes of the one before.
    for (std::size_t i = 1; i < a.passes.size(); ++i) EXPECT_LT(a.passes[i].axes_used, a.passes[i - 1].axes_used);
  }
}

}  // namespace
}  // namespace kx
