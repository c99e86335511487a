#include "relate/lattice_index.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "classify/ideal_cell.h"

namespace korvex::kernel {

namespace {

// Relative room for the rounding of every value compared here: far above
// the rounding of double arithmetic, far below any tolerance of a match.
constexpr double kRounding = 1e-9;

// Whether a basis, its axes ordered by length, is reduced in the sense of
// Minkowski: each axis is no longer than any vector that completes the axes
// before it to a basis.  In three dimensions the vectors with coefficients
// 0 and +-1 suffice to test it, and the axes of such a basis are the
// successive minima of the lattice.
bool minkowski_reduced(const korvex::Matrix& g) {
  const double a = g[0][0], b = g[1][1];
  if (!(a <= b && b <= g[2][2])) return false;
  if (!(2.0 * std::fabs(g[0][1]) <= a && 2.0 * std::fabs(g[0][2]) <= a && 2.0 * std::fabs(g[1][2]) <= b))
    return false;
  // |c + s a + t b| >= |c| for the four signs.
  for (const double s : {1.0, -1.0})
    for (const double t : {1.0, -1.0})
      if (!(a + b + 2.0 * (s * g[0][2] + t * g[1][2] + s * t * g[0][1]) >= 0.0)) return false;
  return true;
}

// The minima by listing every lattice vector within the longest axis (the
// three axes are independent, so no minimum is longer), one of each pair
// +-v, and taking the shortest ones that add a dimension.  The metric is
// split as q(n) = d0 (n0 + m01 n1 + m02 n2)^2 + d1 (n1 + m12 n2)^2 + d2 n2^2,
// which bounds each coefficient given the later ones.
constexpr long kMostVectors = 100000;

std::optional<Minima> minima_by_search(const korvex::Matrix& g) {
  const double d0 = g[0][0];
  if (!(d0 > 0.0)) return std::nullopt;
  const double m01 = g[0][1] / d0, m02 = g[0][2] / d0;
  const double s11 = g[1][1] - g[0][1] * m01, s12 = g[1][2] - g[0][1] * m02, s22 = g[2][2] - g[0][2] * m02;
  if (!(s11 > 0.0)) return std::nullopt;
  const double d1 = s11, m12 = s12 / s11, d2 = s22 - s12 * m12;
  if (!(d2 > 0.0) || !std::isfinite(d2)) return std::nullopt;
  const double r2 = std::max({g[0][0], g[1][1], g[2][2]}) * (1.0 + kRounding);
  const auto reach = [](double rest, double d) {
    return std::sqrt(std::fmax(rest, 0.0) / d) * (1.0 + kRounding) + kRounding;
  };

  struct Found {
    double q;
    std::array<long, 3> n;
  };
  std::vector<Found> found;
  long tried = 0;
  const long top2 = static_cast<long>(std::floor(reach(r2, d2)));
  for (long n2 = 0; n2 <= top2; ++n2) {
    const double r1 = r2 - d2 * static_cast<double>(n2 * n2);
    const double c1 = -m12 * static_cast<double>(n2), w1 = reach(r1, d1);
    for (long n1 = static_cast<long>(std::ceil(c1 - w1)); n1 <= static_cast<long>(std::floor(c1 + w1));
         ++n1) {
      if (n2 == 0 && n1 < 0) continue;
      const double t1 = static_cast<double>(n1) - c1;
      const double r0 = r1 - d1 * t1 * t1;
      const double c0 = -(m01 * static_cast<double>(n1) + m02 * static_cast<double>(n2)), w0 = reach(r0, d0);
      for (long n0 = static_cast<long>(std::ceil(c0 - w0)); n0 <= static_cast<long>(std::floor(c0 + w0));
           ++n0) {
        if (n2 == 0 && n1 == 0 && n0 <= 0) continue;
        if (++tried > kMostVectors) return std::nullopt;
        const double x[3] = {static_cast<double>(n0), static_cast<double>(n1), static_cast<double>(n2)};
        double q = 0.0;
        for (std::size_t i = 0; i < 3; ++i)
          for (std::size_t j = 0; j < 3; ++j) q += x[i] * x[j] * g[i][j];
        if (q <= r2) found.push_back({q, {n0, n1, n2}});
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) { return x.q < y.q; });
  Minima out = {};
  std::array<long, 3> first = {}, cross = {};
  int rank = 0;
  for (const Found& f : found) {
    const std::array<long, 3>& n = f.n;
    if (rank == 0) {
      first = n;
    } else if (rank == 1) {
      const std::array<long, 3> c = {first[1] * n[2] - first[2] * n[1], first[2] * n[0] - first[0] * n[2],
                                     first[0] * n[1] - first[1] * n[0]};
      if (c[0] == 0 && c[1] == 0 && c[2] == 0) continue;
      cross = c;
    } else if (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] == 0) {
      continue;
    }
    out[static_cast<std::size_t>(rank)] = std::sqrt(f.q);
    if (++rank == 3) return out;
  }
  return std::nullopt;  // only from rounding on a metric next to degenerate
}

// Bounds on the least and largest eigenvalues of a symmetric matrix with a
// diagonal of ones (the cosines of a cell).  Its characteristic polynomial
// p(mu) = det(C - mu I) has three real roots and is convex and falling left
// of the least (p'' = 6 (mean root - mu) > 0 there), so Newton's steps from
// 0 rise towards it without passing it: each is a lower bound.  Above, no
// eigenvalue exceeds 1 plus the largest sum of a row's off-diagonal values.
std::pair<double, double> cosine_eigenvalue_bounds(double c01, double c02, double c12) {
  const double off = c01 * c01 + c02 * c02 + c12 * c12, triple = c01 * c02 * c12;
  const auto p = [&](double mu) {
    const double d = 1.0 - mu;
    return d * d * d - d * off + 2.0 * triple;
  };
  const auto slope = [&](double mu) {
    const double d = 1.0 - mu;
    return -3.0 * d * d + off;
  };
  double mu = 0.0;
  if (!(p(0.0) > 0.0)) return {0.0, 3.0};
  for (int k = 0; k < 6; ++k) {
    const double next = mu - p(mu) / slope(mu);
    if (!(next > mu && next < 1.0)) break;
    mu = next;
  }
  const double a = std::fabs(c01), b = std::fabs(c02), c = std::fabs(c12);
  return {mu, 1.0 + std::fmax(a + b, std::fmax(a + c, b + c))};
}

}  // namespace

std::optional<Minima> successive_minima(const korvex::Matrix& g) {
  std::array<std::size_t, 3> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&g](std::size_t x, std::size_t y) { return g[x][x] < g[y][y]; });
  korvex::Matrix sorted = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) sorted[i][j] = g[order[i]][order[j]];
  if (sorted[0][0] > 0.0 && std::isfinite(sorted[2][2]) && minkowski_reduced(sorted))
    return Minima{std::sqrt(sorted[0][0]), std::sqrt(sorted[1][1]), std::sqrt(sorted[2][2])};
  return minima_by_search(g);
}

