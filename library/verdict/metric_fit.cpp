// The metric conditions of the crystal families as a table, the first-order
// propagation of a cell's covariance to its metric, and the projection onto
// the conditions.
#include "verdict/metric_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "classify/ideal_cell.h"
#include "verdict/chi_square.h"

namespace korvex::kernel {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The components g11 g22 g33 g23 g13 g12 as (row, column) of the metric.
constexpr std::array<std::array<int, 2>, 6> kComponent = {{{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}};

// The conditions of each family, rows over g11 g22 g33 g23 g13 g12.
constexpr MetricConditions kTriclinic = {0, {}};
constexpr MetricConditions kMonoclinic = {2, {{{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1}}}};  // alpha = gamma = 90
constexpr MetricConditions kOrthorhombic = {3, {{{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}}};
constexpr MetricConditions kTetragonal = {
    4, {{{1, -1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}}};
// a = b, alpha = beta = 90, gamma = 120: g12 = -g11/2.
constexpr MetricConditions kHexagonal = {
    4, {{{1, -1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 2}}}};
constexpr MetricConditions kCubic = {
    5, {{{1, -1, 0, 0, 0, 0}, {0, 1, -1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}}};

// The values of a conventional cell its family fixes: the angles (3 4 5).
std::array<bool, 6> fixed_values(korvex::CrystalSystem system) {
  switch (system) {
    case korvex::CrystalSystem::triclinic: return {};
    case korvex::CrystalSystem::monoclinic: return {false, false, false, true, false, true};
    default: return {false, false, false, true, true, true};
  }
}

// Cholesky factor of the k x k leading block of s, in place (lower
// triangle); false when it is not positive definite.
bool cholesky(Matrix6& s, int k) {
  for (int j = 0; j < k; ++j) {
    double d = s[j][j];
    for (int m = 0; m < j; ++m) d -= s[j][m] * s[j][m];
    if (!(d > 0.0) || !std::isfinite(d)) return false;
    s[j][j] = std::sqrt(d);
    for (int i = j + 1; i < k; ++i) {
      double v = s[i][j];
      for (int m = 0; m < j; ++m) v -= s[i][m] * s[j][m];
      s[i][j] = v / s[j][j];
    }
  }
  return true;
}

// x = S^-1 x with S = L L^T from cholesky.
void solve(const Matrix6& l, int k, std::array<double, 6>& x) {
  for (int i = 0; i < k; ++i) {
    for (int m = 0; m < i; ++m) x[i] -= l[i][m] * x[m];
    x[i] /= l[i][i];
  }
  for (int i = k - 1; i >= 0; --i) {
    for (int m = i + 1; m < k; ++m) x[i] -= l[m][i] * x[m];
    x[i] /= l[i][i];
  }
}

// d value / d g at a cell: the inverse of metric_jacobian.
Matrix6 value_jacobian(const korvex::Cell& cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  Matrix6 k = {};
  k[0][0] = 0.5 / a;
  k[1][1] = 0.5 / b;
  k[2][2] = 0.5 / c;
  // d angle = (d g_ij - L_j cos d L_i - L_i cos d L_j) / (-L_i L_j sin * degree)
  const auto angle = [&](int row, int component, int i, int j) {
    const double li = cell[static_cast<std::size_t>(i)], lj = cell[static_cast<std::size_t>(j)];
    const double t = cell[static_cast<std::size_t>(row)] * kDegree;
    const double scale = 1.0 / (-li * lj * std::sin(t) * kDegree);
    const double cosine = std::cos(t);
    const auto r = static_cast<std::size_t>(row);
    k[r][static_cast<std::size_t>(component)] = scale;
    k[r][static_cast<std::size_t>(i)] = -scale * lj * cosine * (0.5 / li);
    k[r][static_cast<std::size_t>(j)] = -scale * li * cosine * (0.5 / lj);
  };
  angle(3, 3, 1, 2);
  angle(4, 4, 0, 2);
  angle(5, 5, 0, 1);
  return k;
}

}  // namespace

const MetricConditions& metric_conditions(korvex::CrystalSystem system) {
  switch (system) {
    case korvex::CrystalSystem::triclinic: return kTriclinic;
    case korvex::CrystalSystem::monoclinic: return kMonoclinic;
    case korvex::CrystalSystem::orthorhombic: return kOrthorhombic;
    case korvex::CrystalSystem::tetragonal: return kTetragonal;
    case korvex::CrystalSystem::rhombohedral:
    case korvex::CrystalSystem::hexagonal: return kHexagonal;
    case korvex::CrystalSystem::cubic: return kCubic;
  }
  return kTriclinic;
}

MetricVector metric_vector(const korvex::Cell& cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  return {a * a,
          b * b,
          c * c,
          b * c * std::cos(cell[3] * kDegree),
          a * c * std::cos(cell[4] * kDegree),
          a * b * std::cos(cell[5] * kDegree)};
}

Matrix6 metric_jacobian(const korvex::Cell& cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * kDegree), cb = std::cos(cell[4] * kDegree), cg = std::cos(cell[5] * kDegree);
  const double sa = std::sin(cell[3] * kDegree), sb = std::sin(cell[4] * kDegree), sg = std::sin(cell[5] * kDegree);
  Matrix6 j = {};
  j[0][0] = 2.0 * a;
  j[1][1] = 2.0 * b;
  j[2][2] = 2.0 * c;
  j[3] = {0.0, c * ca, b * ca, -b * c * sa * kDegree, 0.0, 0.0};
  j[4] = {c * cb, 0.0, a * cb, 0.0, -a * c * sb * kDegree, 0.0};
  j[5] = {b * cg, a * cg, 0.0, 0.0, 0.0, -a * b * sg * kDegree};
  return j;
}

std::optional<korvex::Cell> cell_of_metric(const MetricVector& g) {
  if (!(g[0] > 0.0 && g[1] > 0.0 && g[2] > 0.0)) return std::nullopt;
  const Metric m = {{{g[0], g[5], g[4]}, {g[5], g[1], g[3]}, {g[4], g[3], g[2]}}};
  if (!positive_definite(m)) return std::nullopt;
  const double a = std::sqrt(g[0]), b = std::sqrt(g[1]), c = std::sqrt(g[2]);
  const auto angle = [](double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)) / kDegree; };
  return korvex::Cell{a, b, c, angle(g[3] / (b * c)), angle(g[4] / (a * c)), angle(g[5] / (a * b))};
}

Matrix6 metric_map(const korvex::Matrix& m) {
  Matrix6 l = {};
  for (std::size_t p = 0; p < 6; ++p) {
    const auto i = static_cast<std::size_t>(kComponent[p][0]), j = static_cast<std::size_t>(kComponent[p][1]);
    for (std::size_t q = 0; q < 6; ++q) {
      const auto k = static_cast<std::size_t>(kComponent[q][0]), n = static_cast<std::size_t>(kComponent[q][1]);
      l[p][q] = k == n ? m[i][k] * m[j][k] : m[i][k] * m[j][n] + m[i][n] * m[j][k];
    }
  }
  return l;
}

Matrix6 congruent(const Matrix6& a, const Matrix6& c) {
  Matrix6 ac = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t k = 0; k < 6; ++k)
      if (a[i][k] != 0.0)
        for (std::size_t j = 0; j < 6; ++j) ac[i][j] += a[i][k] * c[k][j];
  Matrix6 out = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = i; j < 6; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < 6; ++k) s += ac[i][k] * a[j][k];
      out[i][j] = out[j][i] = s;
    }
  return out;
}

