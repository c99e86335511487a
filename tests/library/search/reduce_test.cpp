// Niggli reduction of a metric in scaled whole numbers: worked examples,
// the signs of zeros, the rounding, the transformation it builds, and
// properties over random cells and random settings of one lattice.
#include "search/reduce.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "geometry/geometry.h"
#include "korvex/analysis.h"
#include "tests/support/lattices.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using I64 = std::int64_t;
using Cell = CellOf<float>;
using Mat3 = Matrix3<float>;

// Element (i, j) counted from 1, as the steps of the reduction are written.
float at(const Mat3& m, int i, int j) { return m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]; }
float& at(Mat3& m, int i, int j) { return m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]; }

Cell cell(float a, float b, float c, float al, float be, float ga) { return {a, b, c, al, be, ga, 0.0f}; }

Mat3 metric_of(const Cell& c) { return metric(c); }

// The scaled whole numbers that the reduction works on, read back from a
// metric: A, B, C, ksi, eta, zeta.
struct Scaled {
  I64 A, B, C, ksi, eta, zeta;
};

Scaled scaled(const Mat3& g) {
  const auto r = [](float x) { return static_cast<I64>(std::llround(x)); };
  return {r(1000.0f * at(g, 1, 1)),         r(1000.0f * at(g, 2, 2)),         r(1000.0f * at(g, 3, 3)),
          r((at(g, 2, 3) + at(g, 2, 3)) * 1000.0f), r((at(g, 1, 3) + at(g, 1, 3)) * 1000.0f), r((at(g, 1, 2) + at(g, 1, 2)) * 1000.0f)};
}

// The conditions of a Niggli reduced cell; returns the ones violated.
std::string niggli_violations(const Scaled& s) {
  const auto [A, B, C, ksi, eta, zeta] = s;
  std::string v;
  const auto need = [&v](bool ok, const char* what) {
    if (!ok) v += std::string(what) + "; ";
  };
  const auto abs = [](I64 x) { return x < 0 ? -x : x; };
  need(A > 0 && A <= B && B <= C, "A <= B <= C");
  need(abs(ksi) <= B && abs(eta) <= A && abs(zeta) <= A, "off-diagonal bounds");
  const bool type1 = ksi > 0 && eta > 0 && zeta > 0;
  const bool type2 = ksi <= 0 && eta <= 0 && zeta <= 0;
  need(type1 || type2, "all positive or all not positive");
  need(ksi + eta + zeta + A + B >= 0, "sum");
  need(A != B || abs(ksi) <= abs(eta), "A = B");
  need(B != C || abs(eta) <= abs(zeta), "B = C");
  need(ksi != B || zeta <= 2 * eta, "ksi = B");
  need(eta != A || zeta <= 2 * ksi, "eta = A");
  need(zeta != A || eta <= 2 * ksi, "zeta = A");
  need(ksi != -B || zeta == 0, "ksi = -B");
  need(eta != -A || zeta == 0, "eta = -A");
  need(zeta != -A || eta == 0, "zeta = -A");
  need(ksi + eta + zeta + A + B != 0 || 2 * (A + eta) + zeta <= 0, "sum = 0");
  return v;
}

std::string show(const Mat3& m) {
  std::ostringstream o;
  for (int i = 1; i <= 3; ++i) o << "(" << at(m, i, 1) << " " << at(m, i, 2) << " " << at(m, i, 3) << ")";
  return o.str();
}

// Integer entries and determinant +1.
::testing::AssertionResult unimodular(const Mat3& t) {
  I64 m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float x = at(t, i + 1, j + 1);
      if (x != std::round(x)) return ::testing::AssertionFailure() << "not integral: " << show(t);
      m[i][j] = static_cast<I64>(x);
    }
  const I64 det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                  m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det != 1) return ::testing::AssertionFailure() << "determinant " << det << ": " << show(t);
  return ::testing::AssertionSuccess();
}

// T G T^t in double precision.
void transformed(const Mat3& t, const Mat3& g, double out[3][3]) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0;
      for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) s += double{at(t, i, k)} * double{at(g, k, l)} * double{at(t, j, l)};
      out[i - 1][j - 1] = s;
    }
}

