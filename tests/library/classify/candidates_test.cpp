// The candidate lattices.  First their parts, on lattices given by their
// metric in a basis, with the axes found here in double precision the way
// the search finds them (direct and reciprocal rows of the 37 candidate
// rows, index product 1 or 2, parallel within the tolerance): the groups of
// half turns, the averaged metric and its cell, the order.  Then the
// candidates of whole analyses: random lattices of every Bravais type,
// hand cases, and agreement with the relaxation chain.
#include "classify/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/summary.h"
#include "tests/support/golden.h"
#include "tests/support/lattices.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using korvex::Axis;
using korvex::Row;

constexpr double kDeg = std::numbers::pi / 180.0;
// The angle between the axes of the reduced cell of a body-centred cubic lattice.
const double kBodyCentred = std::acos(-1.0 / 3.0) / kDeg;

Matrix3<double> metric(double a, double b, double c, double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha * kDeg), cb = std::cos(beta * kDeg), cg = std::cos(gamma * kDeg);
  return {
      {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}}};
}

double quadratic(const Matrix3<double>& g, const Row& x) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += static_cast<double>(x[i] * x[j]) * g[i][j];
  return s;
}

// The 37 candidate rows: components -2..2 without common divisor, at most
// one of magnitude 2, the first non-zero one positive.
std::vector<Row> candidate_rows() {
  std::vector<Row> rows;
  for (int u = -2; u <= 2; ++u)
    for (int v = -2; v <= 2; ++v)
      for (int w = -2; w <= 2; ++w) {
        const Row r = {u, v, w};
        const int twos = (std::abs(u) == 2) + (std::abs(v) == 2) + (std::abs(w) == 2);
        const int first = u != 0 ? u : v != 0 ? v : w;
        const int g = std::gcd(std::gcd(std::abs(u), std::abs(v)), std::abs(w));
        if (first > 0 && twos <= 1 && g == 1) rows.push_back(r);
      }
  return rows;
}

// Every pair of a direct row t and a reciprocal row h with index product 1
// or 2 whose angle is within `crit` degrees.
std::vector<Axis> find_axes(const Matrix3<double>& g, double crit = 2.5) {
  static const std::vector<Row> rows = candidate_rows();
  const Matrix3<double> gi = testing::inverse(g);
  std::vector<Axis> axes;
  for (const Row& h : rows) {
    for (const Row& t : rows) {
      const int dot = std::abs(t[0] * h[0]) + std::abs(t[1] * h[1]) + std::abs(t[2] * h[2]);
      if (dot != 1 && dot != 2) continue;
      const double th = t[0] * h[0] + t[1] * h[1] + t[2] * h[2];
      const double c = std::fabs(th) / std::sqrt(quadratic(g, t) * quadratic(gi, h));
      const double delta = std::acos(std::min(c, 1.0)) / kDeg;
      if (delta > crit) continue;
      Axis a;
      a.direct = t;
      a.reciprocal = h;
      a.length = static_cast<float>(std::sqrt(quadratic(g, t)));
      a.dot = dot;
      a.delta = static_cast<float>(delta);
      axes.push_back(a);
    }
  }
  return axes;
}

// R^T G R.
// R^T G R.
Matrix3<double> turned(const Matrix3<double>& g, const Matrix3<int>& r) {
  return testing::carried(testing::transposed(converted<double>(r)), g);
}

double largest_difference(const Matrix3<double>& a, const Matrix3<double>& b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d = std::max(d, std::fabs(a[i][j] - b[i][j]));
  return d;
}

// Lattices in reduced bases, with the counts of their groups of half turns
// by kind: monoclinic, orthorhombic, rhombohedral, tetragonal, hexagonal,
// cubic.  A cubic holohedry has nine monoclinic subgroups, four
// orthorhombic (one on the four-fold axes, three on a four-fold axis and
// two face diagonals), four rhombohedral and three tetragonal ones; a
// hexagonal one has seven monoclinic and three orthorhombic subgroups and
// two of order 6 that belong to no rhombohedral lattice.
struct Lattice {
  const char* name;
  Matrix3<double> g;
  std::array<int, 6> groups;
};

const Lattice kLattices[] = {
    {"aP", metric(5, 6, 7, 80, 85, 75), {0, 0, 0, 0, 0, 0}},
    {"mP", metric(5, 6, 7, 90, 100, 90), {1, 0, 0, 0, 0, 0}},
    {"mC reduced", metric(5, 5, 7, 95, 95, 70), {1, 0, 0, 0, 0, 0}},
    {"oP", metric(5, 6, 7, 90, 90, 90), {3, 1, 0, 0, 0, 0}},
    {"oC reduced", metric(5, 5, 7, 90, 90, 75), {3, 1, 0, 0, 0, 0}},
    {"tP", metric(5, 5, 7, 90, 90, 90), {5, 2, 0, 1, 0, 0}},
    {"hP", metric(5, 5, 7, 90, 90, 120), {7, 3, 0, 0, 1, 0}},
    {"hR reduced", metric(6, 6, 6, 80, 80, 80), {3, 0, 1, 0, 0, 0}},
    {"cP", metric(5, 5, 5, 90, 90, 90), {9, 4, 4, 3, 0, 1}},
    {"cI reduced", metric(5, 5, 5, kBodyCentred, kBodyCentred, kBodyCentred), {9, 4, 4, 3, 0, 1}},
    {"cF reduced", metric(5, 5, 5, 60, 60, 60), {9, 4, 4, 3, 0, 1}},
};

// Upper bound of the ratio of the averaged metric's volume to the volume of
// the metric averaged, for a group whose half turns have deltas up to
// `max_delta` degrees: (1 + 16/3 tan^2 d (1 + tan^2 d))^(3/2).
double ideal_volume_ratio_bound(double max_delta) {
  const double t2 = std::pow(std::tan(max_delta * kDeg), 2);
  return std::pow(1.0 + 16.0 / 3.0 * t2 * (1.0 + t2), 1.5);
}

// ---------------------------------------------------------------------------

TEST(CandidateHalfTurns, IntegralInvolutionsThatKeepTheMetricAndFixTheirRows) {
  struct Case {
    const char* what;
    Matrix3<double> g;
    Row t, h;
  };
  const Case cases[] = {
      {"cubic face diagonal", metric(5, 5, 5, 90, 90, 90), {1, 1, 0}, {1, 1, 0}},
      {"hexagonal a", metric(5, 5, 7, 90, 90, 120), {1, 0, 0}, {2, -1, 0}},
      {"hexagonal long diagonal", metric(5, 5, 7, 90, 90, 120), {2, 1, 0}, {1, 0, 0}},
      {"body-centred cubic four-fold",
       metric(5, 5, 5, kBodyCentred, kBodyCentred, kBodyCentred),
       {0, 1, 1},
       {1, -1, -1}},
      {"face-centred cubic four-fold", metric(5, 5, 5, 60, 60, 60), {1, -1, -1}, {0, 1, 1}},
      {"antiparallel rows", metric(5, 6, 7, 90, 90, 90), {0, 0, 1}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Matrix3<int>> r = half_turn(c.t, c.h);
    ASSERT_TRUE(r.has_value());
    const Matrix3<int> identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Matrix3<int> square = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) square[i][j] += (*r)[i][k] * (*r)[k][j];
    EXPECT_EQ(square, identity);
    // On coordinate columns R fixes the direct row; on reciprocal rows R^T
    // fixes h.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ((*r)[i][0] * c.t[0] + (*r)[i][1] * c.t[1] + (*r)[i][2] * c.t[2], c.t[i]);
      EXPECT_EQ((*r)[0][i] * c.h[0] + (*r)[1][i] * c.h[1] + (*r)[2][i] * c.h[2], c.h[i]);
    }
    EXPECT_LT(largest_difference(turned(c.g, *r), c.g), 1e-9);
    // Trace -1: a half turn.
    EXPECT_EQ((*r)[0][0] + (*r)[1][1] + (*r)[2][2], -1);
  }
  // Rows whose index product is neither +-1 nor +-2 are never parallel.
  EXPECT_FALSE(half_turn({1, 1, 0}, {1, -1, 0}).has_value());
  EXPECT_FALSE(half_turn({1, 1, 1}, {1, 1, 1}).has_value());
}

