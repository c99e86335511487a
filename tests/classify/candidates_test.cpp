// The groups of half turns of the found axes, the averaged metric and its
// cell, and the order of the candidates: on lattices given by their metric
// in a basis, with the axes found here in double precision the way the
// search finds them (direct and reciprocal rows of the 37 candidate rows,
// index product 1 or 2, parallel within the tolerance).
#include "classify/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

using korvex::Axis;
using korvex::Row;

constexpr double kDeg = std::numbers::pi / 180.0;
// The angle between the axes of the reduced cell of a body-centred cubic lattice.
const double kBodyCentred = std::acos(-1.0 / 3.0) / kDeg;

Metric metric(double a, double b, double c, double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha * kDeg), cb = std::cos(beta * kDeg), cg = std::cos(gamma * kDeg);
  return {{{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}}};
}

Metric inverse(const Metric& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Metric r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = (m[(j + 1) % 3][(i + 1) % 3] * m[(j + 2) % 3][(i + 2) % 3] -
                 m[(j + 1) % 3][(i + 2) % 3] * m[(j + 2) % 3][(i + 1) % 3]) /
                det;
  return r;
}

double determinant(const Metric& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

double quadratic(const Metric& g, const Row& x) {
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
std::vector<Axis> find_axes(const Metric& g, double crit = 2.5) {
  static const std::vector<Row> rows = candidate_rows();
  const Metric gi = inverse(g);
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
Metric turned(const Metric& g, const IntMat3& r) {
  Metric out = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) out[i][j] += r[k][i] * g[k][l] * r[l][j];
  return out;
}

double largest_difference(const Metric& a, const Metric& b) {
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
  Metric g;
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

// ---------------------------------------------------------------------------

TEST(CandidateHalfTurns, IntegralInvolutionsThatKeepTheMetricAndFixTheirRows) {
  struct Case {
    const char* what;
    Metric g;
    Row t, h;
  };
  const Case cases[] = {
      {"cubic face diagonal", metric(5, 5, 5, 90, 90, 90), {1, 1, 0}, {1, 1, 0}},
      {"hexagonal a", metric(5, 5, 7, 90, 90, 120), {1, 0, 0}, {2, -1, 0}},
      {"hexagonal long diagonal", metric(5, 5, 7, 90, 90, 120), {2, 1, 0}, {1, 0, 0}},
      {"body-centred cubic four-fold", metric(5, 5, 5, kBodyCentred, kBodyCentred, kBodyCentred), {0, 1, 1}, {1, -1, -1}},
      {"face-centred cubic four-fold", metric(5, 5, 5, 60, 60, 60), {1, -1, -1}, {0, 1, 1}},
      {"antiparallel rows", metric(5, 6, 7, 90, 90, 90), {0, 0, 1}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<IntMat3> r = half_turn(c.t, c.h);
    ASSERT_TRUE(r.has_value());
    const IntMat3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    IntMat3 square = {};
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
  const Metric g = metric(5, 6, 7, 91.0, 100, 90.0);
  const std::vector<Axis> axes = find_axes(g);
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].direct, (Row{0, 1, 0}));
  const std::optional<IntMat3> r = half_turn(axes[0].direct, axes[0].reciprocal);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (IntMat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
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
  for (const Case& c : cases) EXPECT_EQ(holohedry_of(c.twofolds, c.order), c.kind) << c.twofolds << " " << c.order;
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
      float max_delta = 0.0f;
      for (std::size_t i = 0; i < axes.size(); ++i)
        if ((a.axes >> i) & 1u) max_delta = std::max(max_delta, axes[i].delta);
      EXPECT_EQ(a.max_delta, max_delta);
      // Every element kept the metric of the exact lattice.
      for (const IntMat3& r : a.group.rotations()) EXPECT_LT(largest_difference(turned(l.g, r), l.g), 1e-8);
    }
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
  for (const Metric& g : {metric(6, 6, 6, 80, 80, 80), metric(5, 5, 5, 90, 90, 90)}) {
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
  const std::vector<AxisGroup> groups = axis_groups(axes);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].axes, 1u);
  EXPECT_EQ(groups[1].axes, 2u);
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
    Metric noisy = l.g;
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) {
        const double e = 0.02 * (static_cast<double>(gen()) / 4294967296.0 - 0.5);
        noisy[i][j] += e;
        noisy[j][i] = noisy[i][j];
      }
    for (const AxisGroup& a : axis_groups(axes)) {
      const Metric exact = averaged_metric(l.g, a.group.rotations());
      EXPECT_LT(largest_difference(exact, l.g), 1e-9);
      const Metric ideal = averaged_metric(noisy, a.group.rotations());
      for (const IntMat3& r : a.group.rotations()) EXPECT_LT(largest_difference(turned(ideal, r), ideal), 1e-9);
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
    const Metric g = metric(5, 6, 7, 90 + bend, 100, 90);
    const std::vector<Axis> axes = find_axes(g);
    ASSERT_EQ(axes.size(), 1u);
    const std::vector<AxisGroup> groups = axis_groups(axes);
    ASSERT_EQ(groups.size(), 1u);
    const double ratio = std::sqrt(determinant(averaged_metric(g, groups[0].group.rotations())) / determinant(g));
    EXPECT_NEAR(ratio, 1.0 / std::cos(static_cast<double>(axes[0].delta) * kDeg), 1e-9) << bend;
  }
  // Lattices of every system bent at random by up to the tolerance.
  std::mt19937 gen(11u);
  for (int trial = 0; trial < 40; ++trial) {
    for (const Lattice& l : kLattices) {
      Metric g = l.g;
      const double size = 0.15 * (static_cast<double>(gen()) / 4294967296.0);
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
          g[i][j] += size * std::sqrt(g[i][i] * g[j][j]) * (static_cast<double>(gen()) / 4294967296.0 - 0.5);
          g[j][i] = g[i][j];
        }
      const std::vector<Axis> axes = find_axes(g);
      if (axes.size() > 9) continue;
      for (const AxisGroup& a : axis_groups(axes)) {
        const double ratio = std::sqrt(determinant(averaged_metric(g, a.group.rotations())) / determinant(g));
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
    Metric g;
    korvex::Cell want;  // 0 where the value is free
  };
  // Metrics that are symmetric up to rounding, as averages come out.
  const double e = 1e-13;
  const Metric tetragonal = {{{25.0 + e, e, -e}, {e, 25.0 - e, e}, {-e, e, 49.0}}};
  const Metric hexagonal = {{{25.0, -12.5 + e, e}, {-12.5 + e, 25.0 + e, -e}, {e, -e, 49.0}}};
  const Metric cubic = {{{25.0 + e, e, e}, {e, 25.0 - e, e}, {e, e, 25.0 + 2 * e}}};
  const Metric monoclinic = {{{25.0, e, -6.0}, {e, 36.0, -e}, {-6.0, -e, 49.0}}};
  const Case cases[] = {
      {"tP", tetragonal, {5, 5, 7, 90, 90, 90}},     {"tI", tetragonal, {5, 5, 7, 90, 90, 90}},
      {"hP", hexagonal, {5, 5, 7, 90, 90, 120}},     {"hR", hexagonal, {5, 5, 7, 90, 90, 120}},
      {"cF", cubic, {5, 5, 5, 90, 90, 90}},          {"oC", tetragonal, {5, 5, 7, 90, 90, 90}},
      {"mC", monoclinic, {5, 6, 7, 90, 0, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const IdealCell ideal = symmetric_cell(c.g, c.symbol);
    for (std::size_t i = 0; i < 6; ++i)
      if (c.want[i] != 0.0f) {
        EXPECT_EQ(ideal.cell[i], c.want[i]) << i;
      }
    EXPECT_NEAR(ideal.volume, std::sqrt(determinant(c.g)), 1e-3);
  }
  // The free monoclinic angle: cos(beta) = -6 / 35.
  const IdealCell mono = symmetric_cell(monoclinic, "mP");
  EXPECT_NEAR(mono.cell[4], std::acos(-6.0 / 35.0) / kDeg, 1e-4);
  // Triclinic: the cell of the metric as it is.
  const IdealCell tri = symmetric_cell(metric(5, 6, 7, 80, 85, 75), "aP");
  const korvex::Cell want = {5, 6, 7, 80, 85, 75};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(tri.cell[i], want[i], 1e-4);
}

TEST(CandidateIdealCell, ConventionalRotationsKeepTheirSystemsMetric) {
  struct Case {
    const char* symbol;
    int order;
    Metric g;  // a metric of the system in its conventional axes
  };
  const Case cases[] = {
      {"aP", 1, metric(5, 6, 7, 80, 85, 75)},      {"mC", 2, metric(5, 6, 7, 90, 100, 90)},
      {"oI", 4, metric(5, 6, 7, 90, 90, 90)},      {"tP", 8, metric(5, 5, 7, 90, 90, 90)},
      {"hP", 12, metric(5, 5, 7, 90, 90, 120)},    {"hR", 6, metric(5, 5, 17, 90, 90, 120)},
      {"cF", 24, metric(5, 5, 5, 90, 90, 90)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const RotationGroup group = conventional_group(c.symbol);
    EXPECT_EQ(group.order, c.order);
    for (const IntMat3& r : group.rotations()) EXPECT_LT(largest_difference(turned(c.g, r), c.g), 1e-12);
    // Averaging a metric of the system gives it back; a bent one comes out
    // with the system's fixed parameters.
    EXPECT_LT(largest_difference(averaged_metric(c.g, group.rotations()), c.g), 1e-12);
  }
  const IdealCell bent = symmetric_cell(averaged_metric(metric(5.01, 4.99, 7, 90.5, 89.8, 119.3), conventional_group("hP").rotations()), "hP");
  EXPECT_EQ(bent.cell[0], bent.cell[1]);
  EXPECT_EQ(bent.cell[3], 90.0f);
  EXPECT_EQ(bent.cell[4], 90.0f);
  EXPECT_EQ(bent.cell[5], 120.0f);
}

TEST(CandidateIdealCell, VolumeBoundFigures) {
  EXPECT_DOUBLE_EQ(ideal_volume_ratio_bound(0.0), 1.0);
  EXPECT_NEAR(ideal_volume_ratio_bound(2.5), 1.0153, 5e-4);
  EXPECT_NEAR(ideal_volume_ratio_bound(0.5), 1.0006, 1e-4);
}

// ---------------------------------------------------------------------------

TEST(CandidateOrder, BySymmetryThenDeltaThenAxes) {
  const auto candidate = [](const char* lattice, float delta, std::vector<int> axes) {
    korvex::Candidate c;
    c.lattice = lattice;
    c.max_delta = delta;
    c.axes = std::move(axes);
    return c;
  };
  std::vector<korvex::Candidate> list = {
      candidate("aP", 0.0f, {}),           candidate("mP", 0.1f, {2}),       candidate("mC", 0.3f, {4}),
      candidate("mI", 0.2f, {5}),          candidate("oP", 0.5f, {1, 2, 3}), candidate("oC", 0.0f, {1, 4, 5}),
      candidate("oI", 0.4f, {1, 2, 6}),    candidate("oF", 0.4f, {1, 2, 7}), candidate("tP", 0.2f, {1, 2, 3, 4, 5}),
      candidate("tI", 0.6f, {1, 2, 3, 6, 7}), candidate("hR", 0.1f, {4, 5, 6}), candidate("hP", 0.9f, {1, 2, 3, 4, 5, 6, 7}),
      candidate("cP", 0.5f, {1, 2, 3, 4, 5, 6, 7, 8, 9}), candidate("cI", 0.5f, {}), candidate("cF", 0.5f, {}),
      candidate("mP", 0.1f, {1}),          candidate("mC", 0.0f, {6}),
  };
  std::shuffle(list.begin(), list.end(), std::mt19937(3u));
  order_candidates(list);
  std::vector<std::string> got;
  for (const korvex::Candidate& c : list) {
    std::string s = c.lattice;
    for (int a : c.axes) s += std::to_string(a);
    got.push_back(s);
  }
  const std::vector<std::string> want = {"cF", "cI", "cP123456789", "hP1234567", "hR456", "tI12367", "tP12345",
                                         "oF127", "oI126", "oC145", "oP123", "mC6", "mI5", "mC4", "mP1", "mP2",
                                         "aP"};
  EXPECT_EQ(got, want);
  EXPECT_LT(symmetry_rank("mC"), symmetry_rank("mP"));
  EXPECT_EQ(symmetry_rank("mI"), symmetry_rank("mC"));
  // A symbol outside the list goes last of its family, before the triclinic cell.
  EXPECT_GT(symmetry_rank("tC"), symmetry_rank("tP"));
  EXPECT_LT(symmetry_rank("tC"), symmetry_rank("oF"));
  EXPECT_LT(symmetry_rank("xX"), symmetry_rank("aP"));
}

}  // namespace
}  // namespace kx