// The reduction of a cell's metric with the transformation from the identity.
struct Reduction {
  Mat3 g;
  Mat3 transform = identity3<float>();
  bool ok = false;
};

Reduction reduce(const Mat3& g) {
  Reduction r;
  r.g = g;
  r.ok = niggli_reduce(r.g, &r.transform);
  return r;
}

TEST(NiggliReduce, WorkedExamples) {
  struct Example {
    Cell cell;
    Mat3 reduced_g;
    Mat3 transform;
  };
  const Example examples[] = {
      {cell(5, 6, 7, 90, 90, 90), Mat3{{{25, 0, 0}, {0, 36, 0}, {0, 0, 49}}}, identity3<float>()},
      {cell(6, 5, 7, 90, 90, 90), Mat3{{{25, 0, 0}, {0, 36, 0}, {0, 0, 49}}},
       Mat3{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}}},
      {cell(7, 6, 5, 90, 90, 90), Mat3{{{25, 0, 0}, {0, 36, 0}, {0, 0, 49}}},
       Mat3{{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}}},
      {cell(10, 10, 10, 60, 60, 60), Mat3{{{100, 50, 50}, {50, 100, 50}, {50, 50, 100}}}, identity3<float>()},
      {cell(5, 6, 7, 100, 110, 120),
       Mat3{{{25, -10, -1.9705f}, {-10, 31, -11.7365f}, {-1.9705f, -11.7365f, 41.473f}}},
       Mat3{{{-1, 0, 0}, {1, 1, 0}, {-1, -1, -1}}}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(::testing::PrintToString(e.cell));
    const Reduction r = reduce(metric_of(e.cell));
    ASSERT_TRUE(r.ok);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(at(r.g, i, j), at(e.reduced_g, i, j)) << "G" << i << j;
    EXPECT_EQ(r.transform, e.transform) << show(r.transform);
  }
}

TEST(NiggliReduce, StepsMultiplyOntoTheGivenTransformationFromTheLeft) {
  const Mat3 g = metric_of(cell(5, 6, 7, 100, 110, 120));
  const Reduction from_identity = reduce(g);
  ASSERT_TRUE(from_identity.ok);

  // A transformation that is already there (a centring, say) is carried on.
  const Mat3 preset = Mat3{{{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}}};
  Mat3 t = preset;
  Mat3 g2 = g;
  ASSERT_TRUE(niggli_reduce(g2, &t));
  EXPECT_EQ(g2, from_identity.g);
  EXPECT_EQ(t, product(from_identity.transform, preset)) << show(t);

  // Without a transformation the metric is reduced all the same.
  Mat3 g3 = g;
  ASSERT_TRUE(niggli_reduce<float>(g3, nullptr));
  EXPECT_EQ(g3, from_identity.g);
}