TEST(CandidateHalfTurns, AnAxisOffItsExactDirectionStillGivesAnIntegralHalfTurn) {
  // A monoclinic cell bent off its right angles by about a degree: the
  // half turn is the same matrix, and the metric it gives back is off by a
  // relative amount of about twice the delta (in radians).
  const Matrix3<double> g = metric(5, 6, 7, 91.0, 100, 90.0);
  const std::vector<Axis> axes = find_axes(g);
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].direct, (Row{0, 1, 0}));
  const std::optional<Matrix3<int>> r = half_turn(axes[0].direct, axes[0].reciprocal);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (Matrix3<int>{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
  const double rel = largest_difference(turned(g, *r), g) / g[2][2];
  EXPECT_GT(rel, 0.0);
  EXPECT_LT(rel, 2.2 * static_cast<double>(axes[0].delta) * kDeg);
}

TEST(CandidateGroups, KindsByNumberOfHalfTurnsAndOrder) {
  struct Case {
    int twofolds, order;
    std::optional<Holohedry> kind;
  };
  const Case cases[] = {
      {1, 2, Holohedry::monoclinic}, {3, 4, Holohedry::orthorhombic}, {3, 6, Holohedry::rhombohedral},
      {5, 8, Holohedry::tetragonal}, {7, 12, Holohedry::hexagonal},   {9, 24, Holohedry::cubic},
      {0, 1, std::nullopt},          {3, 12, std::nullopt},           {1, 4, std::nullopt},
      {2, 4, std::nullopt},          {9, 12, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(holohedry_of(c.twofolds, c.order), c.kind) << c.twofolds << " " << c.order;
}

// The groups found are those of a search over every subset of the axes.
TEST(CandidateGroups, SameAsEverySubsetTried) {
  for (const Lattice& l : kLattices) {
    SCOPED_TRACE(l.name);
    const std::vector<Axis> axes = find_axes(l.g);
    ASSERT_LE(axes.size(), 9u);
    std::vector<std::uint32_t> want;
    for (std::uint32_t s = 1; s < (1u << axes.size()); ++s) {
      const Generated g = generate(axes, s);
      if (!g.finite || g.foreign_twofold || g.twofold_axes != s) continue;
      const std::optional<Holohedry> kind = holohedry_of(std::popcount(s), g.group.order);
      if (!kind || (*kind == Holohedry::rhombohedral && !rhombohedrally_centred(g.group))) continue;
      want.push_back(s);
    }
    std::vector<std::uint32_t> got;
    std::array<int, 6> kinds = {};
    for (const AxisGroup& a : axis_groups(axes)) {
      got.push_back(a.axes);
      ++kinds[static_cast<int>(a.holohedry)];
      double max_delta = 0.0;
      for (std::size_t i = 0; i < axes.size(); ++i)
        if ((a.axes >> i) & 1u) max_delta = std::max(max_delta, axes[i].delta);
      EXPECT_EQ(a.max_delta, max_delta);
      // Every element kept the metric of the exact lattice.
      for (const Matrix3<int>& r : a.group.rotations()) EXPECT_LT(largest_difference(turned(l.g, r), l.g), 1e-8);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(kinds, l.groups);
  }
}

TEST(CandidateGroups, OrderSixGroupsOfHexagonalAndRhombohedralLattices) {
  // Of the hexagonal lattice: primitive along the three-fold axis.
  const std::vector<Axis> hex = find_axes(metric(5, 5, 7, 90, 90, 120));
  int hexagonal_sixes = 0;
  for (std::uint32_t s = 1; s < (1u << hex.size()); ++s) {
    const Generated g = generate(hex, s);
    if (!g.finite || g.twofold_axes != s || g.group.order != 6 || std::popcount(s) != 3) continue;
    ++hexagonal_sixes;
    EXPECT_FALSE(rhombohedrally_centred(g.group));
  }
  EXPECT_EQ(hexagonal_sixes, 2);
  // Of a rhombohedral and a cubic lattice: centred.
  for (const Matrix3<double>& g : {metric(6, 6, 6, 80, 80, 80), metric(5, 5, 5, 90, 90, 90)}) {
    for (const AxisGroup& a : axis_groups(find_axes(g)))
      if (a.holohedry == Holohedry::rhombohedral) {
        EXPECT_TRUE(rhombohedrally_centred(a.group));
      }
  }
}

TEST(CandidateGroups, HalfTurnsThatGenerateNoLatticeGroup) {
  // Two integral half turns in one plane whose product is a shear, of
  // infinite order: no lattice has both.
  std::vector<Axis> axes(2);
  axes[0].direct = axes[0].reciprocal = {1, 0, 0};
  axes[1].direct = {1, 1, 0};
  axes[1].reciprocal = {0, 1, 0};
  const Generated g = generate(axes, 3u);
  EXPECT_FALSE(g.finite);
  // Alone, each is a monoclinic group.
  std::vector<std::uint32_t> groups;
  for (const AxisGroup& a : axis_groups(axes)) groups.push_back(a.axes);
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::uint32_t>{1u, 2u}));
  // An axis whose rows are not parallel in any lattice takes no part.
  std::vector<Axis> bad(1);
  bad[0].direct = {1, 1, 0};
  bad[0].reciprocal = {1, -1, 0};
  EXPECT_TRUE(axis_groups(bad).empty());
}

// ---------------------------------------------------------------------------

TEST(CandidateIdealMetric, KeptByEveryRotationAndEqualToAnExactMetric) {
  std::mt19937 gen(5u);
  for (const Lattice& l : kLattices) {
    SCOPED_TRACE(l.name);
    const std::vector<Axis> axes = find_axes(l.g);
    Matrix3<double> noisy = l.g;
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) {
        const double e = 0.02 * (static_cast<double>(gen()) / 4294967296.0 - 0.5);
        noisy[i][j] += e;
        noisy[j][i] = noisy[i][j];
      }
    for (const AxisGroup& a : axis_groups(axes)) {
      const Matrix3<double> exact = averaged_metric(l.g, a.group.rotations());
      EXPECT_LT(largest_difference(exact, l.g), 1e-9);
      const Matrix3<double> ideal = averaged_metric(noisy, a.group.rotations());
      for (const Matrix3<int>& r : a.group.rotations())
        EXPECT_LT(largest_difference(turned(ideal, r), ideal), 1e-9);
      // Averaging twice changes nothing.
      EXPECT_LT(largest_difference(averaged_metric(ideal, a.group.rotations()), ideal), 1e-9);
      EXPECT_LT(largest_difference(ideal, l.g), 0.02);
    }
  }
}

TEST(CandidateIdealMetric, VolumeGrowsWithinItsBound) {
  // A monoclinic metric bent by delta: the averaged volume is exactly
  // V / cos(delta).
  for (const double bend : {0.3, 1.0, 2.4}) {
    const Matrix3<double> g = metric(5, 6, 7, 90 + bend, 100, 90);
    const std::vector<Axis> axes = find_axes(g);
    ASSERT_EQ(axes.size(), 1u);
    const std::vector<AxisGroup> groups = axis_groups(axes);
    ASSERT_EQ(groups.size(), 1u);
    const double ratio =
        std::sqrt(testing::determinant(averaged_metric(g, groups[0].group.rotations())) / testing::determinant(g));
    EXPECT_NEAR(ratio, 1.0 / std::cos(static_cast<double>(axes[0].delta) * kDeg), 1e-9) << bend;
  }
  // Lattices of every system bent at random by up to the tolerance.
  std::mt19937 gen(11u);
  for (int trial = 0; trial < 40; ++trial) {
    for (const Lattice& l : kLattices) {
      Matrix3<double> g = l.g;
      const double size = 0.15 * (static_cast<double>(gen()) / 4294967296.0);
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
          g[i][j] += size * std::sqrt(g[i][i] * g[j][j]) * (static_cast<double>(gen()) / 4294967296.0 - 0.5);
          g[j][i] = g[i][j];
        }
      const std::vector<Axis> axes = find_axes(g);
      if (axes.size() > 9) continue;
      for (const AxisGroup& a : axis_groups(axes)) {
        const double ratio = std::sqrt(testing::determinant(averaged_metric(g, a.group.rotations())) / testing::determinant(g));
        const double bound = ideal_volume_ratio_bound(a.max_delta);
        EXPECT_GE(ratio, 1.0 - 1e-12) << l.name;
        EXPECT_LE(ratio, bound) << l.name << " delta " << a.max_delta;
      }
    }
  }
}

