// Classification: the passes from pseudo to metrical symmetry and the
// conventional cell of each.  Whole analyses for real cells; single passes
// and the relaxation on hand-made axis lists for the guards and the stops.
#include "classify/classify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string_view>
#include <string>
#include <tuple>
#include <vector>

#include "korvex/analysis.h"
#include "tests/support/lattices.h"
#include "tests/support/reduced_lattice.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using korvex::Pass;
using korvex::Row;
using korvex::Analysis;
using korvex::CrystalSystem;
using korvex::StopPoint;
using ReducedLattice = ReducedLatticeOf<float>;
using AxisSearch = AxisSearchOf<float>;
using TwofoldAxis = TwofoldAxisOf<float>;

// The analysis as the listing programs run it: their tolerances and
// arithmetic, no candidate lattices.
constexpr korvex::Settings kListing{2.5f, 0.01f, korvex::Precision::single_precision, false};

// The tolerances of the listing in its own numerics.
const Tolerances<float> kTolerances{2.5f, 0.01f};
// The library's analysis at the same tolerances.
const korvex::Settings kDouble{2.5, 0.01, korvex::Precision::double_precision, false};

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

using testing::crafted;

// The centring letter of the result of an analysis.
char result_letter(const Analysis& a) { return a.result() ? static_cast<char>(a.result()->centring) : '?'; }

// ---------------------------------------------------------------------------
// The conventional cell.

TEST(ClassifyCell, TriclinicCellIsTheIdentityWithSignedZerosInTheInverse) {
  const Analysis a = korvex::analyse({5, 6, 7, 80, 80, 70}, 'P', kListing);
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

}

TEST(ClassifyCell, MonoclinicCellIsItsOwnConventionalCell) {
  const Analysis a = korvex::analyse({5, 6, 7, 90, 100, 90}, 'P', kListing);
  ASSERT_NE(a.result(), nullptr);
  const Pass& p = *a.result();
  EXPECT_EQ(p.system, CrystalSystem::monoclinic);
  EXPECT_EQ(p.centring, korvex::Centring::P);
  EXPECT_TRUE(p.metrical);
  const korvex::Cell want = {5, 6, 7, 90, 100, 90};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(p.cell[i], want[i], 5e-4) << i;
    EXPECT_NEAR(a.reduced[i], want[i], 5e-4) << i;
  }
  EXPECT_NEAR(p.volume, 206.81, 0.005);
  EXPECT_NEAR(a.input_volume, 206.81, 0.005);
}

// Centred monoclinic and orthorhombic results are turned into the C setting.
// Without the turn the monoclinic cell would keep the shorter axis as a' and
// the orthorhombic ones their axes sorted by length with an A or B centring.
TEST(ClassifyCell, CentredCellsEndInTheCSetting) {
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
    EXPECT_EQ(p.centring, korvex::Centring::C);
    EXPECT_EQ(result_letter(a), 'C');
  }
}

// ---------------------------------------------------------------------------
// Single passes on hand-made axis lists: the figure of merit at the limit,
// the guards against incomplete and singular conventional matrices, the
// stops.

TEST(ClassifyPass, FigureOfMeritEqualToTheMetricalLimitIsMetrical) {
  const float metr = kTolerances.metr;
  const struct {
    float delta;
    bool metrical;
  } cases[] = {{metr, true}, {std::nextafter(metr, 1.0f), false}};
  for (const auto& c : cases) {
    const ClassifiedPass classified = testing::one_axis_pass(c.delta, kTolerances);
    const Pass& pass = classified.pass;
    EXPECT_FALSE(classified.stop);
    EXPECT_TRUE(pass.succeeded);
    EXPECT_EQ(pass.lattice(), "mP");
    EXPECT_EQ(pass.fom, c.delta);
    EXPECT_EQ(pass.metrical, c.metrical);
    // The conventional axes as whole rows of the reduced basis.
    EXPECT_EQ(classified.conventional, identity3<int>());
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
    const ClassifiedPass classified = classify_pass<float>(lattice, axes, 9, {90.0f, 90.0f}, kTolerances);
    const Pass& pass = classified.pass;
    EXPECT_FALSE(classified.stop);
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
    const ClassifiedPass classified = classify_pass<float>(lattice, axes, 7, {90.0f, 90.0f}, kTolerances);
    const Pass& pass = classified.pass;
    EXPECT_FALSE(classified.stop);
    EXPECT_FALSE(pass.succeeded);
    EXPECT_EQ(pass.system, CrystalSystem::tetragonal);
    EXPECT_EQ(pass.axes_found, 7);
    EXPECT_EQ(pass.axes_used, 5);
  }
  {
    // Monoclinic: only one candidate row perpendicular to b'.
    ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
    for (RowVectorOf<float>& row : lattice.rows) row = {{0, 0, 3}, 3};
    lattice.rows[18] = {{3, 0, 0}, 3};  // [1 0 0]
    TwofoldAxis unique = crafted({0, 0, 1}, 0);
    unique.unit = {0, 0, 1};
    const std::vector<TwofoldAxis> axes = {unique};
    const ClassifiedPass classified = classify_pass<float>(lattice, axes, 1, {180.0f, 0.0f}, kTolerances);
    EXPECT_FALSE(classified.stop);
    EXPECT_FALSE(classified.pass.succeeded);
    EXPECT_EQ(classified.pass.system, CrystalSystem::monoclinic);
  }
}