TEST(NiggliReduce, SignedZerosChooseTheSignsOfTheAxes) {
  // Right angles give off-diagonal values that round to -0: all three count
  // as not positive, and the axes keep their senses.
  {
    const Reduction r = reduce(metric_of(cell(5, 6, 7, 90, 90, 90)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.transform, identity3<float>());
    EXPECT_TRUE(std::signbit(at(r.g, 1, 2)) && std::signbit(at(r.g, 1, 3)) && std::signbit(at(r.g, 2, 3))) << show(r.g);
  }
  // Exchanging a and b negates two of the zeros into +0; the signs chosen
  // then are diag(-1, -1, 1), and the exchange (0 1 0 / 1 0 0 / 0 0 -1)
  // becomes this.
  {
    const Reduction r = reduce(metric_of(cell(6, 5, 7, 90, 90, 90)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.transform, (Mat3{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}})) << show(r.transform);
  }
  // ksi = +0, eta = -0, zeta < 0: the sign diagonal is (-1, 1, 1); the zero
  // of ksi is settled first, (1,1) := (2,2)(3,3) = 1, then eta's,
  // (2,2) := (1,1)(3,3) = 1.  Settling eta first would give diag(-1, -1, 1).
  {
    const Reduction r = reduce(Mat3{{{25, -5, -0.0f}, {-5, 36, 0.0f}, {-0.0f, 0.0f, 49}}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.transform, identity3<float>()) << show(r.transform);
    EXPECT_EQ(at(r.g, 1, 2), -5.0f);
  }
}

TEST(NiggliReduce, RoundsTheMetricEvenWhenNoStepApplies) {
  EXPECT_EQ(at(reduce(metric_of(cell(5.00004f, 6, 7, 90, 90, 90))).g, 1, 1), 25.0f);
  // All off-diagonal values positive: no exchange, no shift.
  {
    const Reduction r = reduce(Mat3{{{25, 1.00026f, 2}, {1.00026f, 36, 3}, {2, 3, 49}}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.transform, identity3<float>());
    EXPECT_FLOAT_EQ(at(r.g, 1, 2), 1.0005f);  // 2 G = 2.00052 -> 2001 / 2000
  }
  // Exact halves round away from zero: 1000 * 0.0125 = 12.5 -> 13.
  {
    const Reduction r =
        reduce(Mat3{{{0.0125f, 0.00625f, 0.00625f}, {0.00625f, 1.5f, 0.00625f}, {0.00625f, 0.00625f, 2.5f}}});
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(at(r.g, 1, 1), 0.013f);
    EXPECT_FLOAT_EQ(at(r.g, 1, 2), 0.0065f);
    EXPECT_FLOAT_EQ(at(r.g, 2, 3), 0.0065f);
  }
}

TEST(NiggliReduce, RandomCellsGiveReducedCellsAndTheirTransforms) {
  std::mt19937 rng(20240611u);
  std::uniform_real_distribution<float> edge(1.0f, 60.0f), angle(25.0f, 155.0f);
  int checked = 0;
  for (int n = 0; n < 3000; ++n) {
    const Cell c = cell(edge(rng), edge(rng), edge(rng), angle(rng), angle(rng), angle(rng));
    // Skip cells too close to flat (and those with no volume at all).
    const double r = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(double{c[3]} * r), cb = std::cos(double{c[4]} * r), cg = std::cos(double{c[5]} * r);
    if (1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg < 0.01) continue;
    ++checked;
    const Mat3 g_in = metric_of(c);
    const Reduction red = reduce(g_in);
    ASSERT_TRUE(red.ok) << "cell " << n;
    ASSERT_EQ(niggli_violations(scaled(red.g)), "") << "cell " << n << ": " << show(red.g);
    const Mat3& t = red.transform;
    ASSERT_TRUE(unimodular(t)) << "cell " << n;
    // T carries the input metric into the reduced one, within the rounding
    // of the scaled values (0.0005 on the diagonal, 0.00025 off it).
    double tg[3][3];
    transformed(t, g_in, tg);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double wi = 0, wj = 0;
        for (int k = 1; k <= 3; ++k) {
          wi += std::fabs(double{at(t, i, k)});
          wj += std::fabs(double{at(t, j, k)});
        }
        const double tol = 0.0005 * wi * wj + 1e-6 * std::fabs(tg[i - 1][j - 1]) + 1e-4;
        ASSERT_NEAR(double{at(red.g, i, j)}, tg[i - 1][j - 1], tol) << "cell " << n << " G" << i << j;
      }
    // A reduced cell is left as it is.
    const Reduction again = reduce(red.g);
    ASSERT_TRUE(again.ok) << "cell " << n;
    ASSERT_EQ(again.g, red.g) << "cell " << n;
    ASSERT_EQ(again.transform, identity3<float>()) << "cell " << n;
  }
  EXPECT_GT(checked, 1000);
}

// Integer metrics keep every scaled value exact, so the same lattice in any
// setting must give the identical reduced metric.  Integer metrics also
// produce many of the ties that the special conditions settle.
TEST(NiggliReduce, EverySettingOfALatticeReducesToTheSameCell) {
  std::mt19937 rng(7u);
  std::uniform_int_distribution<int> comp(-4, 4), pick(0, 2), op(0, 3), sgn(0, 1);
  const I64 kLimit = 16000;  // keeps 1000 G below 2^24
  int lattices = 0;
  while (lattices < 600) {
    I64 basis[3][3];
    for (auto& row : basis)
      for (auto& x : row) x = comp(rng);
    const I64 det = basis[0][0] * (basis[1][1] * basis[2][2] - basis[1][2] * basis[2][1]) -
                    basis[0][1] * (basis[1][0] * basis[2][2] - basis[1][2] * basis[2][0]) +
                    basis[0][2] * (basis[1][0] * basis[2][1] - basis[1][1] * basis[2][0]);
    if (det == 0) continue;
    ++lattices;

    Mat3 first;
    for (int setting = 0; setting < 5; ++setting) {
      // Random unimodular change of setting of the basis rows.
      I64 b[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i][j] = basis[i][j];
      const int ops = setting == 0 ? 0 : 8;
      for (int k = 0; k < ops; ++k) {
        const int i = pick(rng), j = (i + 1 + pick(rng) % 2) % 3;
        const int kind = op(rng);
        const I64 f = sgn(rng) != 0 ? 1 : -1;
        for (int x = 0; x < 3; ++x) {
          if (kind <= 1) b[i][x] += f * b[j][x];
          else if (kind == 2) std::swap(b[i][x], b[j][x]);
          else b[i][x] = -b[i][x];
        }
      }
      I64 gi[3][3];
      bool small = true;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          gi[i][j] = b[i][0] * b[j][0] + b[i][1] * b[j][1] + b[i][2] * b[j][2];
          if (gi[i][j] > kLimit || gi[i][j] < -kLimit) small = false;
        }
      if (!small) continue;
      Mat3 g_in;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) at(g_in, i + 1, j + 1) = static_cast<float>(gi[i][j]);
      const Reduction r = reduce(g_in);
      ASSERT_TRUE(r.ok) << "lattice " << lattices << " setting " << setting;
      ASSERT_EQ(niggli_violations(scaled(r.g)), "") << "lattice " << lattices << ": " << show(r.g);
      ASSERT_TRUE(unimodular(r.transform));
      double tg[3][3];
      transformed(r.transform, g_in, tg);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) ASSERT_EQ(double{at(r.g, i, j)}, tg[i - 1][j - 1]);
      if (setting == 0) {
        first = r.g;
      } else {
        ASSERT_EQ(r.g, first) << "lattice " << lattices << " setting " << setting << ": " << show(r.g) << " vs "
                              << show(first);
      }
    }
  }
}