// ---------------------------------------------------------------------------

TEST(CandidateIdealCell, FixedParametersAreExact) {
  struct Case {
    const char* symbol;
    Matrix3<double> g;
    korvex::Cell want;  // 0 where the value is free
  };
  // Metrics that are symmetric up to rounding, as averages come out.
  const double e = 1e-13;
  const Matrix3<double> tetragonal = {{{25.0 + e, e, -e}, {e, 25.0 - e, e}, {-e, e, 49.0}}};
  const Matrix3<double> hexagonal = {{{25.0, -12.5 + e, e}, {-12.5 + e, 25.0 + e, -e}, {e, -e, 49.0}}};
  const Matrix3<double> cubic = {{{25.0 + e, e, e}, {e, 25.0 - e, e}, {e, e, 25.0 + 2 * e}}};
  const Matrix3<double> monoclinic = {{{25.0, e, -6.0}, {e, 36.0, -e}, {-6.0, -e, 49.0}}};
  const Case cases[] = {
      {"tP", tetragonal, {5, 5, 7, 90, 90, 90}}, {"tI", tetragonal, {5, 5, 7, 90, 90, 90}},
      {"hP", hexagonal, {5, 5, 7, 90, 90, 120}}, {"hR", hexagonal, {5, 5, 7, 90, 90, 120}},
      {"cF", cubic, {5, 5, 5, 90, 90, 90}},      {"oC", tetragonal, {5, 5, 7, 90, 90, 90}},
      {"mC", monoclinic, {5, 6, 7, 90, 0, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::optional<IdealCell> ideal = symmetric_cell(c.g, c.symbol);
    ASSERT_TRUE(ideal.has_value());
    // The angles the system fixes are exact; its equal edges are one value,
    // the mean of those of the metric.
    for (std::size_t i = 0; i < 3; ++i) {
      if (c.want[i] != 0.0) {
        EXPECT_NEAR(ideal->cell[i], c.want[i], 1e-12 * c.want[i]) << i;
      }
    }
    for (std::size_t i = 3; i < 6; ++i) {
      if (c.want[i] != 0.0) {
        EXPECT_EQ(ideal->cell[i], c.want[i]) << i;
      }
    }
    const char family = c.symbol[0];
    if (family == 't' || family == 'h' || family == 'c') {
      EXPECT_EQ(ideal->cell[0], ideal->cell[1]);
    }
    if (family == 'c') {
      EXPECT_EQ(ideal->cell[1], ideal->cell[2]);
    }
    EXPECT_NEAR(ideal->volume, std::sqrt(testing::determinant(c.g)), 1e-3);
  }
  // The free monoclinic angle: cos(beta) = -6 / 35.
  EXPECT_NEAR(symmetric_cell(monoclinic, "mP")->cell[4], std::acos(-6.0 / 35.0) / kDeg, 1e-4);
  // Triclinic: the cell of the metric as it is.
  const std::optional<IdealCell> tri = symmetric_cell(metric(5, 6, 7, 80, 85, 75), "aP");
  const korvex::Cell want = {5, 6, 7, 80, 85, 75};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(tri->cell[i], want[i], 1e-4);
  // A metric that lacks what its system fixes has no cell in that system:
  // nothing is written in.  A ten-thousandth of a degree is not rounding.
  struct Lacking {
    const char* symbol;
    Matrix3<double> g;
  };
  const Lacking lacking[] = {
      {"mC", metric(5, 6, 7, 90.0001, 100, 90)}, {"oP", metric(5, 6, 7, 90, 90, 89.9999)},
      {"tI", metric(5, 5.00001, 7, 90, 90, 90)}, {"hP", metric(5, 5, 7, 90, 90, 120.0001)},
      {"hR", metric(5, 5, 7, 90, 90.0001, 120)}, {"cF", metric(5, 5, 5.00001, 90, 90, 90)},
  };
  for (const Lacking& c : lacking) EXPECT_FALSE(symmetric_cell(c.g, c.symbol).has_value()) << c.symbol;
}

TEST(CandidateIdealCell, ConventionalRotationsKeepTheirSystemsMetric) {
  struct Case {
    const char* symbol;
    int order;
    Matrix3<double> g;  // a metric of the system in its conventional axes
  };
  const Case cases[] = {
      {"aP", 1, metric(5, 6, 7, 80, 85, 75)},   {"mC", 2, metric(5, 6, 7, 90, 100, 90)},
      {"oI", 4, metric(5, 6, 7, 90, 90, 90)},   {"tP", 8, metric(5, 5, 7, 90, 90, 90)},
      {"hP", 12, metric(5, 5, 7, 90, 90, 120)}, {"hR", 6, metric(5, 5, 17, 90, 90, 120)},
      {"cF", 24, metric(5, 5, 5, 90, 90, 90)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const RotationGroup group = conventional_group(c.symbol);
    EXPECT_EQ(group.order, c.order);
    for (const Matrix3<int>& r : group.rotations()) EXPECT_LT(largest_difference(turned(c.g, r), c.g), 1e-12);
    // Averaging a metric of the system gives it back; a bent one comes out
    // with the system's fixed parameters.
    EXPECT_LT(largest_difference(averaged_metric(c.g, group.rotations()), c.g), 1e-12);
  }
  const std::optional<IdealCell> bent = symmetric_cell(
      averaged_metric(metric(5.01, 4.99, 7, 90.5, 89.8, 119.3), conventional_group("hP").rotations()), "hP");
  ASSERT_TRUE(bent.has_value());
  EXPECT_EQ(bent->cell[0], bent->cell[1]);
  EXPECT_EQ(bent->cell[3], 90.0f);
  EXPECT_EQ(bent->cell[4], 90.0f);
  EXPECT_EQ(bent->cell[5], 120.0f);
}

// For every two-fold axis of lattices of every system, bent: b' along the
// axis, a' and c' a reduced basis of the rows that the half turn reverses
// (h.x = 0), the angle between them obtuse, right-handed, |t.h| lattice
// points.
TEST(CandidateIdealCell, MonoclinicSettingsOfEveryAxis) {
  std::mt19937 gen(31u);
  int axes_seen = 0;
  for (const Lattice& l : kLattices) {
    Matrix3<double> g = l.g;
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) {
        g[i][j] += 0.03 * std::sqrt(l.g[i][i] * l.g[j][j]) * (static_cast<double>(gen()) / 4294967296.0 - 0.5);
        g[j][i] = g[i][j];
      }
    for (const Axis& axis : find_axes(g)) {
      SCOPED_TRACE(std::string(l.name) + " " + ::testing::PrintToString(axis.direct) + " " +
                   ::testing::PrintToString(axis.reciprocal));
      ++axes_seen;
      const std::optional<Matrix3<int>> half = half_turn(axis.direct, axis.reciprocal);
      ASSERT_TRUE(half.has_value());
      const std::array<Matrix3<int>, 2> group = {Matrix3<int>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, *half};
      const Matrix3<double> averaged = averaged_metric(g, group);
      const std::optional<Matrix3<int>> m = monoclinic_setting(axis.direct, axis.reciprocal, averaged);
      ASSERT_TRUE(m.has_value());
      const Row& a = (*m)[0];
      const Row& b = (*m)[1];
      const Row& c = (*m)[2];
      const auto index = [](const Row& x, const Row& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
      EXPECT_EQ(index(axis.reciprocal, a), 0);
      EXPECT_EQ(index(axis.reciprocal, c), 0);
      EXPECT_TRUE(b == axis.direct || b == (Row{-axis.direct[0], -axis.direct[1], -axis.direct[2]}));
      const int det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0]);
      EXPECT_EQ(det, std::abs(index(axis.direct, axis.reciprocal)));
      const Matrix3<double>& ac = averaged;
      const double aa = quadratic(ac, a), cc = quadratic(ac, c);
      const double a_c = 0.5 * (quadratic(ac, Row{a[0] + c[0], a[1] + c[1], a[2] + c[2]}) - aa - cc);
      EXPECT_LE(aa, cc * (1 + 1e-12));
      EXPECT_LE(2.0 * std::fabs(a_c), aa * (1 + 1e-12));
      EXPECT_LE(a_c, 0.0);
      // Perpendicular to the axis in the averaged metric.
      const double b_a = 0.5 * (quadratic(ac, Row{a[0] + b[0], a[1] + b[1], a[2] + b[2]}) - aa - quadratic(ac, b));
      EXPECT_NEAR(b_a, 0.0, 1e-9 * aa);
    }
  }
  EXPECT_GT(axes_seen, 40);
}

TEST(CandidateIdealCell, VolumeBoundFigures) {
  EXPECT_DOUBLE_EQ(ideal_volume_ratio_bound(0.0), 1.0);
  EXPECT_NEAR(ideal_volume_ratio_bound(2.5), 1.0153, 5e-4);
  EXPECT_NEAR(ideal_volume_ratio_bound(0.5), 1.0006, 1e-4);
}

// ---------------------------------------------------------------------------

// The system and centring of a Bravais symbol.
void set_lattice(korvex::Candidate& c, std::string_view symbol) {
  using korvex::CrystalSystem;
  switch (symbol[0]) {
    case 'm': c.system = CrystalSystem::monoclinic; break;
    case 'o': c.system = CrystalSystem::orthorhombic; break;
    case 't': c.system = CrystalSystem::tetragonal; break;
    case 'h': c.system = symbol[1] == 'R' ? CrystalSystem::rhombohedral : CrystalSystem::hexagonal; break;
    case 'c': c.system = CrystalSystem::cubic; break;
    default: c.system = CrystalSystem::triclinic; break;
  }
  c.centring = static_cast<korvex::Centring>(symbol[1]);
}

TEST(CandidateOrder, BySymmetryThenDeltaThenAxes) {
  const auto candidate = [](const char* lattice, double delta, std::vector<int> axes) {
    korvex::Candidate c;
    set_lattice(c, lattice);
    c.max_delta = delta;
    c.axes = std::move(axes);
    return c;
  };
  std::vector<korvex::Candidate> list = {
      candidate("aP", 0.0, {}),
      candidate("mP", 0.1, {2}),
      candidate("mC", 0.3, {4}),
      candidate("mI", 0.2, {5}),
      candidate("oP", 0.5, {1, 2, 3}),
      candidate("oC", 0.0, {1, 4, 5}),
      candidate("oI", 0.4, {1, 2, 6}),
      candidate("oF", 0.4, {1, 2, 7}),
      candidate("tP", 0.2, {1, 2, 3, 4, 5}),
      candidate("tI", 0.6, {1, 2, 3, 6, 7}),
      candidate("hR", 0.1, {4, 5, 6}),
      candidate("hP", 0.9, {1, 2, 3, 4, 5, 6, 7}),
      candidate("cP", 0.5, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
      candidate("cI", 0.5, {}),
      candidate("cF", 0.5, {}),
      candidate("mP", 0.1, {1}),
      candidate("mC", 0.0, {6}),
  };
  std::shuffle(list.begin(), list.end(), std::mt19937(3u));
  order_candidates(list);
  std::vector<std::string> got;
  for (const korvex::Candidate& c : list) {
    std::string s = c.lattice();
    for (int a : c.axes) s += std::to_string(a);
    got.push_back(s);
  }
  const std::vector<std::string> want = {"cF",      "cI",    "cP123456789", "hP1234567", "hR456", "tI12367",
                                         "tP12345", "oF127", "oI126",       "oC145",     "oP123", "mC6",
                                         "mI5",     "mC4",   "mP1",         "mP2",       "aP"};
  EXPECT_EQ(got, want);
  EXPECT_LT(symmetry_rank("mC"), symmetry_rank("mP"));
  EXPECT_EQ(symmetry_rank("mI"), symmetry_rank("mC"));
  // A symbol outside the list goes last of its family, before the triclinic cell.
  EXPECT_GT(symmetry_rank("tC"), symmetry_rank("tP"));
  EXPECT_LT(symmetry_rank("tC"), symmetry_rank("oF"));
  EXPECT_LT(symmetry_rank("xX"), symmetry_rank("aP"));
}

// ---------------------------------------------------------------------------
// Candidates of whole analyses.

struct Bravais {
  const char* symbol;
  int twofolds;         // two-fold axes of the lattice
  char letter;          // centring of the conventional cell
  double lo[6], hi[6];  // ranges of the conventional cell
  const char* tie;      // "ab": b = a; "abc": b = c = a
  // Every candidate of the lattice in general position, as "symbol count"
  // (mI as mC).
  const char* candidates;
};

const Bravais kBravais[] = {
    {"aP", 0, 'P', {5, 6.5, 8, 70, 76, 82}, {6, 7.5, 9, 74, 80, 86}, "", "aP1"},
    {"mP", 1, 'P', {5, 6.5, 8, 90, 98, 90}, {6, 7.5, 9, 90, 104, 90}, "", "mP1 aP1"},
    {"mC", 1, 'C', {7, 5, 9, 90, 98, 90}, {8, 6, 10, 90, 104, 90}, "", "mC1 aP1"},
    {"oP", 3, 'P', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", "oP1 mP3 aP1"},
    {"oC", 3, 'C', {5, 7, 8.5, 90, 90, 90}, {5.5, 7.5, 9.5, 90, 90, 90}, "", "oC1 mC2 mP1 aP1"},
    {"oI", 3, 'I', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", "oI1 mC3 aP1"},
    {"oF", 3, 'F', {5, 6.5, 8, 90, 90, 90}, {6, 7.5, 9, 90, 90, 90}, "", "oF1 mC3 aP1"},
    {"tP", 5, 'P', {5, 5, 7, 90, 90, 90}, {6, 6, 8, 90, 90, 90}, "ab", "tP1 oC1 oP1 mC2 mP3 aP1"},
    {"tI", 5, 'I', {5, 5, 9, 90, 90, 90}, {6, 6, 10, 90, 90, 90}, "ab", "tI1 oF1 oI1 mC5 aP1"},
    {"hP", 7, 'P', {5, 5, 7, 90, 90, 120}, {6, 6, 8, 90, 90, 120}, "ab", "hP1 oC3 mC6 mP1 aP1"},
    {"hR", 3, 'R', {5, 5, 16, 90, 90, 120}, {6, 6, 19, 90, 90, 120}, "ab", "hR1 mC3 aP1"},
    {"cP", 9, 'P', {5, 5, 5, 90, 90, 90}, {6, 6, 6, 90, 90, 90}, "abc", "cP1 hR4 tP3 oC3 oP1 mC6 mP3 aP1"},
    {"cI", 9, 'I', {5, 5, 5, 90, 90, 90}, {6, 6, 6, 90, 90, 90}, "abc", "cI1 hR4 tI3 oF3 oI1 mC9 aP1"},
    {"cF", 9, 'F', {7, 7, 7, 90, 90, 90}, {8, 8, 8, 90, 90, 90}, "abc", "cF1 hR4 tI3 oF1 oI3 mC9 aP1"},
};

double uniform(std::mt19937& gen, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0);
}

korvex::Cell cell_of(const Matrix3<double>& g) {
  const double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  return {static_cast<float>(a),
          static_cast<float>(b),
          static_cast<float>(c),
          static_cast<float>(std::acos(g[1][2] / (b * c)) / kDeg),
          static_cast<float>(std::acos(g[0][2] / (a * c)) / kDeg),
          static_cast<float>(std::acos(g[0][1] / (a * b)) / kDeg)};
}

Matrix3<double> metric_of_cell(const korvex::Cell& c) { return metric(c[0], c[1], c[2], c[3], c[4], c[5]); }

// A random lattice of a Bravais type given to the analysis, with the metric
// of its input axes before and after a perturbation.
struct Sample {
  korvex::Cell input = {};  // as given to the analysis
  char letter = 'P';
  Matrix3<double> exact = {};  // the unperturbed metric of the input axes
};

// The lattice either in its conventional cell with its centring letter or
// in a primitive setting sheared at random (the analysis reduces both);
// the metric perturbed by up to `bend` degrees: each G_ij moves by up to
// bend (in radians) times |a_i| |a_j|.
// The primitive axes of a centred cell in terms of its axes.
Matrix3<double> primitive_from(char letter) {
  const double third = 1.0 / 3.0;
  if (letter == 'I') return {{{1, 0, 0}, {0, 1, 0}, {0.5, 0.5, 0.5}}};
  if (letter == 'C') return {{{1, 0, 0}, {0.5, 0.5, 0}, {0, 0, 1}}};
  if (letter == 'F') return {{{0.5, 0, 0.5}, {0.5, 0.5, 0}, {0, 0.5, 0.5}}};
  if (letter == 'R')
    return {{{2 * third, third, third}, {-third, third, third}, {-third, -2 * third, third}}};
  return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

Sample make_sample(const Bravais& b, bool conventional, double bend, std::mt19937& gen) {
  // A cell that is by chance close to a lattice of higher symmetry (more
  // axes within a margin above the tolerance among the rows of a primitive
  // cell) is drawn again.
  Matrix3<double> g;
  for (;;) {
    std::array<double, 6> c = {};
    for (std::size_t i = 0; i < 6; ++i) c[i] = uniform(gen, b.lo[i], b.hi[i]);
    const std::string tie = b.tie;
    if (tie.size() >= 2) c[1] = c[0];
    if (tie.size() >= 3) c[2] = c[0];
    g = metric(c[0], c[1], c[2], c[3], c[4], c[5]);
    if (find_axes(testing::carried(primitive_from(b.letter), g), 3.5).size() <=
        static_cast<std::size_t>(b.twofolds))
      break;
  }
  Matrix3<double> t = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Sample s;
  s.letter = b.letter;
  if (!conventional) {
    t = primitive_from(b.letter);
    for (int n = 0; n < 3; ++n) {
      Matrix3<double> shear = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
      const int i = static_cast<int>(gen() % 3);
      shear[i][(i + 1 + static_cast<int>(gen() % 2)) % 3] = gen() % 2 == 0 ? 1.0 : -1.0;
      Matrix3<double> next = {};
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
          for (int m = 0; m < 3; ++m) next[r][k] += shear[r][m] * t[m][k];
      t = next;
    }
    s.letter = 'P';
  }
  Matrix3<double> bent = g;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      bent[i][j] += bend * kDeg * std::sqrt(g[i][i] * g[j][j]) * uniform(gen, -1.0, 1.0);
      bent[j][i] = bent[i][j];
    }
  s.input = cell_of(testing::carried(t, bent));
  // The exact lattice in the axes the analysis is given.
  s.exact = testing::carried(t, g);
  if (bend == 0.0) s.exact = metric_of_cell(s.input);
  return s;
}

// "symbol count" for each lattice among the candidates, in the order of
// first appearance.  mI counts as mC: which of the two settings of a
// centred monoclinic cell a pass finds depends on which rows happen to be
// shortest.
std::string symbol_counts(const std::vector<korvex::Candidate>& candidates) {
  std::vector<std::pair<std::string, int>> counts;
  for (const korvex::Candidate& c : candidates) {
    const std::string symbol = c.lattice() == "mI" ? "mC" : c.lattice();
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == symbol; });
    if (it == counts.end())
      counts.emplace_back(symbol, 1);
    else
      ++it->second;
  }
  std::string out;
  for (const auto& [symbol, n] : counts) out += (out.empty() ? "" : " ") + symbol + std::to_string(n);
  return out;
}

// The parameters that the lattice system of `symbol` fixes hold exactly.
void expect_exactly_symmetric(const korvex::Cell& c, const std::string& symbol) {
  switch (symbol[0]) {
    case 'c':
      EXPECT_EQ(c[1], c[0]);
      EXPECT_EQ(c[2], c[0]);
      [[fallthrough]];
    case 'o':
      EXPECT_EQ(c[4], 90.0f);
      [[fallthrough]];
    case 'm':
      EXPECT_EQ(c[3], 90.0f);
      EXPECT_EQ(c[5], 90.0f);
      break;
    case 't':
      EXPECT_EQ(c[1], c[0]);
      EXPECT_EQ(c[3], 90.0f);
      EXPECT_EQ(c[4], 90.0f);
      EXPECT_EQ(c[5], 90.0f);
      break;
    case 'h':
      EXPECT_EQ(c[1], c[0]);
      EXPECT_EQ(c[3], 90.0f);
      EXPECT_EQ(c[4], 90.0f);
      EXPECT_EQ(c[5], 120.0f);
      break;
    default:
      break;
  }
}

// The rotations of a candidate (those its axes generate), seen from its
// conventional axes, are the rotations of its lattice system there:
// T^T S = R T^T for T the conventional axes in the reduced ones.
void expect_conventional_rotations(const korvex::Analysis& a, const korvex::Candidate& c) {
  std::uint32_t mask = 0;
  for (int i : c.axes) mask |= 1u << (i - 1);
  const Generated g = generate(a.axes, mask);
  ASSERT_TRUE(g.finite);
  const std::optional<Matrix3<int>> t = conventional_from_reduced(a, c.from_input);
  ASSERT_TRUE(t.has_value());
  const RotationGroup own = conventional_group(c.lattice());
  ASSERT_EQ(g.group.order, own.order);
  for (const Matrix3<int>& r : g.group.rotations()) {
    bool matched = false;
    for (const Matrix3<int>& s : own.rotations()) {
      bool same = true;
      for (int i = 0; i < 3 && same; ++i)
        for (int j = 0; j < 3 && same; ++j) {
          int lhs = 0, rhs = 0;
          for (int k = 0; k < 3; ++k) {
            lhs += (*t)[k][i] * s[k][j];
            rhs += r[i][k] * (*t)[j][k];
          }
          same = lhs == rhs;
        }
      matched = matched || same;
    }
    EXPECT_TRUE(matched);
  }
}

// Properties of the candidates of one analysis of a lattice of type `b`
// bent by up to `bend` degrees.
void expect_candidates_of(const Bravais& b, const Sample& s, double bend) {
  const korvex::Analysis a = korvex::analyse(s.input, s.letter);
  ASSERT_EQ(a.status, korvex::Status::analysed);
  const std::vector<korvex::Candidate>& list = a.candidates;
  // Every lattice whose rotations the true lattice has, once.
  EXPECT_EQ(symbol_counts(list), b.candidates);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().lattice(), "aP");
  EXPECT_EQ(list.back().max_delta, 0.0f);
  std::vector<std::vector<int>> axis_sets;
  for (const korvex::Candidate& c : list) {
    SCOPED_TRACE(c.lattice());
    axis_sets.push_back(c.axes);
    expect_exactly_symmetric(c.ideal_cell, c.lattice());
    if (c.lattice() != "aP") expect_conventional_rotations(a, c);
    // The averaged metric keeps the volume within its bound (up to the
    // single-precision volume of the conventional cell).
    EXPECT_GE(c.ideal_volume, c.volume * (1.0 - 5e-5));
    EXPECT_LE(c.ideal_volume, c.volume * (ideal_volume_ratio_bound(c.max_delta) + 5e-5));
  }
  std::sort(axis_sets.begin(), axis_sets.end());
  EXPECT_EQ(std::adjacent_find(axis_sets.begin(), axis_sets.end()), axis_sets.end());

  // The true lattice comes first, its delta about the bend, its ideal cell
  // the exact cell within the bend.
  const korvex::Candidate& top = list.front();
  ASSERT_EQ(top.lattice(), b.symbol);
  if (bend == 0.0) {
    // Only the rounding of the cell given and of the reduced metric (kept
    // to 0.001 square Angstrom).
    EXPECT_LE(top.max_delta, 0.05f);
  } else {
    EXPECT_LE(top.max_delta, 4.0 * bend);
  }
  const korvex::Cell want = cell_of(testing::carried(top.from_input, s.exact));
  const double length_tol = bend == 0.0 ? 2e-5 : 3.0 * bend * kDeg;
  const double angle_tol = bend == 0.0 ? 2e-3 : 3.0 * bend;
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(top.ideal_cell[i], want[i], length_tol * static_cast<double>(want[i])) << i;
  for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(top.ideal_cell[i], want[i], angle_tol) << i;
}