// The window.  Let the cell s have edges s_i and cosines forming the matrix
// C (ones on the diagonal), so that its metric is G = D C D with D =
// diag(s_i).  basis_like accepts a lattice L when some basis v_i of L has
// lengths w_i = s_i (1 + e_i), |e_i| <= t (the length tolerance), and
// angles within theta (the angle tolerance, in radians) of the cell's, so
// that its cosines C' differ from C by at most theta in each place (the
// cosine changes by no more than its angle).
//
// Above: the v_i are independent, so the k-th minimum of L is at most the
// k-th smallest w_i, which is at most (1 + t) times the k-th smallest s_i.
//
// Below: the map that takes the axes of s to the v_i takes the lattice of s
// onto L, each vector n (coefficients) of length q(n) = y^T C y, y_i = n_i
// s_i, to one of length q'(n) = z^T C' z, z_i = (1 + e_i) y_i.  With mu_min
// and mu_max the least and largest eigenvalues of C,
//   |z^T (C' - C) z| <= 2 theta |z|^2 <= 2 theta (1 + t)^2 |y|^2
// (a symmetric 3x3 matrix with zero diagonal and entries up to theta has
// no eigenvalue beyond 2 theta), and with z = (1 + E) y,
//   |z^T C z - y^T C y| = |y^T (E C + C E + E C E) y| <= (2 t + t^2) mu_max |y|^2,
// while |y|^2 <= q(n) / mu_min.  So q'(n) >= (1 - eps) q(n) with
//   eps = (2 theta (1 + t)^2 + (2 t + t^2) mu_max) / mu_min,
// and as the map keeps vectors independent, each minimum of L is at least
// sqrt(1 - eps) times the same minimum of the lattice of s.  That is loose
// where the angle term dominates, and two more facts tighten it: a vector
// n with one coefficient (an axis) has q'(n) = w_i^2 >= (1 - t)^2 s_i^2,
// and one with two or more has |y|^2 >= s_(1)^2 + s_(2)^2 (the two least
// edges), so q'(n) >= q(n) - delta |y|^2 >= (mu_min - delta) (s_(1)^2 +
// s_(2)^2), delta the numerator of eps.  k independent vectors of L are
// either k axes, the longest at least (1 - t) s_(k), or include another
// vector, so
//   lambda_k(L)^2 >= min((1 - t)^2 s_(k)^2,
//                        max((mu_min - delta) (s_(1)^2 + s_(2)^2), (1 - eps) lambda_k(s)^2)),
// which for a rectangular cell is (1 - t) s_(k).  For a reduced cell
// mu_min is at least about 2/9 (the volume of a reduced cell is at least
// 1/sqrt 2 of the product of its edges), so at the default tolerances the
// window reaches some 4 % below the minima at most, and 0.2 % above.  Both
// ends are widened by far more than the rounding.
MinimaWindow match_window(const korvex::Matrix& g, const MatchTolerances& tolerances) {
  MinimaWindow out;
  const std::optional<Minima> own = successive_minima(g);
  if (!own) return out;
  constexpr double kRad = std::numbers::pi / 180.0;
  const double t = tolerances.length + kRounding, theta = tolerances.angle * kRad + kRounding;
  Minima edges = {std::sqrt(g[0][0]), std::sqrt(g[1][1]), std::sqrt(g[2][2])};
  const auto [mu_min, mu_max] = cosine_eigenvalue_bounds(
      g[0][1] / (edges[0] * edges[1]), g[0][2] / (edges[0] * edges[2]), g[1][2] / (edges[1] * edges[2]));
  const double low_mu = mu_min * (1.0 - kRounding) - kRounding, high_mu = mu_max + kRounding;
  if (!(low_mu > 0.0)) return out;
  const double delta = 2.0 * theta * (1.0 + t) * (1.0 + t) + (2.0 * t + t * t) * high_mu;
  const double eps = delta / low_mu;
  std::sort(edges.begin(), edges.end());
  const double combined = std::fmax(low_mu - delta, 0.0) * (edges[0] * edges[0] + edges[1] * edges[1]);
  for (std::size_t k = 0; k < 3; ++k) {
    const double axes = (1.0 - t) * (1.0 - t) * edges[k] * edges[k];
    const double others = std::fmax(combined, eps < 1.0 ? (1.0 - eps) * (*own)[k] * (*own)[k] : 0.0);
    const double low = std::fmin(axes, others);
    if (!(low > 0.0)) return out;
    out.low[k] = std::sqrt(low) * (1.0 - kRounding);
    out.high[k] = edges[k] * (1.0 + t) * (1.0 + kRounding);
  }
  out.bounded = true;
  return out;
}

