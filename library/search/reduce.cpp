#include "search/reduce.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace korvex::kernel {

// The steps are those of Krivy & Gruber, Acta Cryst. A32 (1976) 297-298
// (doi:10.1107/S0567739476000636), with the comparisons of
// Grosse-Kunstleve, Sauter & Adams, Acta Cryst. A60 (2004) 1-6: with
// A = a.a, B = b.b, C = c.c, ksi = 2 b.c, eta = 2 a.c, zeta = 2 a.b.

namespace {

// +1 when the sign bit is clear, -1 when it is set: +0 counts as positive,
// -0 as negative.
template <class Real>
Real sign(Real x) {
  return std::signbit(x) ? Real(-1) : Real(1);
}

// A valid cell needs about one pass per unit of edge-length ratio; beyond
// this the input is degenerate or outside the exact range of the numbers.
constexpr std::int32_t kMaxPasses = 100000;

// With a tolerance, a step taken on values equal within it (a tie rule of
// steps 5 to 7) may lengthen c a little, where exact values would leave it
// as it is, and two such steps with a shift between them can lead round in
// a circle: a noisy cell near several boundaries at once (a primitive cell
// of a face-centred lattice, for one) does so for about one in 1500.  Every
// other shift shortens the edges by more than the tolerance, so when their
// sum has not come down by that much for this many passes, the reduction
// goes on with exact comparisons, as for exact values.
constexpr std::int32_t kStalledPasses = 64;

// The sum of the edges, and how long it has not come down: for the
// numerics that compare with a tolerance (see ReductionScale).
template <class Real>
struct Progress {
  bool stalled(ReductionScale<Real>&, Real) { return false; }
};
template <>
struct Progress<double> {
  double least = 0.0;
  std::int32_t passes = -1;
  // Whether the reduction is stalled for good: it is stalled once more
  // after exact comparisons were taken up.
  bool stalled(ReductionScale<double>& n, double sum) {
    if (passes < 0 || sum < least - n.eps) {
      least = sum;
      passes = 0;
      return false;
    }
    if (++passes <= kStalledPasses) return false;
    if (n.eps == 0.0) return true;
    n.eps = 0.0;
    passes = 0;
    return false;
  }
};

// Steps 5 to 7, one shift of an axis by another: when the off-diagonal
// value x exceeds the edge e (or equals it with the tie rule on t and y),
// subtract e's axis from the other one: the edge g grows, y takes t's
// share, x shrinks by twice e, and the step's matrix element gets the
// opposite sign of x.
template <class Real>
bool edge_step(const ReductionScale<Real>& n, Real& x, Real e, Real& g, Real& y, Real t, Real& element) {
  if (!(n.greater(std::fabs(x), e) || (n.equal(x, e) && n.less(y + y, t)) || (n.equal(x, -e) && n.less(t, Real(0)))))
    return false;
  const Real s = sign(x);
  element = -s;
  g = (e + g) - std::fabs(x);
  y = y - s * t;
  x = x - s * (e + e);
  return true;
}

// Whether the three off-diagonal values make a positive product: all three
// positive, or one positive and two negative, none of them zero.
template <class Real>
bool positive_product(const ReductionScale<Real>& n, Real ksi, Real eta, Real zeta) {
  int positive = 0, zero = 0;
  for (const Real x : {ksi, eta, zeta}) {
    if (n.greater(x, Real(0)))
      ++positive;
    else if (!n.less(x, Real(0)))
      ++zero;
  }
  return positive == 3 || (zero == 0 && positive == 1);
}

}  // namespace