TEST(CandidateLattices, EveryBravaisTypeExactInRandomSettings) {
  std::mt19937 gen(20261217u);
  for (const Bravais& b : kBravais) {
    for (int trial = 0; trial < 4; ++trial) {
      const bool conventional = trial % 2 == 0;
      const Sample s = make_sample(b, conventional, 0.0, gen);
      SCOPED_TRACE(std::string(b.symbol) + (conventional ? " conventional" : " sheared primitive"));
      expect_candidates_of(b, s, 0.0);
    }
  }
}

TEST(CandidateLattices, EveryBravaisTypeBentWithinTheTolerance) {
  std::mt19937 gen(4099u);
  for (const Bravais& b : kBravais) {
    for (int trial = 0; trial < 6; ++trial) {
      const bool conventional = trial % 2 == 0;
      const double bend = uniform(gen, 0.05, 0.6);
      const Sample s = make_sample(b, conventional, bend, gen);
      SCOPED_TRACE(std::string(b.symbol) + (conventional ? " conventional" : " sheared primitive") +
                   ", bent by " + std::to_string(bend));
      expect_candidates_of(b, s, bend);
    }
  }
}

// The candidates of an analysis as "symbol delta" in order, deltas to 0.001
// degree.
std::string listing(const korvex::Analysis& a) {
  std::string out;
  for (const korvex::Candidate& k : a.candidates) {
    char delta[16];
    std::snprintf(delta, sizeof delta, "%.3f", static_cast<double>(k.max_delta));
    out += (out.empty() ? "" : ", ") + k.lattice() + " " + delta;
  }
  return out;
}