MinimaWindow match_window(const korvex::Cell& cell, const MatchTolerances& tolerances) {
  return match_window(metric_of(cell), tolerances);
}

namespace {

// Coordinates beyond this (lengths beyond e^(+-2^20 step)) share the last
// grid cell.
constexpr std::int64_t kReach = (std::int64_t{1} << 20) - 1;
// A window covering more grid cells than this is read by trying every
// lattice.
constexpr std::int64_t kMostCells = 4096;

std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 31;
  x *= 0x7fb5d329728ea185ULL;
  x ^= x >> 27;
  x *= 0x81dadef4bc2dd44dULL;
  return x ^ (x >> 33);
}

}  // namespace

LatticeIndex::LatticeIndex(const MatchTolerances& tolerances) {
  // The width of the window of a rectangular cell (eigenvalues all 1).
  constexpr double kRad = std::numbers::pi / 180.0;
  const double t = tolerances.length, theta = tolerances.angle * kRad;
  const double eps = 2.0 * theta * (1.0 + t) * (1.0 + t) + 2.0 * t + t * t;
  // Twice that: a window then covers two or three steps in each minimum.
  step_ = 1.0 * (std::log1p(t) - 0.5 * std::log(std::fmax(1.0 - eps, 0.25)));
  slots_.resize(64);
}