TEST(NiggliReduce, DegenerateCellsReportFailure) {
  const Cell cells[] = {
      cell(10, 10, 10, 0.001f, 0.001f, 0.001f),  // no volume
      cell(0.01f, 10, 10, 90, 90, 90),           // edge scales to A = 0
      cell(10, 10, 0.01f, 90, 90, 90),
      cell(NAN, 10, 10, 90, 90, 90),
      cell(0.04f, 0.04f, 10000, 10, 90, 90),  // needs more passes than allowed
  };
  for (const Cell& c : cells) EXPECT_FALSE(reduce(metric_of(c)).ok) << ::testing::PrintToString(c);
  EXPECT_FALSE(reduce(Mat3{}).ok);
}

TEST(NiggliReduce, NotANumberAngleIsCarriedThrough) {
  // The edges stay valid, so the loop ends normally; no comparison with
  // the not-a-number value holds, and it reaches the result unchanged.
  const Reduction r = reduce(metric_of(cell(10, 10, 10, 90, NAN, 90)));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(at(r.g, 1, 1), 100.0f);
  EXPECT_EQ(at(r.g, 3, 3), 100.0f);
  EXPECT_TRUE(std::isnan(at(r.g, 1, 3)));
}

TEST(NiggliReduce, LongNeedleWithinThePassLimitReduces) {
  const Reduction r = reduce(metric_of(cell(0.04f, 0.04f, 1000, 10, 90, 90)));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(unimodular(r.transform));
  EXPECT_GT(at(r.g, 3, 3), 0.0f);
}