// The symbols of the candidates, sorted: which lattices are listed.
std::vector<std::string> symbols(const korvex::Analysis& a) {
  std::vector<std::string> out;
  for (const korvex::Candidate& k : a.candidates) out.push_back(k.lattice());
  std::sort(out.begin(), out.end());
  return out;
}

// The analysis in the listing's numerics.
const korvex::Settings kSingle{2.5, 0.01, korvex::Precision::single_precision, true};

// Hand cases: every candidate with its largest delta, in the listing order.
TEST(CandidateLattices, HandCases) {
  struct Case {
    const char* what;
    korvex::Cell cell;
    char letter;
    const char* candidates;  // "symbol delta" in order, deltas to 0.001 degree
  };
  const Case cases[] = {
      {"the pseudo-cubic solution of the sample: cubic within 0.5 degree, metrically C-centred orthorhombic",
       {5, 5, 5, 90, 90, 90.5f},
       'X',
       "cP 0.500, hR 0.353, hR 0.353, hR 0.353, hR 0.353, tP 0.500, tP 0.500, tP 0.500, oC 0.000, oC 0.500, "
       "oC 0.500, oP 0.500, mC 0.000, mC 0.000, mC 0.353, mC 0.353, mC 0.353, mC 0.353, mP 0.000, mP 0.500, "
       "mP 0.500, aP 0.000"},
      {"rutile, tetragonal P",
       {4.5937f, 4.5937f, 2.9587f, 90, 90, 90},
       'P',
       "tP 0.000, oC 0.000, oP 0.000, mC 0.000, mC 0.000, mP 0.000, mP 0.000, mP 0.000, aP 0.000"},
      {"calcite on hexagonal axes",
       {4.9896f, 4.9896f, 17.061f, 90, 90, 120},
       'R',
       "hR 0.000, mI 0.000, mI 0.000, mI 0.000, aP 0.000"},
      {"orthorhombic, tetragonal within 0.57 degree",
       {5, 5.05f, 7, 90, 90, 90},
       'P',
       "tP 0.571, oC 0.571, oP 0.000, mC 0.571, mC 0.571, mP 0.000, mP 0.000, mP 0.000, aP 0.000"},
      {"a C cell found as mI", {8.56f, 12.96f, 7.21f, 90, 116.1f, 90}, 'C', "mI 0.000, aP 0.000"},
      {"triclinic", {5.42f, 6.13f, 7.01f, 82.3f, 76.5f, 69.8f}, 'P', "aP 0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The deltas to 0.001 degree as the listing's numerics find them; the
    // library's find the same lattices.
    EXPECT_EQ(listing(korvex::analyse(c.cell, c.letter, kSingle)), c.candidates);
    EXPECT_EQ(symbols(korvex::analyse(c.cell, c.letter)), symbols(korvex::analyse(c.cell, c.letter, kSingle)));
  }
}

TEST(CandidateLattices, IdealCellsOfThePseudoCubicSolution) {
  const korvex::Analysis a = korvex::analyse({5, 5, 5, 90, 90, 90.5f}, 'X');
  ASSERT_FALSE(a.candidates.empty());
  // Cubic: the mean edge and right angles; the volume a little larger.
  const korvex::Candidate& cubic = a.candidates.front();
  EXPECT_EQ(cubic.lattice(), "cP");
  EXPECT_EQ(cubic.ideal_cell, (korvex::Cell{5, 5, 5, 90, 90, 90}));
  EXPECT_NEAR(cubic.volume, 124.995f, 0.001f);
  EXPECT_EQ(cubic.ideal_volume, 125.0f);
  for (const korvex::Candidate& c : a.candidates) {
    SCOPED_TRACE(c.lattice() + " " + std::to_string(c.max_delta));
    if (c.lattice() == "hR") {
      // The rhombohedral cell of a cube stretched along a body diagonal.
      EXPECT_NEAR(c.ideal_cell[2], 8.66f, 0.03f);
      EXPECT_NEAR(c.ideal_cell[0], 7.07f, 0.02f);
    } else if (c.lattice() == "oC" && c.max_delta == 0.0) {
      // The metrical result: its cell holds already.
      for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(c.ideal_cell[i], c.cell[i], 1e-4f) << i;
    }
  }
}

// The group of rotations that the half turns of some axes (1-based numbers)
// generate, closed here by plain multiplication: nothing when a half turn
// is not integral or the group passes 24 elements.
std::optional<std::vector<Matrix3<int>>> closed_group(const std::vector<Axis>& axes, const std::vector<int>& numbers) {
  std::vector<Matrix3<int>> generators;
  for (int n : numbers) {
    const Row& t = axes[static_cast<std::size_t>(n - 1)].direct;
    const Row& h = axes[static_cast<std::size_t>(n - 1)].reciprocal;
    const int th = t[0] * h[0] + t[1] * h[1] + t[2] * h[2];
    Matrix3<int> r = {};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        if (th == 0 || (2 * t[i] * h[j]) % th != 0) return std::nullopt;
        r[i][j] = 2 * t[i] * h[j] / th - (i == j ? 1 : 0);
      }
    generators.push_back(r);
  }
  std::vector<Matrix3<int>> group = {Matrix3<int>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  for (std::size_t k = 0; k < group.size(); ++k)
    for (const Matrix3<int>& g : generators) {
      Matrix3<int> p = {};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int m = 0; m < 3; ++m) p[i][j] += group[k][i][m] * g[m][j];
      if (std::find(group.begin(), group.end(), p) != group.end()) continue;
      if (group.size() == 24) return std::nullopt;
      group.push_back(p);
    }
  return group;
}

