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

// x = L^-1 x with S = L L^T from cholesky.
void forward(const Matrix6& l, int k, std::array<double, 6>& x) {
  for (int i = 0; i < k; ++i) {
    for (int m = 0; m < i; ++m) x[i] -= l[i][m] * x[m];
    x[i] /= l[i][i];
  }
}

// d value / d g at the cell of metric g (lengths a b c): the inverse of
// metric_jacobian, without trigonometry.
Matrix6 value_jacobian(const MetricVector& g) {
  const std::array<double, 3> length = {std::sqrt(g[0]), std::sqrt(g[1]), std::sqrt(g[2])};
  Matrix6 k = {};
  for (std::size_t i = 0; i < 3; ++i) k[i][i] = 0.5 / length[i];
  // d angle = (d g_ij - L_j cos d L_i - L_i cos d L_j) / (-L_i L_j sin * degree)
  const auto angle = [&](std::size_t row, std::size_t i, std::size_t j) {
    const double li = length[i], lj = length[j];
    const double cosine = g[row] / (li * lj);
    const double sine = std::sqrt(std::max(1.0 - cosine * cosine, 0.0));
    const double scale = 1.0 / (-li * lj * sine * kDegree);
    k[row][row] = scale;
    k[row][i] = -scale * lj * cosine * (0.5 / li);
    k[row][j] = -scale * li * cosine * (0.5 / lj);
  };
  angle(3, 1, 2);
  angle(4, 0, 2);
  angle(5, 0, 1);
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

Matrix6 metric_map(const korvex::Matrix& m) {
  // Row (i, j): the component g'_ij = sum over k, n of m_ik m_jn g_kn, the
  // off-diagonal g_kn counted twice.
  const auto row = [&m](std::size_t i, std::size_t j) -> std::array<double, 6> {
    const std::array<double, 3>& u = m[i];
    const std::array<double, 3>& v = m[j];
    return {u[0] * v[0],
            u[1] * v[1],
            u[2] * v[2],
            u[1] * v[2] + u[2] * v[1],
            u[0] * v[2] + u[2] * v[0],
            u[0] * v[1] + u[1] * v[0]};
  };
  return {row(0, 0), row(1, 1), row(2, 2), row(1, 2), row(0, 2), row(0, 1)};
}

namespace {

// J C J^T.  J has one term in the rows of g11 g22 g33 and three in those of
// g23 g13 g12: (J C J^T)_ij sums over those terms alone.
Matrix6 carried_covariance(const Matrix6& j, const korvex::CellCovariance& covariance) {
  static constexpr std::array<std::array<std::size_t, 3>, 6> kTerms = {
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 2, 3}, {0, 2, 4}, {0, 1, 5}}};
  static constexpr std::array<std::size_t, 6> kCount = {1, 1, 1, 3, 3, 3};
  Matrix6 out;
  for (std::size_t a = 0; a < 6; ++a)
    for (std::size_t b = a; b < 6; ++b) {
      double s = 0.0;
      for (std::size_t x = 0; x < kCount[a]; ++x)
        for (std::size_t y = 0; y < kCount[b]; ++y) {
          const std::size_t k = kTerms[a][x], l = kTerms[b][y];
          s += j[a][k] * covariance[k][l] * j[b][l];
        }
      out[a][b] = out[b][a] = s;
    }
  return out;
}

}  // namespace

std::optional<InputMetric> input_metric(const korvex::Cell& cell, const korvex::CellCovariance& covariance) {
  // The metric from its Jacobian's terms: g23 = b (c cos alpha), ...
  const Matrix6 j = metric_jacobian(cell);
  InputMetric out;
  out.g = {cell[0] * cell[0], cell[1] * cell[1], cell[2] * cell[2], cell[1] * j[3][1], cell[0] * j[4][0],
           cell[0] * j[5][0]};
  out.factor = carried_covariance(j, covariance);
  if (!cholesky(out.factor, 6)) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t k = i + 1; k < 6; ++k) out.factor[i][k] = 0.0;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t k = 0; k < 6; ++k) out.factor_transposed[i][k] = out.factor[k][i];
  return out;
}