Matrix6 metric_covariance(const korvex::Cell& cell, const korvex::CellCovariance& covariance) {
  Matrix6 c = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) c[i][j] = covariance[i][j];
  return congruent(metric_jacobian(cell), c);
}

std::optional<korvex::SymmetryFit> fit_metric(const MetricVector& g, const Matrix6& v, korvex::CrystalSystem system,
                                      std::string_view symbol) {
  const MetricConditions& conditions = metric_conditions(system);
  const int k = conditions.count;
  const auto ku = static_cast<std::size_t>(k);
  // B V (k x 6), the residuals B g, and S = B V B^T scaled to a unit
  // diagonal (which leaves chi2 as it is and the factorisation better
  // conditioned).
  Matrix6 bv = {};
  std::array<double, 6> r = {};
  for (std::size_t i = 0; i < ku; ++i) {
    const MetricVector& b = conditions.rows[i];
    for (std::size_t j = 0; j < 6; ++j) {
      r[i] += b[j] * g[j];
      for (std::size_t m = 0; m < 6; ++m) bv[i][j] += b[m] * v[m][j];
    }
  }
  Matrix6 s = {};
  std::array<double, 6> scale = {};
  for (std::size_t i = 0; i < ku; ++i)
    for (std::size_t j = 0; j < ku; ++j)
      for (std::size_t m = 0; m < 6; ++m) s[i][j] += bv[i][m] * conditions.rows[j][m];
  for (std::size_t i = 0; i < ku; ++i) {
    if (!(s[i][i] > 0.0)) return std::nullopt;
    scale[i] = 1.0 / std::sqrt(s[i][i]);
  }
  for (std::size_t i = 0; i < ku; ++i) {
    for (std::size_t j = 0; j < ku; ++j) s[i][j] *= scale[i] * scale[j];
    r[i] *= scale[i];
    for (std::size_t j = 0; j < 6; ++j) bv[i][j] *= scale[i];
  }
  if (!cholesky(s, k)) return std::nullopt;

  // chi2 = r' S^-1 r; the constrained metric g - (BV)' S^-1 r.
  std::array<double, 6> x = r;
  solve(s, k, x);
  double chi2 = 0.0;
  for (std::size_t i = 0; i < ku; ++i) chi2 += r[i] * x[i];
  MetricVector constrained = g;
  for (std::size_t j = 0; j < 6; ++j)
    for (std::size_t i = 0; i < ku; ++i) constrained[j] -= bv[i][j] * x[i];
  // Its covariance V - (BV)' S^-1 (BV).
  Matrix6 w = {};  // S^-1 B V, column by column
  for (std::size_t j = 0; j < 6; ++j) {
    std::array<double, 6> column = {};
    for (std::size_t i = 0; i < ku; ++i) column[i] = bv[i][j];
    solve(s, k, column);
    for (std::size_t i = 0; i < ku; ++i) w[i][j] = column[i];
  }
  Matrix6 vc = v;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j)
      for (std::size_t m = 0; m < ku; ++m) vc[i][j] -= bv[m][i] * w[m][j];

  const std::optional<korvex::Cell> raw = cell_of_metric(constrained);
  if (!raw || !std::isfinite(chi2)) return std::nullopt;
  const Metric m = {{{constrained[0], constrained[5], constrained[4]},
                     {constrained[5], constrained[1], constrained[3]},
                     {constrained[4], constrained[3], constrained[2]}}};
  const std::optional<IdealCell> exact = symmetric_cell(m, symbol);
  if (!exact) return std::nullopt;

  korvex::SymmetryFit fit;
  fit.cell = exact->cell;
  fit.volume = exact->volume;
  fit.chi2 = std::max(chi2, 0.0);
  fit.dof = k;
  fit.p = chi_square_survival(fit.chi2, k);
  const Matrix6 values = congruent(value_jacobian(*raw), vc);
  const std::array<bool, 6> fixed = fixed_values(system);
  for (std::size_t i = 0; i < 6; ++i) fit.su[i] = fixed[i] ? 0.0 : std::sqrt(std::max(values[i][i], 0.0));
  return fit;
}

}  // namespace korvex::kernel