// A candidate's (or a pass's) conventional axes seen in the metric that
// the rotations of its axes keep, worked out here from the reduced metric.
struct AveragedSetting {
  Matrix3<double> reduced = {};       // the metric of the reduced axes
  Matrix3<double> axes = {};          // conventional axes in the reduced basis, whole numbers
  Matrix3<double> conventional = {};  // the averaged metric in those axes
  // The largest error, in degrees, of the angles the lattice system fixes
  // (and, for a monoclinic lattice, 90 when b' is not along the two-fold).
  double angle_error = 0.0;
};

AveragedSetting averaged_setting(const korvex::Analysis& a, const std::vector<Matrix3<int>>& rotations,
                                 const korvex::Matrix& from_input, const std::string& symbol,
                                 const Row& twofold) {
  AveragedSetting out;
  // The input metric as the analysis has it (in single precision), in the
  // reduced axes.
  out.reduced = reduced_metric(a);
  out.axes = testing::product(from_input, testing::inverse(a.reduced_from_input));
  for (auto& row : out.axes)
    for (double& x : row) x = std::round(x);
  Matrix3<double> averaged = {};
  for (const Matrix3<int>& r : rotations) {
    const Matrix3<double> t = turned(out.reduced, r);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) averaged[i][j] += t[i][j] / static_cast<double>(rotations.size());
  }
  out.conventional = testing::carried(out.axes, averaged);
  const korvex::Cell cell = cell_of(out.conventional);
  const auto off = [&](std::size_t i, double want) {
    out.angle_error = std::max(out.angle_error, std::fabs(static_cast<double>(cell[i]) - want));
  };
  switch (symbol[0]) {
    case 'm':
      off(3, 90);
      off(5, 90);
      // b' along the two-fold axis: b' x t = 0.
      for (int i = 0; i < 3; ++i)
        if (out.axes[1][(i + 1) % 3] * twofold[(i + 2) % 3] != out.axes[1][(i + 2) % 3] * twofold[(i + 1) % 3])
          out.angle_error = 90.0;
      break;
    case 'h':
      off(3, 90);
      off(4, 90);
      off(5, 120);
      break;
    default:
      off(3, 90);
      off(4, 90);
      off(5, 90);
      break;
  }
  return out;
}