std::optional<korvex::SymmetryFit> fit_metric(const InputMetric& input, const Matrix6& map,
                                              korvex::CrystalSystem system, std::string_view symbol) {
  const MetricVector& g = input.g;
  const Matrix6& f = input.factor;
  const Matrix6& ft = input.factor_transposed;
  const MetricConditions& conditions = metric_conditions(system);
  const int k = conditions.count;
  const auto ku = static_cast<std::size_t>(k);
  // The conditions in the input axes (B map), the residuals B g, A = B F,
  // S = A A^T; then each row scaled to a unit diagonal of S (which leaves
  // chi2 as it is and the factorisation better conditioned).
  std::array<double, 6> r;
  Matrix6 a;
  Matrix6 s;
  for (std::size_t i = 0; i < ku; ++i) {
    // Each condition has one or two terms.
    std::array<double, 6> b;
    std::size_t term = 0;
    while (conditions.rows[i][term] == 0.0) ++term;
    for (std::size_t j = 0; j < 6; ++j) b[j] = conditions.rows[i][term] * map[term][j];
    for (++term; term < 6; ++term)
      if (const double c = conditions.rows[i][term]; c != 0.0)
        for (std::size_t j = 0; j < 6; ++j) b[j] += c * map[term][j];
    double ri = 0.0;
    for (std::size_t j = 0; j < 6; ++j) ri += b[j] * g[j];
    for (std::size_t j = 0; j < 6; ++j) {
      double x = 0.0;
      for (std::size_t m = j; m < 6; ++m) x += b[m] * ft[j][m];
      a[i][j] = x;
    }
    double sii = 0.0;
    for (std::size_t j = 0; j < 6; ++j) sii += a[i][j] * a[i][j];
    if (!(sii > 0.0)) return std::nullopt;
    const double scale = 1.0 / std::sqrt(sii);
    r[i] = ri * scale;
    for (std::size_t j = 0; j < 6; ++j) a[i][j] *= scale;
    for (std::size_t j = 0; j < i; ++j) {
      double x = 0.0;
      for (std::size_t m = 0; m < 6; ++m) x += a[i][m] * a[j][m];
      s[i][j] = s[j][i] = x;
    }
    s[i][i] = 1.0;
  }
  if (!cholesky(s, k)) return std::nullopt;

  // z = L^-1 r and Y = L^-1 A, in place: chi2 = |z|^2.
  std::array<double, 6>& z = r;
  forward(s, k, z);
  Matrix6& y = a;
  for (std::size_t i = 0; i < ku; ++i) {
    for (std::size_t m = 0; m < i; ++m)
      for (std::size_t j = 0; j < 6; ++j) y[i][j] -= s[i][m] * y[m][j];
    for (std::size_t j = 0; j < 6; ++j) y[i][j] /= s[i][i];
  }
  double chi2 = 0.0;
  for (std::size_t i = 0; i < ku; ++i) chi2 += z[i] * z[i];
  // The constrained metric g - F Y' z, in the conventional axes.
  std::array<double, 6> w = {};
  for (std::size_t i = 0; i < ku; ++i)
    for (std::size_t j = 0; j < 6; ++j) w[j] += y[i][j] * z[i];
  MetricVector constrained_input = g;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j <= i; ++j) constrained_input[i] -= f[i][j] * w[j];
  MetricVector constrained = {};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) constrained[i] += map[i][j] * constrained_input[j];

  if (!std::isfinite(chi2) || !(constrained[0] > 0.0 && constrained[1] > 0.0 && constrained[2] > 0.0))
    return std::nullopt;
  const Matrix3<double> m = {{{constrained[0], constrained[5], constrained[4]},
                     {constrained[5], constrained[1], constrained[3]},
                     {constrained[4], constrained[3], constrained[2]}}};
  // A metric of three independent axes: positive lengths (above), angles
  // strictly between 0 and 180 degrees and a positive volume.
  const std::optional<IdealCell> exact = symmetric_cell(m, symbol);
  if (!exact || !(exact->volume > 0.0)) return std::nullopt;
  for (std::size_t i = 3; i < 6; ++i)
    if (!(exact->cell[i] > 0.0 && exact->cell[i] < 180.0)) return std::nullopt;

  korvex::SymmetryFit fit;
  fit.cell = exact->cell;
  fit.volume = exact->volume;
  fit.chi2 = chi2;
  fit.dof = k;
  fit.p = chi_square_survival(fit.chi2, k);
  // The variance of value i, whose derivative by the input metric is the
  // row R (the value Jacobian times map): with t = F' R', |t|^2 - |Y t|^2.
  const Matrix6 values = value_jacobian(constrained);
  const std::array<bool, 6> fixed = fixed_values(system);
  for (std::size_t i = 0; i < 6; ++i) {
    if (fixed[i]) {
      fit.su[i] = 0.0;
      continue;
    }
    // Edges the lattice makes equal have one s.u.
    if (i > 0 && i < 3 && fit.cell[i] == fit.cell[i - 1]) {
      fit.su[i] = fit.su[i - 1];
      continue;
    }
    // The value Jacobian has one term in the rows of the edges, three in
    // those of the angles (value_jacobian).
    static constexpr std::array<std::array<std::size_t, 3>, 6> kTerms = {
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 1, 2}, {4, 0, 2}, {5, 0, 1}}};
    std::array<double, 6> row;
    const std::array<std::size_t, 3>& q = kTerms[i];
    if (i < 3) {
      for (std::size_t j = 0; j < 6; ++j) row[j] = values[i][q[0]] * map[q[0]][j];
    } else {
      for (std::size_t j = 0; j < 6; ++j)
        row[j] = values[i][q[0]] * map[q[0]][j] + values[i][q[1]] * map[q[1]][j] + values[i][q[2]] * map[q[2]][j];
    }
    std::array<double, 6> t;
    double variance = 0.0;
    for (std::size_t j = 0; j < 6; ++j) {
      double x = 0.0;
      for (std::size_t m2 = j; m2 < 6; ++m2) x += ft[j][m2] * row[m2];
      t[j] = x;
      variance += x * x;
    }
    for (std::size_t m2 = 0; m2 < ku; ++m2) {
      double yt = 0.0;
      for (std::size_t j = 0; j < 6; ++j) yt += y[m2][j] * t[j];
      variance -= yt * yt;
    }
    fit.su[i] = std::sqrt(std::max(variance, 0.0));
  }
  return fit;
}

}  // namespace korvex::kernel