// A pass that stops is a value: where it stopped, the text the analysis
// stops with, and a record that did not succeed.
TEST(ClassifyPass, StopsOnImpossibleCounts) {
  const ReducedLattice lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  const std::vector<TwofoldAxis> nine(9, crafted({0, 0, 1}, 0));
  for (std::size_t used : {4u, 6u, 8u}) {
    SCOPED_TRACE(used);
    const ClassifiedPass classified = classify_pass<float>(lattice, std::span<const TwofoldAxis>(nine).first(used), 9,
                                                           {90.0f, 90.0f}, kTolerances);
    ASSERT_TRUE(classified.stop);
    EXPECT_EQ(classified.stop->point, StopPoint::pass_axes);
    EXPECT_EQ(classified.stop->text, " WRONG \"ITEL\" NUMBER ");
    EXPECT_FALSE(classified.pass.succeeded);
    EXPECT_EQ(classified.pass.system, CrystalSystem::triclinic);
    EXPECT_EQ(classified.pass.axes_used, static_cast<int>(used));
  }
}

TEST(ClassifyPass, DeterminantTwoWithoutCentringStops) {
  const ClassifiedPass classified = testing::determinant_two_pass(kTolerances);
  ASSERT_TRUE(classified.stop);
  EXPECT_EQ(classified.stop->point, StopPoint::pass_centring);
  EXPECT_EQ(classified.stop->text, "STOPPED: \"WRONG DETERMINANT!\"");
  EXPECT_FALSE(classified.pass.succeeded);
  EXPECT_EQ(classified.pass.system, CrystalSystem::cubic);
  // The relaxation ends with a pass that stops.
  const std::vector<ClassifiedPass> chain = relax_to_metrical<float>(testing::reduced_lattice({5, 6, 7, 90, 90, 90}), {}, kTolerances);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_FALSE(chain[0].stop);
}

TEST(ClassifyPass, CentringTest) {
  const Matrix3<float> m = {{{1, 1, 0}, {1, -1, 0}, {0, 0, 1}}};  // a C-centred choice
  const struct {
    int modulus;
    Vector3<float> x;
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
  std::vector<TwofoldAxis> axes = testing::axes_with_a_failing_first_pass(lattice);
  const std::vector<TwofoldAxis> given = axes;
  const std::vector<ClassifiedPass> chain = relax_to_metrical<float>(lattice, axes, kTolerances);
  // The caller's list is left as it was.
  for (std::size_t i = 0; i < axes.size(); ++i) EXPECT_EQ(axes[i].direct, given[i].direct);
  std::vector<Pass> passes;
  for (const ClassifiedPass& c : chain) {
    EXPECT_FALSE(c.stop);
    passes.push_back(c.pass);
  }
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
  // Its conventional axes, whole rows of the reduced basis: b' along the
  // axis, and the matrix from the input axes is theirs.
  const Matrix3<int>& t = chain[1].conventional;
  EXPECT_EQ(std::abs(t[1][1]), 1);
  EXPECT_EQ(determinant(t), 1);
  const Matrix3<double> from_input = product(converted<double>(t), converted<double>(lattice.reduced_from_input));
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(second.from_input[i][j], from_input[i][j], 1e-6) << i << j;
}

// ---------------------------------------------------------------------------
// The pseudo-cubic chain.

TEST(ClassifyChain, PseudoCubicCellGoesDownToCentredOrthorhombic) {
  const Analysis a = korvex::analyse({5, 5, 5, 90, 90, 90.5f}, 'P', kListing);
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
  EXPECT_EQ(result_letter(a), 'C');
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

using DMat = testing::Matrix;

DMat metric_of(const Cell7& c) { return testing::metric_of({c[0], c[1], c[2], c[3], c[4], c[5]}); }

DMat transform(const DMat& t, const DMat& g) { return testing::carried(t, g); }

// The cell of a metric with its volume.
Cell7 cell_of(const DMat& g) {
  const korvex::Cell cell = testing::cell_of(g);
  return {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], std::sqrt(testing::determinant(g))};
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
          EXPECT_EQ(result_letter(a), l.symbol[1]);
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