// The order of the rotation group of a lattice system.
std::size_t group_order(const std::string& symbol) {
  const std::map<char, std::size_t> orders = {{'m', 2}, {'o', 4}, {'t', 8}, {'c', 24}};
  if (symbol == "hP") return 12;
  if (symbol == "hR") return 6;
  const auto it = orders.find(symbol[0]);
  return it == orders.end() ? 0 : it->second;
}

bool one_of_the_fourteen(const std::string& symbol) {
  static const std::vector<std::string> kFourteen = {"aP", "mP", "mC", "mI", "oP", "oC", "oI", "oF",
                                                     "tP", "tI", "hP", "hR", "cP", "cI", "cF"};
  return std::find(kFourteen.begin(), kFourteen.end(), symbol) != kFourteen.end();
}

// Every candidate is a Bravais lattice whose axes generate the rotations of
// its system, with conventional axes that are a setting of it in the
// metric averaged over those rotations: the angles its system fixes hold
// there within 1e-4 degree, the monoclinic unique axis is b', and the
// ideal cell is that metric.  Its volume grows by exactly 1 / cos delta for
// a monoclinic lattice (delta that of its axis), and within the bound of
// the largest delta otherwise.
void expect_settings_of_lattices(const korvex::Analysis& a) {
  ASSERT_EQ(a.status, korvex::Status::analysed);
  for (const korvex::Candidate& c : a.candidates) {
    std::string axes;
    for (int i : c.axes) axes += " " + std::to_string(i);
    SCOPED_TRACE(c.lattice() + " on axes" + axes);
    EXPECT_TRUE(one_of_the_fourteen(c.lattice()));
    if (c.lattice() == "aP" || !one_of_the_fourteen(c.lattice())) continue;
    const std::optional<std::vector<Matrix3<int>>> rotations = closed_group(a.axes, c.axes);
    ASSERT_TRUE(rotations.has_value());
    EXPECT_EQ(rotations->size(), group_order(c.lattice()));
    const Axis& first = a.axes[static_cast<std::size_t>(c.axes.front() - 1)];
    const AveragedSetting setting = averaged_setting(a, *rotations, c.from_input, c.lattice(), first.direct);
    EXPECT_LE(setting.angle_error, 1e-4);
    const korvex::Cell want = cell_of(setting.conventional);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(c.ideal_cell[i], want[i], 1e-5 * static_cast<double>(want[i])) << i;
    for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(c.ideal_cell[i], want[i], 1e-4) << i;
    const double volume = std::sqrt(testing::determinant(testing::carried(setting.axes, setting.reduced)));
    if (c.lattice()[0] == 'm') {
      const Row& t = first.direct;
      const Row& h = first.reciprocal;
      const double cos_delta =
          std::fabs(t[0] * h[0] + t[1] * h[1] + t[2] * h[2]) /
          std::sqrt(quadratic(setting.reduced, t) * quadratic(testing::inverse(setting.reduced), h));
      EXPECT_NEAR(c.ideal_volume, volume / cos_delta, 2e-5 * volume);
    } else {
      EXPECT_GE(c.ideal_volume, volume * (1.0 - 2e-5));
      EXPECT_LE(c.ideal_volume, volume * (ideal_volume_ratio_bound(c.max_delta) + 2e-5));
    }
  }
}

// A cell with nearly equal edges and angles near 60, 90, 109.47 and 120
// degrees, often pseudo-symmetric at the edge of the tolerance.
korvex::Cell near_special_cell(std::mt19937& gen) {
  const double angles[] = {90, 60, 120, 109.47};
  const double a = uniform(gen, 3, 20);
  const int kind = static_cast<int>(gen() % 4);
  const double b = kind != 0 ? a * uniform(gen, 0.97, 1.03) : uniform(gen, 3, 20);
  const double c = kind > 1 ? a * uniform(gen, 0.97, 1.03) : uniform(gen, 3, 20);
  korvex::Cell cell = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), 0, 0, 0};
  for (std::size_t i = 3; i < 6; ++i) cell[i] = static_cast<float>(angles[gen() % 4] + uniform(gen, -2, 2));
  return cell;
}

// Every successful pass of the chain whose axes make a group of its crystal
// family is a candidate on those axes, with a largest delta equal to its
// figure of merit: as the pass has it (lattice, cell, volume, matrices)
// where the pass's axes are a setting of its lattice in the averaged
// metric, else in another setting, the pass's own not being one.  A pass
// whose axes make no such group is no candidate of its family.  A
// monoclinic pass stands on its last axis.
void expect_chain_among_candidates(const korvex::Analysis& a) {
  ASSERT_EQ(a.status, korvex::Status::analysed);
  const std::vector<AxisGroup> groups = axis_groups(a.axes);
  for (const korvex::Pass& p : a.passes) {
    if (!p.succeeded || p.axes_used == 0) continue;
    std::vector<int> want;
    std::uint32_t mask = 0;
    const std::size_t first = p.axes_used <= 2 ? static_cast<std::size_t>(p.axes_used - 1) : 0;
    for (std::size_t k = first; k < static_cast<std::size_t>(p.axes_used); ++k) {
      for (std::size_t i = 0; i < a.axes.size(); ++i)
        if (a.axes[i].direct == p.axes[k].direct && a.axes[i].reciprocal == p.axes[k].reciprocal) {
          want.push_back(static_cast<int>(i) + 1);
          mask |= 1u << i;
        }
    }
    std::sort(want.begin(), want.end());
    const std::string symbol = p.lattice();
    SCOPED_TRACE(symbol + " pass on " + std::to_string(p.axes_used) + " axes");
    const auto it = std::find_if(a.candidates.begin(), a.candidates.end(), [&](const korvex::Candidate& c) {
      return c.axes == want && c.lattice()[0] == symbol[0];
    });
    const bool group = std::any_of(groups.begin(), groups.end(), [&](const AxisGroup& g) {
      static constexpr char kFamily[] = {'m', 'o', 'h', 't', 'h', 'c'};  // in the order of Holohedry
      return g.axes == mask && kFamily[static_cast<int>(g.holohedry)] == symbol[0];
    });
    if (!group) {
      EXPECT_EQ(it, a.candidates.end());
      continue;
    }
    ASSERT_NE(it, a.candidates.end());
    EXPECT_EQ(it->max_delta, p.fom);
    if (it->from_input == p.from_input) {
      EXPECT_EQ(it->lattice(), symbol);
      EXPECT_EQ(it->cell, p.cell);
      EXPECT_EQ(it->volume, p.volume);
      EXPECT_EQ(it->to_input, p.to_input);
    } else {
      const std::optional<std::vector<Matrix3<int>>> rotations = closed_group(a.axes, want);
      ASSERT_TRUE(rotations.has_value());
      const Row& twofold = a.axes[static_cast<std::size_t>(want.front() - 1)].direct;
      EXPECT_TRUE(!one_of_the_fourteen(symbol) ||
                  averaged_setting(a, *rotations, p.from_input, symbol, twofold).angle_error > 1e-4);
    }
  }
}