std::array<std::int64_t, 3> LatticeIndex::coordinates(const Minima& m) const {
  std::array<std::int64_t, 3> c = {};
  for (std::size_t k = 0; k < 3; ++k) {
    const double x = std::floor(std::log(m[k]) / step_);
    c[k] = x >= static_cast<double>(kReach)    ? kReach
           : x <= -static_cast<double>(kReach) ? -kReach
                                               : static_cast<std::int64_t>(x);
  }
  return c;
}

LatticeIndex::Key LatticeIndex::key_of(const std::array<std::int64_t, 3>& c) {
  Key key = 0;
  for (const std::int64_t x : c) key = (key << 21) | static_cast<Key>(x + kReach);
  return key;
}

const LatticeIndex::Slot* LatticeIndex::slot(Key key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = mixed(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i].key == key || slots_[i].key == kEmpty) return &slots_[i];
  }
}

void LatticeIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& s : old)
    if (s.key != kEmpty) *const_cast<Slot*>(slot(s.key)) = s;
}

void LatticeIndex::add(const std::optional<Minima>& minima) {
  const int number = size();
  minima_.push_back(minima);
  next_.push_back(-1);
  if (!minima) {
    unplaced_.push_back(number);
    return;
  }
  if (2 * (used_ + 1) > slots_.size()) grow();
  const Key key = key_of(coordinates(*minima));
  Slot* s = const_cast<Slot*>(slot(key));
  if (s->key == kEmpty) {
    s->key = key;
    ++used_;
  }
  next_.back() = s->head;
  s->head = number;
}

bool LatticeIndex::within(const MinimaWindow& window, int number) const {
  const std::optional<Minima>& m = minima_[static_cast<std::size_t>(number)];
  if (!m) return true;
  for (std::size_t k = 0; k < 3; ++k)
    if (!((*m)[k] >= window.low[k] && (*m)[k] <= window.high[k])) return false;
  return true;
}

void LatticeIndex::find(const MinimaWindow& window, std::vector<int>& out) const {
  out.clear();
  if (!window.bounded) {
    for (int n = 0; n < size(); ++n) out.push_back(n);
    return;
  }
  const std::array<std::int64_t, 3> lo = coordinates(window.low), hi = coordinates(window.high);
  std::int64_t cells = 1;
  for (std::size_t k = 0; k < 3; ++k) cells *= hi[k] - lo[k] + 1;
  if (cells > kMostCells) {
    for (int n = 0; n < size(); ++n)
      if (within(window, n)) out.push_back(n);
    return;
  }
  out.insert(out.end(), unplaced_.begin(), unplaced_.end());
  std::array<std::int64_t, 3> c = {};
  for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
    for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
      for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) {
        const Slot* s = slot(key_of(c));
        for (int n = s->head; n >= 0; n = next_[static_cast<std::size_t>(n)])
          if (within(window, n)) out.push_back(n);
      }
}

}  // namespace korvex::kernel
