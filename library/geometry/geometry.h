// Lattice geometry kernel: cell records, metric tensors, orthogonalisation
// and the small 3x3 helpers, on either real type of the analysis (see
// numerics.h), in exactly the order of operations of the formulas below.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "geometry/numerics.h"

namespace korvex::kernel {

// a, b, c (Angstrom), alpha, beta, gamma (degrees), volume (cubic Angstrom).
template <class Real>
using CellOf = std::array<Real, 7>;
template <class Real>
using Vector3 = std::array<Real, 3>;

// A real 3x3 matrix; m[i][j] is element (i+1, j+1): row i+1, column j+1.
// For a transformation, row i gives new axis i in terms of the old axes.
template <class Real>
struct Matrix3 {
  Real m[3][3] = {};
  Real& operator()(int i, int j) { return m[i - 1][j - 1]; }  // 1-based
  Real operator()(int i, int j) const { return m[i - 1][j - 1]; }
  static Matrix3 identity() {
    Matrix3 r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = Real(1);
    return r;
  }
  static Matrix3 rows(Vector3<Real> r1, Vector3<Real> r2, Vector3<Real> r3) {
    Matrix3 r;
    for (std::size_t j = 0; j < 3; ++j) {
      r.m[0][j] = r1[j];
      r.m[1][j] = r2[j];
      r.m[2][j] = r3[j];
    }
    return r;
  }
  bool operator==(const Matrix3&) const = default;
};

// The names of the listing's numerics, used where only they apply.
using Cell = CellOf<float>;
using Vec3 = Vector3<float>;
using Mat3 = Matrix3<float>;
inline constexpr float DegToRad = Numerics<float>::deg_to_rad;

// Volume of the cell from its first six entries.  Stops the analysis with
// "CELL VOLUME IMAGINARY!" when the volume would be imaginary.
template <class Real>
Real volume(const CellOf<Real>& cell);
// The metric tensor of the cell.
template <class Real>
void metric(const CellOf<Real>& cell, Matrix3<Real>& g);
// The six cell constants of a metric (the volume entry is left alone).
template <class Real>
void cell_from_metric(const Matrix3<Real>& g, CellOf<Real>& cell);
// The Cartesian frame of the cell: column j holds axis j (a along x, b in
// the x-y plane).
template <class Real>
void orthogonal_frame(const CellOf<Real>& cell, Matrix3<Real>& o);
// b := the inverse of a, det := its determinant; b may be a itself.  When
// det is 0, b holds the three minors of row 1 in column 1 and keeps
// whatever it held in columns 2 and 3.
template <class Real>
void invert(const Matrix3<Real>& a, Matrix3<Real>& b, Real& det);

// a.b, each element summed from 0 in the order of k.
template <class Real>
Matrix3<Real> product(const Matrix3<Real>& a, const Matrix3<Real>& b) {
  Matrix3<Real> r;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      Real s = Real(0);
      for (std::size_t k = 0; k < 3; ++k) s = s + a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  }
  return r;
}
template <class Real>
Matrix3<Real> transpose(const Matrix3<Real>& a) {
  Matrix3<Real> r;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r.m[j][i] = a.m[i][j];
  return r;
}
// g := t.g.t^T, the metric of the axes that the rows of t give.
template <class Real>
void transform_metric(Matrix3<Real>& g, const Matrix3<Real>& t) {
  g = product(t, product(g, transpose(t)));
}
// The determinant, as invert computes it.
template <class Real>
Real determinant(const Matrix3<Real>& m) {
  Matrix3<Real> inverse;
  Real det = Real(0);
  invert(m, inverse, det);
  return det;
}

// r := a.v; r may be v itself.
template <class Real>
void apply(const Matrix3<Real>& a, const Vector3<Real>& vin, Vector3<Real>& r) {
  const Vector3<Real> v = vin;
  Vector3<Real> out;
  for (std::size_t i = 0; i < 3; ++i) {
    Real s = Real(0);
    for (std::size_t j = 0; j < 3; ++j) s = s + a.m[i][j] * v[j];
    out[i] = s;
  }
  r = out;
}

// A whole number held in a real, converted back: nearest integer, halves
// away from zero.  Values that are not finite or out of range give 0.
template <class Real>
std::int32_t nint(Real x) {
  if (!(std::fabs(x) < Real(2147483520.0f))) return 0;
  // Truncate, then step away from zero when the part cut off is a half or
  // more; x - t is exact, and above the precision every value is whole.
  std::int32_t t = static_cast<std::int32_t>(x);
  const Real rest = x - static_cast<Real>(t);
  if (rest >= Real(0.5))
    ++t;
  else if (rest <= Real(-0.5))
    --t;
  return t;
}

}  // namespace korvex::kernel