// Analyses of random cells, each given to `check`: lattices of every
// Bravais type in random settings bent by up to `max_bend` degrees, then
// cells near special metrics analysed within each of `crits`.
template <class Check>
void for_random_analyses(std::mt19937& gen, int trials_per_type, double max_bend, int near_special_cells,
                         std::initializer_list<float> crits, Check check) {
  for (const Bravais& b : kBravais) {
    for (int trial = 0; trial < trials_per_type; ++trial) {
      const double bend = uniform(gen, 0.0, max_bend);
      const Sample s = make_sample(b, trial % 2 == 0, bend, gen);
      SCOPED_TRACE(std::string(b.symbol) + " bent by " + std::to_string(bend));
      check(korvex::analyse(s.input, s.letter));
    }
  }
  for (int trial = 0; trial < near_special_cells; ++trial) {
    const korvex::Cell cell = near_special_cell(gen);
    for (const float crit : crits) {
      korvex::Settings settings;
      settings.crit = crit;
      const korvex::Analysis a = korvex::analyse(cell, 'P', settings);
      if (a.status != korvex::Status::analysed) continue;
      SCOPED_TRACE(::testing::PrintToString(cell) + " within " + std::to_string(crit));
      check(a);
    }
  }
}

TEST(CandidateLattices, EverySettingIsOneOfItsLatticeInTheAveragedMetric) {
  std::mt19937 gen(1812u);
  for_random_analyses(gen, 60, 2.5, 3000, {2.5f, 5.0f}, expect_settings_of_lattices);
}

// Cells whose chain passes have axes that are no setting of their lattice
// or no lattice at all: every candidate with its largest delta.
TEST(CandidateLattices, SettingsOfHandCases) {
  struct Case {
    const char* what;
    korvex::Cell cell;
    char letter;
    float crit;
    const char* candidates;  // "symbol delta" in order, deltas to 0.001 degree
  };
  const Case cases[] = {
      {"a monoclinic pass on an axis of index product 2 whose c' is not in the plane of the two-fold: "
       "the lattice is centred along that axis",
       {23.8098f, 2.4983f, 10.2357f, 76.769f, 114.981f, 105.944f},
       'P',
       2.5f,
       "mC 1.473, mP 2.389, aP 0.000"},
      {"a hexagonal pass on seven axes whose half turns make no group (it was hI)",
       {5.33f, 9.18f, 28.85f, 90, 93.25f, 90},
       'C',
       5.0f,
       "hP 3.250, oF 2.047, oC 3.250, oC 3.250, oC 3.250, mC 0.000, mC 1.643, mC 1.643, mI 2.047, mC 2.047, "
       "mC 2.825, mC 2.825, mC 3.250, mP 3.250, aP 0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto precision : {korvex::Precision::single_precision, korvex::Precision::double_precision}) {
      const korvex::Analysis a = korvex::analyse(c.cell, c.letter, {c.crit, 0.01, precision});
      // The deltas to 0.001 degree as the listing's numerics find them.
      if (precision == korvex::Precision::single_precision) {
        EXPECT_EQ(listing(a), c.candidates);
      }
      expect_settings_of_lattices(a);
      expect_chain_among_candidates(a);
    }
  }
  // The first: V / cos delta with V that of the centred cell, twice the
  // input cell's volume.  In double precision its direct row [1 0 0] is in
  // one axis only, with (2 0 -1), its reciprocal row of smaller delta.
  const korvex::Analysis a = korvex::analyse(cases[0].cell, 'P');
  ASSERT_FALSE(a.candidates.empty());
  const korvex::Candidate& centred = a.candidates.front();
  EXPECT_EQ(centred.axes, std::vector<int>{1});
  ASSERT_EQ(a.axes.size(), 1u);
  EXPECT_EQ(a.axes[0].reciprocal, (korvex::Row{2, 0, -1}));
  EXPECT_NEAR(centred.volume, 2.0 * a.input_volume, 0.01);
  EXPECT_NEAR(centred.ideal_volume, 1052.749f, 0.002f);
  EXPECT_EQ(centred.ideal_cell[3], 90.0f);
  EXPECT_EQ(centred.ideal_cell[5], 90.0f);
}

TEST(CandidateLattices, TheChainsOfTheSampleAreAmongTheCandidates) {
  std::istringstream sum(testing::read_file(testing::source_path("examples/SAMPLE.SUM")));
  std::string line;
  int solutions = 0;
  while (std::getline(sum, line)) {
    // The values as the listing programs read them.
    const std::optional<korvex::SummaryRecord> r =
        korvex::parse_summary_record(line, korvex::Precision::single_precision);
    ASSERT_TRUE(r) << line;
    ++solutions;
    SCOPED_TRACE("solution " + std::to_string(solutions));
    const korvex::Cell cell = r->cell;
    for (const auto precision : {korvex::Precision::double_precision, korvex::Precision::single_precision}) {
      korvex::Settings settings;
      settings.precision = precision;
      expect_chain_among_candidates(korvex::analyse(cell, r->centring, settings));
    }
  }
  EXPECT_EQ(solutions, 16);
}

TEST(CandidateLattices, TheChainsOfRandomCellsAreAmongTheCandidates) {
  std::mt19937 gen(77u);
  for_random_analyses(gen, 20, 2.0, 5000, {2.5f}, expect_chain_among_candidates);
}

// A flat cell whose chain reaches a hexagonal pass at the edge of the
// tolerance on seven axes whose half turns do not close into a group: no
// lattice has those two-fold axes, and the pass is no candidate.
TEST(CandidateLattices, AChainPassWithoutAGroupIsNoCandidate) {
  const korvex::Analysis a =
      korvex::analyse({9.25306f, 9.28307f, 9.18787f, 120.724f, 61.2909f, 59.7799f}, 'P');
  expect_chain_among_candidates(a);
  expect_settings_of_lattices(a);
  const korvex::Pass* hexagonal = nullptr;
  for (const korvex::Pass& p : a.passes)
    if (p.succeeded && p.axes_used == 7) hexagonal = &p;
  ASSERT_NE(hexagonal, nullptr);
  EXPECT_EQ(hexagonal->lattice(), "hP");
  const std::optional<std::uint32_t> mask = pass_axes(*hexagonal, a.axes);
  ASSERT_TRUE(mask.has_value());
  const Generated g = generate(a.axes, *mask);
  EXPECT_FALSE(g.finite && !g.foreign_twofold && g.twofold_axes == *mask);
  std::vector<int> axes;
  for (int i = 0; i < 32; ++i)
    if ((*mask >> i) & 1u) axes.push_back(i + 1);
  EXPECT_TRUE(std::none_of(a.candidates.begin(), a.candidates.end(),
                           [&](const korvex::Candidate& c) { return c.axes == axes; }));
}

}  // namespace
}  // namespace kx