template <class Real>
bool niggli_reduce(Matrix3<Real>& g, Matrix3<Real>* transform) {
  using Matrix = Matrix3<Real>;
  ReductionScale<Real> n(determinant(g));
  Progress<Real> progress;
  Real A = n.diagonal(g[0][0]);
  Real B = n.diagonal(g[1][1]);
  Real C = n.diagonal(g[2][2]);
  Real ksi = n.doubled(g[1][2]);
  Real eta = n.doubled(g[0][2]);
  Real zeta = n.doubled(g[0][1]);

  // The matrix of each step, applied to the transformation on the left.
  const auto apply = [&](const Matrix& step) {
    if (transform != nullptr) *transform = without_negative_zeros(product(step, *transform));
  };
  static const Matrix kSwapAB = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
  static const Matrix kSwapBC = {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
  static const Matrix kAddAll = {{{1, 0, 0}, {0, 1, 0}, {1, 1, 1}}};
  Matrix signs = {};  // a diagonal of signs that makes the off-diagonal values alike
  Matrix shift_b_on_c = identity3<Real>();  // the shifts: one element set before each use
  Matrix shift_a_on_c = identity3<Real>();
  Matrix shift_a_on_b = identity3<Real>();
  // Written so that a not-a-number edge fails as well.
  const auto edges_ok = [&] { return A > Real(0) && B > Real(0) && C > Real(0); };

  std::int32_t passes = 0;
  for (;;) {
    if (++passes > kMaxPasses || progress.stalled(n, (A + B) + C)) return false;

    // Step 1.  Shortest edge first: a before b.
    if (n.greater(A, B) || (n.equal(A, B) && n.greater(std::fabs(ksi), std::fabs(eta)))) {
      std::swap(A, B);
      std::swap(ksi, eta);
      eta = -eta;
      ksi = -ksi;
      apply(kSwapAB);
    }
    if (!edges_ok()) return false;

    // Step 2.  Then b before c.
    if (n.greater(B, C) || (n.equal(B, C) && n.greater(std::fabs(eta), std::fabs(zeta)))) {
      std::swap(B, C);
      std::swap(eta, zeta);
      eta = -eta;
      zeta = -zeta;
      apply(kSwapBC);
      if (!edges_ok()) return false;
      continue;
    }

    // Steps 3 and 4.  Make the three off-diagonal values all positive or
    // all not positive.  The matrix is applied even when it is the identity.
    if (positive_product(n, ksi, eta, zeta)) {
      Matrix& m = signs;
      m[0][0] = sign(ksi);
      m[1][1] = sign(eta);
      m[2][2] = sign(zeta);
      ksi = std::fabs(ksi);
      eta = std::fabs(eta);
      zeta = std::fabs(zeta);
      apply(signs);
    } else {
      Matrix& m = signs;
      m[0][0] = -sign(ksi);
      m[1][1] = -sign(eta);
      m[2][2] = -sign(zeta);
      // A zero value leaves its axis free: choose it so that the
      // determinant is +1, in this order.
      if (n.zero(ksi)) m[0][0] = m[1][1] * m[2][2];
      if (n.zero(eta)) m[1][1] = m[0][0] * m[2][2];
      if (n.zero(zeta)) m[2][2] = m[0][0] * m[1][1];
      if constexpr (ReductionScale<Real>::zero_is_exact) {
        // A zero keeps its value whatever the signs; only its sign bit,
        // which later choices read, is set.
        ksi = -std::fabs(ksi);
        eta = -std::fabs(eta);
        zeta = -std::fabs(zeta);
      } else {
        // A value that counts as zero may have either sign, and the axes
        // chosen for the determinant decide it: each value changes as its
        // two axes do, so that the metric stays that of the axes.
        ksi = (m[1][1] * m[2][2]) * ksi;
        eta = (m[0][0] * m[2][2]) * eta;
        zeta = (m[0][0] * m[1][1]) * zeta;
      }
      apply(signs);
    }
    if (!edges_ok()) return false;

    // Steps 5 to 7.  An off-diagonal value larger than an edge: shift one
    // axis by another.
    if (edge_step(n, ksi, B, C, eta, zeta, shift_b_on_c[2][1])) {
      apply(shift_b_on_c);
      if (!edges_ok()) return false;
      continue;
    }
    if (edge_step(n, eta, A, C, ksi, zeta, shift_a_on_c[2][0])) {
      apply(shift_a_on_c);
      if (!edges_ok()) return false;
      continue;
    }
    if (edge_step(n, zeta, A, B, ksi, eta, shift_a_on_b[1][0])) {
      apply(shift_a_on_b);
      if (!edges_ok()) return false;
      continue;
    }

    // Step 8.  The sum of the off-diagonal values and two edges below zero:
    // add all three axes to c.
    const Real t = (((ksi + eta) + zeta) + A) + B;
    if (n.less(t, Real(0)) || (n.zero(t) && n.greater(((A + eta) + (A + eta)) + zeta, Real(0)))) {
      C = ((((A + B) + C) + ksi) + eta) + zeta;
      ksi = ((B + B) + ksi) + zeta;
      eta = ((A + A) + eta) + zeta;
      apply(kAddAll);
      if (!edges_ok()) return false;
      continue;
    }
    break;
  }

  g[0][0] = n.diagonal_back(A);
  g[1][1] = n.diagonal_back(B);
  g[2][2] = n.diagonal_back(C);
  g[0][1] = n.doubled_back(zeta);
  g[1][0] = g[0][1];
  g[0][2] = n.doubled_back(eta);
  g[2][0] = g[0][2];
  g[1][2] = n.doubled_back(ksi);
  g[2][1] = g[1][2];
  return true;
}

template bool niggli_reduce<float>(Matrix3<float>&, Matrix3<float>*);
template bool niggli_reduce<double>(Matrix3<double>&, Matrix3<double>*);

}  // namespace korvex::kernel
