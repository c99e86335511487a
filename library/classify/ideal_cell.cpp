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

}  // namespace

Matrix3<double> averaged_metric(const Matrix3<double>& g, std::span<const Matrix3<int>> rotations) {
  // The upper triangle of the sum of R^T (G R), made symmetric at the end.
  Matrix3<double> sum = {};
  for (const Matrix3<int>& r : rotations) {
    Matrix3<double> gr = {};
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

Matrix3<double> metric_of(const korvex::Cell& cell) {
  return metric(CellOf<double>{cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], 0.0});
}

std::optional<IdealCell> symmetric_cell(const Matrix3<double>& g, std::string_view symbol) {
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
double inner(const Matrix3<double>& g, const korvex::Row& x, const korvex::Row& y) {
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

std::optional<Matrix3<int>> monoclinic_setting(const korvex::Row& t, const korvex::Row& h, const Matrix3<double>& g) {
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
  Matrix3<int> m = {u, t, v};
  if (determinant(m) <= 0)
    for (int& x : m[1]) x = -x;
  return m;
}

bool positive_definite(const Matrix3<double>& g) {
  for (const auto& row : g)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  const double minor = g[0][0] * g[1][1] - g[0][1] * g[1][0];
  return g[0][0] > 0.0 && minor > 0.0 && determinant(g) > 0.0;
}

std::optional<IdealCell> ideal_cell_in(const Matrix3<double>& reduced_metric, const Matrix3<int>& t,
                                       std::span<const Matrix3<int>> rotations, std::string_view symbol) {
  const Matrix3<double> ideal = transform_metric_termwise(averaged_metric(reduced_metric, rotations), converted<double>(t));
  // A cell flattened to nothing (only from a degenerate input cell) has no
  // symmetric cell.
  if (!positive_definite(ideal)) return std::nullopt;
  return symmetric_cell(ideal, symbol);
}

Matrix3<double> reduced_metric(const korvex::Analysis& analysis) {
  // The input metric exactly as the analysis has it (the cells of its passes
  // come from it), then carried into the reduced axes in double precision.
  const korvex::Cell& in = analysis.input;
  const auto input_metric = [&in]<class Real>(Real) {
    return converted<double>(metric(CellOf<Real>{static_cast<Real>(in[0]), static_cast<Real>(in[1]),
                                                 static_cast<Real>(in[2]), static_cast<Real>(in[3]),
                                                 static_cast<Real>(in[4]), static_cast<Real>(in[5]), Real(0)}));
  };
  const Matrix3<double> input = analysis.settings.precision == korvex::Precision::single_precision
                                    ? input_metric(0.0f)
                                    : input_metric(0.0);
  return transform_metric_termwise(input, analysis.reduced_from_input);
}

std::optional<Matrix3<int>> conventional_from_reduced(const korvex::Analysis& analysis,
                                                      const korvex::Matrix& from_input) {
  const std::optional<Matrix3<double>> back = inverse(analysis.reduced_from_input);
  if (!back) return std::nullopt;
  const Matrix3<double> conv = product(from_input, *back);
  Matrix3<int> out = {};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      const double whole = std::round(conv[i][j]);
      if (!(std::fabs(conv[i][j] - whole) < 1e-3) || std::fabs(whole) > 1000.0) return std::nullopt;
      out[i][j] = static_cast<int>(whole);
    }
  }
  return out;
}

}  // namespace korvex::kernel