// In double precision, cells near several boundaries of the reduction at
// once (primitive cells of F, I and R lattices with the scatter of a
// measured cell) reduce: steps taken on ties within the tolerance no longer
// lead round in a circle until the pass limit.  Before, about one such cell
// in a hundred failed.
TEST(NiggliReduce, DoubleReductionOfNoisyCentredLatticesEnds) {
  std::mt19937_64 random(1729u);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const struct {
    char centring;
    korvex::Cell conventional;
  } lattices[] = {{'F', {8.31, 8.31, 8.31, 90, 90, 90}},
                  {'I', {6.44, 6.44, 11.3, 90, 90, 90}},
                  {'R', {7.12, 7.12, 17.9, 90, 90, 120}}};
  // One that went round: a primitive cell of an F lattice.
  korvex::Analysis a = korvex::analyse({5.95831456, 5.958383126, 5.957615428, 60.0032623, 60.00391602, 59.99506077});
  EXPECT_EQ(a.status, korvex::Status::analysed);
  for (const auto& lattice : lattices) {
    int failed = 0;
    for (int k = 0; k < 4000; ++k) {
      korvex::Cell c = lattice.conventional;
      for (std::size_t i = 0; i < 3; ++i) c[i] *= 1.0 + 1e-5 * unit(random);
      for (std::size_t i = 3; i < 6; ++i) c[i] += 5e-4 * unit(random);
      korvex::analyse(c, lattice.centring, {}, a);
      if (a.status == korvex::Status::reduction_failed) ++failed;
    }
    EXPECT_EQ(failed, 0) << lattice.centring;
  }
}


// In double precision the reduced cell is a cell of the input lattice: its
// metric is the input metric carried by the reported matrix, to rounding.
// An off-diagonal value within the tolerance of zero counts as zero when the
// signs of the axes are chosen, but it is a value all the same and must
// change with its axes.  Cells with angles within a few 1e-4 degree of 90
// (where the sign of such a value once was set without its change of
// basis: 5 6 7 89.9999 90.01 90.02 came back with alpha at 90.0001 and the
// identity), in their own and in random settings.
TEST(NiggliReduce, DoubleReducedCellIsTheInputMetricCarriedByItsMatrix) {
  namespace t = kx::testing;
  {
    const korvex::Analysis a = korvex::analyse({5, 6, 7, 89.9999, 90.01, 90.02});
    ASSERT_EQ(a.status, korvex::Status::analysed);
    EXPECT_NEAR(a.reduced[3], 89.9999, 1e-9);
  }
  std::mt19937_64 random(20261217u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // An offset from 90 degrees: none, within the tolerance of the reduction,
  // or somewhat beyond it, of either sign.
  const auto offset = [&] {
    const double sign = unit(random) < 0.5 ? -1.0 : 1.0;
    switch (random() % 4) {
      case 0: return 0.0;
      case 1: return sign * 1e-6 * std::pow(400.0, unit(random));
      case 2: return sign * 1e-4 * std::pow(4.0, unit(random));
      default: return sign * 4e-4 * std::pow(50.0, unit(random));
    }
  };
  int cells = 0;
  for (int k = 0; k < 6000; ++k) {
    const korvex::Cell conventional = {3 + 37 * unit(random), 3 + 37 * unit(random), 3 + 37 * unit(random),
                                       90 + offset(), 90 + offset(), 90 + offset()};
    const int reach = static_cast<int>(random() % 3);  // 0: the cell as it is
    const t::Matrix setting = reach == 0 ? t::kIdentity : t::random_unimodular(reach, 6, random);
    const korvex::Cell given = t::cell_of(t::carried(setting, t::metric_of(conventional)));
    SCOPED_TRACE(::testing::PrintToString(given));
    const korvex::Analysis a = korvex::analyse(given);
    ASSERT_EQ(a.status, korvex::Status::analysed);
    ++cells;
    const t::Matrix& m = a.reduced_from_input;
    const t::Matrix g = t::metric_of(a.input);
    const t::Matrix want = t::carried(m, g);
    const t::Matrix got = t::metric_of(a.reduced);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The size of the terms the value is a sum of, and the rounding of
        // a cosine of about zero.
        double size = 0.0;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) size += std::fabs(m[i][p] * g[p][q] * m[j][q]);
        ASSERT_NEAR(got[i][j], want[i][j], 1e-12 * size + 1e-14 * std::sqrt(got[i][i] * got[j][j]))
            << "G" << i + 1 << j + 1;
      }
  }
  EXPECT_EQ(cells, 6000);
}

}  // namespace
}  // namespace kx
