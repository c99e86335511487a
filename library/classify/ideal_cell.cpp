// The metric algebra of the candidates: the metric averaged over a group of
// rotations, the cell a lattice system fixes in it, a monoclinic setting in
// such a metric, and the symmetry-exact cell of a candidate.
#include "classify/ideal_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <tuple>
#include <utility>

#include "geometry/geometry.h"

namespace korvex::kernel {

namespace {

double deg(double radians) { return radians * (180.0 / std::numbers::pi); }
double rad(double degrees) { return degrees * (std::numbers::pi / 180.0); }

using Mat3d = std::array<std::array<double, 3>, 3>;

Mat3d product(const Mat3d& a, const Mat3d& b) {
  Mat3d r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

}  // namespace

std::optional<Metric> inverse(const Metric& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return std::nullopt;
  Mat3d r = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return r;
}

Metric averaged_metric(const Metric& g, std::span<const IntMat3> rotations) {
  // The upper triangle of the sum of R^T (G R), made symmetric at the end.
  Metric sum = {};
  for (const IntMat3& r : rotations) {
    Metric gr = {};
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) gr[k][j] = (g[k][0] * r[0][j] + g[k][1] * r[1][j]) + g[k][2] * r[2][j];
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) sum[i][j] += (r[0][i] * gr[0][j] + r[1][i] * gr[1][j]) + r[2][i] * gr[2][j];
  }
  const double n = static_cast<double>(rotations.size());
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) sum[j][i] = sum[i][j] = sum[i][j] / n;
  return sum;
}

Metric transformed_metric(const Metric& g, const std::array<std::array<double, 3>, 3>& t) {
  Metric r = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s += t[i][k] * g[k][l] * t[j][l];
      r[i][j] = s;
    }
  }
  return r;
}

Metric metric_of(const korvex::Cell& cell) {
  const auto d = [&cell](int i) { return static_cast<double>(cell[static_cast<std::size_t>(i)]); };
  const double a = d(0), b = d(1), c = d(2);
  const double ca = std::cos(rad(d(3))), cb = std::cos(rad(d(4))), cg = std::cos(rad(d(5)));
  return {
      {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}}};
}

std::optional<IdealCell> symmetric_cell(const Metric& g, std::string_view symbol) {
  double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  double ca = g[1][2] / (b * c), cb = g[0][2] / (a * c), cg = g[0][1] / (a * b);
  // What the lattice system fixes is written exact where the metric holds
  // it up to rounding; a metric that does not hold it has no cell here.
  bool held = true;
  const auto exact_cosine = [&held](double& cosine, double want) {
    if (std::fabs(cosine - want) <= kRoundingOfFixedValues)
      cosine = want;
    else
      held = false;
  };
  const auto equal_lengths = [&held](std::span<double* const> lengths) {
    double lo = *lengths[0], hi = lo, sum_of_squares = 0.0;
    for (double* x : lengths) {
      lo = std::min(lo, *x);
      hi = std::max(hi, *x);
      sum_of_squares += *x * *x;
    }
    if (!(hi - lo <= kRoundingOfFixedValues * hi)) {
      held = false;
      return;
    }
    const double mean = std::sqrt(sum_of_squares / static_cast<double>(lengths.size()));
    for (double* x : lengths) *x = mean;
  };
  const char family = symbol.empty() ? 'a' : symbol[0];
  switch (family) {
    case 'm':
      exact_cosine(ca, 0.0);
      exact_cosine(cg, 0.0);
      break;
    case 'o':
      exact_cosine(ca, 0.0);
      exact_cosine(cb, 0.0);
      exact_cosine(cg, 0.0);
      break;
    case 't':
    case 'h':
      equal_lengths(std::array<double*, 2>{&a, &b});
      exact_cosine(ca, 0.0);
      exact_cosine(cb, 0.0);
      exact_cosine(cg, family == 'h' ? -0.5 : 0.0);
      break;
    case 'c':
      equal_lengths(std::array<double*, 3>{&a, &b, &c});
      exact_cosine(ca, 0.0);
      exact_cosine(cb, 0.0);
      exact_cosine(cg, 0.0);
      break;
    default:
      break;
  }
  if (!held) return std::nullopt;
  const auto angle = [](double cosine) {
    if (cosine == 0.0) return 90.0;
    if (cosine == -0.5) return 120.0;
    return deg(std::acos(std::clamp(cosine, -1.0, 1.0)));
  };
  IdealCell out;
  out.cell = {a, b, c, angle(ca), angle(cb), angle(cg)};
  const double v2 = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  out.volume = a * b * c * std::sqrt(std::max(v2, 0.0));
  return out;
}

namespace {

// x^T G y for whole rows.
double inner(const Metric& g, const korvex::Row& x, const korvex::Row& y) {
  double s = 0.0;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) s += static_cast<double>(x[i] * y[j]) * g[i][j];
  return s;
}

// The greatest common divisor g >= 0 of a and b with a x + b y = g.
int extended_gcd(int a, int b, int& x, int& y) {
  int x0 = 1, y0 = 0, x1 = 0, y1 = 1;
  while (b != 0) {
    const int q = a / b;
    std::tie(a, b) = std::pair(b, a - q * b);
    std::tie(x0, x1) = std::pair(x1, x0 - q * x1);
    std::tie(y0, y1) = std::pair(y1, y0 - q * y1);
  }
  if (a < 0) {
    a = -a;
    x0 = -x0;
    y0 = -y0;
  }
  x = x0;
  y = y0;
  return a;
}

}  // namespace

