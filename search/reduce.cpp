#include "search/reduce.h"

#include <cmath>
#include <cstdint>

namespace kx {

void korvx04(AnalysisState& st, int n) {
  st.CellTransformScratch = st.CellTransform;
  const Mat3& r = st.table(n);
  const Mat3& w = st.CellTransformScratch;
  Mat3& t = st.CellTransform;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      t(i, j) = 0.0f;
      for (int k = 1; k <= 3; ++k) t(i, j) = t(i, j) + r(i, k) * w(k, j);
    }
  }
}

namespace {

// +1 when the sign bit is clear, -1 when it is set: +0 counts as positive,
// -0 as negative.
float sign(float x) { return std::signbit(x) ? -1.0f : 1.0f; }

// A valid cell needs about one pass per unit of edge-length ratio; beyond
// this the input is degenerate or outside the exact range of the scaled
// numbers.
constexpr std::int32_t kMaxPasses = 100000;

// One of steps 5 to 7: when the off-diagonal value x exceeds the edge e (or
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

bool reduced(AnalysisState& st, int accumulate, Mat3& g) {
  // Whole numbers in units of 0.001 A^2.  std::round rounds halves away
  // from zero and keeps the sign of zero, which step 4 depends on.
  float A = std::round(1000.0f * g(1, 1));
  float B = std::round(1000.0f * g(2, 2));
  float C = std::round(1000.0f * g(3, 3));
  float ksi = std::round((g(2, 3) + g(2, 3)) * 1000.0f);
  float eta = std::round((g(1, 3) + g(1, 3)) * 1000.0f);
  float zeta = std::round((g(1, 2) + g(1, 2)) * 1000.0f);

  const auto apply = [&](int l) {
    if (accumulate != 0) korvx04(st, l);
  };
  // Written so that a not-a-number edge fails as well.
  const auto edges_ok = [&] { return A > 0.0f && B > 0.0f && C > 0.0f; };

  std::int32_t passes = 0;
  for (;;) {
    if (++passes > kMaxPasses) return false;

    // Step 1.
    if (A > B || (A == B && std::fabs(ksi) > std::fabs(eta))) {
      rev(A, B);
      rev(ksi, eta);
      eta = -eta;
      ksi = -ksi;
      apply(1);
    }
    if (!edges_ok()) return false;

    // Step 2.
    if (B > C || (B == C && std::fabs(eta) > std::fabs(zeta))) {
      rev(B, C);
      rev(eta, zeta);
      eta = -eta;
      zeta = -zeta;
      apply(2);
      if (!edges_ok()) return false;
      continue;
    }

    // Step 3 or 4: make the three off-diagonal values all positive or all
    // not positive.  The matrix is applied even when it is the identity.
    if ((eta * ksi) * zeta > 0.0f) {
      Mat3& m = st.table(3);
      m(1, 1) = sign(ksi);
      m(2, 2) = sign(eta);
      m(3, 3) = sign(zeta);
      ksi = std::fabs(ksi);
      eta = std::fabs(eta);
      zeta = std::fabs(zeta);
      apply(3);
    } else {
      Mat3& m = st.table(4);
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
      apply(4);
    }
    if (!edges_ok()) return false;

    // Steps 5, 6 and 7: an off-diagonal value larger than an edge.
    if (edge_step(ksi, B, C, eta, zeta, st.table(5)(3, 2))) {
      apply(5);
      if (!edges_ok()) return false;
      continue;
    }
    if (edge_step(eta, A, C, ksi, zeta, st.table(6)(3, 1))) {
      apply(6);
      if (!edges_ok()) return false;
      continue;
    }
    if (edge_step(zeta, A, B, ksi, eta, st.table(7)(2, 1))) {
      apply(7);
      if (!edges_ok()) return false;
      continue;
    }

    // Step 8.
    const float t = (((ksi + eta) + zeta) + A) + B;
    if (t < 0.0f || (t == 0.0f && ((A + eta) + (A + eta)) + zeta > 0.0f)) {
      C = ((((A + B) + C) + ksi) + eta) + zeta;
      ksi = ((B + B) + ksi) + zeta;
      eta = ((A + A) + eta) + zeta;
      apply(8);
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
