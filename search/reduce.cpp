#include "search/reduce.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace kx {

namespace {

// +1 when the sign bit is clear, -1 when it is set: +0 counts as positive,
// -0 as negative.
float sign(float x) { return std::signbit(x) ? -1.0f : 1.0f; }

// A valid cell needs about one pass per unit of edge-length ratio; beyond
// this the input is degenerate or outside the exact range of the scaled
// numbers.
constexpr std::int32_t kMaxPasses = 100000;

// One shift of an axis by another: when the off-diagonal value x exceeds the edge e (or
// equals it with the tie rule on t and y), subtract e's axis from the other
// one: the edge g grows, y takes t's share, x shrinks by twice e, and the
// step's matrix element gets the opposite sign of x.
bool edge_step(float& x, float e, float& g, float& y, float t, float& element) {
  if (!(std::fabs(x) > e || (x == e && t > y + y) || (x == -e && t < 0.0f))) return false;
  const float s = sign(x);
  element = -s;
  g = (e + g) - std::fabs(x);
  y = y - s * t;
  x = x - s * (e + e);
  return true;
}

}  // namespace

bool niggli_reduce(Mat3& g, Mat3* transform) {
  // Whole numbers in units of 0.001 A^2.  std::round rounds halves away
  // from zero and keeps the sign of zero, which the choice of signs depends on.
  float A = std::round(1000.0f * g(1, 1));
  float B = std::round(1000.0f * g(2, 2));
  float C = std::round(1000.0f * g(3, 3));
  float ksi = std::round((g(2, 3) + g(2, 3)) * 1000.0f);
  float eta = std::round((g(1, 3) + g(1, 3)) * 1000.0f);
  float zeta = std::round((g(1, 2) + g(1, 2)) * 1000.0f);

  // The matrix of each step, applied to the transformation on the left.
  const auto apply = [&](const Mat3& step) {
    if (transform != nullptr) *transform = product(step, *transform);
  };
  static const Mat3 kSwapAB = Mat3::rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1});
  static const Mat3 kSwapBC = Mat3::rows({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
  static const Mat3 kAddAll = Mat3::rows({1, 0, 0}, {0, 1, 0}, {1, 1, 1});
  Mat3 signs;  // a diagonal of signs that makes the off-diagonal values alike
  Mat3 shift_b_on_c = Mat3::identity();  // the shifts: one element set before each use
  Mat3 shift_a_on_c = Mat3::identity();
  Mat3 shift_a_on_b = Mat3::identity();
  // Written so that a not-a-number edge fails as well.
  const auto edges_ok = [&] { return A > 0.0f && B > 0.0f && C > 0.0f; };

  std::int32_t passes = 0;
  for (;;) {
    if (++passes > kMaxPasses) return false;

    // Shortest edge first: a before b.
    if (A > B || (A == B && std::fabs(ksi) > std::fabs(eta))) {
      std::swap(A, B);
      std::swap(ksi, eta);
      eta = -eta;
      ksi = -ksi;
      apply(kSwapAB);
    }
    if (!edges_ok()) return false;

    // Then b before c.
    if (B > C || (B == C && std::fabs(eta) > std::fabs(zeta))) {
      std::swap(B, C);
      std::swap(eta, zeta);
      eta = -eta;
      zeta = -zeta;
      apply(kSwapBC);
      if (!edges_ok()) return false;
      continue;
    }

    // Make the three off-diagonal values all positive or all
    // not positive.  The matrix is applied even when it is the identity.
    if ((eta * ksi) * zeta > 0.0f) {
      Mat3& m = signs;
      m(1, 1) = sign(ksi);
      m(2, 2) = sign(eta);
      m(3, 3) = sign(zeta);
      ksi = std::fabs(ksi);
      eta = std::fabs(eta);
      zeta = std::fabs(zeta);
      apply(signs);
    } else {
      Mat3& m = signs;
      m(1, 1) = -sign(ksi);
      m(2, 2) = -sign(eta);
      m(3, 3) = -sign(zeta);
      // A zero value leaves its axis free: choose it so that the
      // determinant is +1, in this order.
      if (ksi == 0.0f) m(1, 1) = m(2, 2) * m(3, 3);
      if (eta == 0.0f) m(2, 2) = m(1, 1) * m(3, 3);
      if (zeta == 0.0f) m(3, 3) = m(1, 1) * m(2, 2);
      ksi = -std::fabs(ksi);
      eta = -std::fabs(eta);
      zeta = -std::fabs(zeta);
      apply(signs);
    }
    if (!edges_ok()) return false;

    // An off-diagonal value larger than an edge: shift one axis by another.
    if (edge_step(ksi, B, C, eta, zeta, shift_b_on_c(3, 2))) {
      apply(shift_b_on_c);
      if (!edges_ok()) return false;
      continue;
    }
    if (edge_step(eta, A, C, ksi, zeta, shift_a_on_c(3, 1))) {
      apply(shift_a_on_c);
      if (!edges_ok()) return false;
      continue;
    }
    if (edge_step(zeta, A, B, ksi, eta, shift_a_on_b(2, 1))) {
      apply(shift_a_on_b);
      if (!edges_ok()) return false;
      continue;
    }

    // The sum of the off-diagonal values and two edges below zero: add all three axes to c.
    const float t = (((ksi + eta) + zeta) + A) + B;
    if (t < 0.0f || (t == 0.0f && ((A + eta) + (A + eta)) + zeta > 0.0f)) {
      C = ((((A + B) + C) + ksi) + eta) + zeta;
      ksi = ((B + B) + ksi) + zeta;
      eta = ((A + A) + eta) + zeta;
      apply(kAddAll);
      if (!edges_ok()) return false;
      continue;
    }
    break;
  }

  g(1, 1) = A / 1000.0f;
  g(2, 2) = B / 1000.0f;
  g(3, 3) = C / 1000.0f;
  g(1, 2) = zeta / 2000.0f;
  g(2, 1) = g(1, 2);
  g(1, 3) = eta / 2000.0f;
  g(3, 1) = g(1, 3);
  g(2, 3) = ksi / 2000.0f;
  g(3, 2) = g(2, 3);
  return true;
}

}  // namespace kx