std::optional<IntMat3> monoclinic_setting(const korvex::Row& t, const korvex::Row& h, const Metric& g) {
  const int th = t[0] * h[0] + t[1] * h[1] + t[2] * h[2];
  if (th == 0 || std::gcd(std::gcd(h[0], h[1]), h[2]) != 1) return std::nullopt;
  // Two rows u, v of the plane with u x v = -h: a basis of it.
  korvex::Row u = {1, 0, 0}, v = {0, 1, 0};
  if (h[0] != 0 || h[1] != 0) {
    int x = 0, y = 0;
    const int d = extended_gcd(h[0], h[1], x, y);
    u = {h[1] / d, -h[0] / d, 0};
    v = {-h[2] * x, -h[2] * y, d};
  }
  // Reduced by Lagrange's steps: |2 u.v| <= u.u <= v.v.
  constexpr int kLimit = 1000;
  for (int step = 0;; ++step) {
    if (inner(g, u, u) > inner(g, v, v)) std::swap(u, v);
    const double k = std::round(inner(g, u, v) / inner(g, u, u));
    if (k == 0.0) break;
    if (!(std::fabs(k) <= kLimit) || step == 64) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
      v[i] -= static_cast<int>(k) * u[i];
      if (std::abs(v[i]) > kLimit) return std::nullopt;
    }
  }
  // As the chain's monoclinic pass has it: the angle between a' and c'
  // obtuse, b' turned for right-handed axes.
  if (inner(g, u, v) >= 0.0)
    for (int& x : v) x = -x;
  IntMat3 m = {u, t, v};
  if (determinant(m) <= 0)
    for (int& x : m[1]) x = -x;
  return m;
}

ReducedFrame::ReducedFrame(const korvex::Analysis& analysis)
    : metric(reduced_metric(analysis)), back(inverse(analysis.reduced_from_input)) {}

std::optional<IntMat3> conventional_axes(const ReducedFrame& frame, const korvex::Matrix& from_input) {
  if (!frame.back) return std::nullopt;
  const Mat3d conv = product(from_input, *frame.back);
  IntMat3 out = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double whole = std::round(conv[i][j]);
      if (!(std::fabs(conv[i][j] - whole) < 1e-3) || std::fabs(whole) > 1000.0) return std::nullopt;
      out[i][j] = static_cast<int>(whole);
    }
  }
  return out;
}

bool positive_definite(const Metric& g) {
  for (const auto& row : g)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  const double minor = g[0][0] * g[1][1] - g[0][1] * g[1][0];
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  return g[0][0] > 0.0 && minor > 0.0 && det > 0.0;
}

std::optional<IdealCell> ideal_cell_in(const ReducedFrame& frame, const IntMat3& t,
                                       std::span<const IntMat3> rotations, std::string_view symbol) {
  Mat3d axes = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes[i][j] = t[i][j];
  const Metric ideal = transformed_metric(averaged_metric(frame.metric, rotations), axes);
  // A cell flattened to nothing (only from a degenerate input cell) has no
  // symmetric cell.
  if (!positive_definite(ideal)) return std::nullopt;
  return symmetric_cell(ideal, symbol);
}

Metric reduced_metric(const korvex::Analysis& analysis) {
  // The input metric exactly as the analysis has it (the cells of its passes
  // come from it), then carried into the reduced axes in double precision.
  const korvex::Cell& in = analysis.input;
  const auto input_metric = [&in]<class Real>(Real) {
    Matrix3<Real> g;
    metric(CellOf<Real>{static_cast<Real>(in[0]), static_cast<Real>(in[1]), static_cast<Real>(in[2]),
                        static_cast<Real>(in[3]), static_cast<Real>(in[4]), static_cast<Real>(in[5]), Real(0)},
           g);
    Metric out = {};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) out[i][j] = static_cast<double>(g.m[i][j]);
    return out;
  };
  const Metric input = analysis.settings.precision == korvex::Precision::single_precision ? input_metric(0.0f)
                                                                                         : input_metric(0.0);
  return transformed_metric(input, analysis.reduced_from_input);
}

std::optional<IntMat3> conventional_from_reduced(const korvex::Analysis& analysis,
                                                 const korvex::Matrix& from_input) {
  return conventional_axes(ReducedFrame(analysis), from_input);
}

std::optional<IdealCell> ideal_cell(const korvex::Analysis& analysis,
                                    const korvex::Matrix& from_input, std::span<const IntMat3> rotations,
                                    std::string_view symbol) {
  const ReducedFrame frame(analysis);
  const std::optional<IntMat3> t = conventional_axes(frame, from_input);
  if (!t || !bravais_lattice(symbol) || !is_setting(*t, rotations, symbol)) return std::nullopt;
  return ideal_cell_in(frame, *t, rotations, symbol);
}

double ideal_volume_ratio_bound(double max_delta) {
  const double t2 = std::pow(std::tan(rad(max_delta)), 2);
  return std::pow(1.0 + 16.0 / 3.0 * t2 * (1.0 + t2), 1.5);
}

}  // namespace korvex::kernel
