#include "geometry/geometry.h"

#include <cmath>

#include "geometry/stop.h"

namespace korvex::kernel {

template <class Real>
Real volume(const CellOf<Real>& cell) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  const Real ca = std::cos(cell[3] * kDeg);
  const Real cb = std::cos(cell[4] * kDeg);
  const Real cg = std::cos(cell[5] * kDeg);
  Real t = ((Real(1) - ca * ca) - cb * cb) - cg * cg;
  t = ((ca + ca) * cb) * cg + t;
  // Zero is a flat cell and passes in the listing's numerics; a
  // not-a-number t passes as well and yields a not-a-number volume.
  if (t < Real(0)) throw Stop{"CELL VOLUME IMAGINARY!"};
  if constexpr (Numerics<Real>::refuses_flat_cells) {
    if (t <= Numerics<Real>::flat_volume_squared) throw Stop{"CELL VOLUME ZERO!"};
  }
  return std::sqrt(t) * (cell[2] * (cell[0] * cell[1]));
}

template <class Real>
void metric(const CellOf<Real>& cell, Matrix3<Real>& g) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  const Real a = cell[0], b = cell[1], c = cell[2];
  g(1, 1) = a * a;
  g(2, 2) = b * b;
  g(3, 3) = c * c;
  g(1, 2) = (a * b) * std::cos(cell[5] * kDeg);
  g(1, 3) = (a * c) * std::cos(cell[4] * kDeg);
  g(2, 3) = (b * c) * std::cos(cell[3] * kDeg);
  g(2, 1) = g(1, 2);
  g(3, 1) = g(1, 3);
  g(3, 2) = g(2, 3);
}

template <class Real>
void cell_from_metric(const Matrix3<Real>& g, CellOf<Real>& cell) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  // No clamping of the cosines: a metric that is not positive definite
  // gives not-a-number angles, which are passed on as they are.
  const Real a = std::sqrt(g(1, 1));
  const Real b = std::sqrt(g(2, 2));
  const Real c = std::sqrt(g(3, 3));
  cell[0] = a;
  cell[1] = b;
  cell[2] = c;
  cell[3] = std::acos(g(2, 3) / (b * c)) / kDeg;
  cell[4] = std::acos(g(1, 3) / (a * c)) / kDeg;
  cell[5] = std::acos(g(1, 2) / (a * b)) / kDeg;
}

template <class Real>
void orthogonal_frame(const CellOf<Real>& cell, Matrix3<Real>& o) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  o = Matrix3<Real>{};
  const Real a = cell[0], b = cell[1], c = cell[2];
  const Real sb = std::sin(cell[4] * kDeg);
  const Real sg = std::sin(cell[5] * kDeg);
  const Real ca = std::cos(cell[3] * kDeg);
  const Real cb = std::cos(cell[4] * kDeg);
  const Real cg = std::cos(cell[5] * kDeg);
  const Real castar = (cb * cg - ca) / (sb * sg);
  const Real sastar = std::sqrt(Real(1) - castar * castar);
  o(1, 1) = a;
  o(1, 2) = b * cg;
  o(2, 2) = b * sg;
  o(1, 3) = c * cb;
  o(2, 3) = -(c * sb * castar);
  o(3, 3) = c * sb * sastar;
}

template <class Real>
void invert(const Matrix3<Real>& in, Matrix3<Real>& b, Real& det) {
  const Matrix3<Real> a = in;  // b may be the same matrix as the input
  b(1, 1) = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
  b(2, 1) = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
  b(3, 1) = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
  det = (a(1, 1) * b(1, 1) - a(1, 2) * b(2, 1)) + a(1, 3) * b(3, 1);
  // Singular: the caller tests det; b keeps the three minors in column 1
  // and whatever it held before in columns 2 and 3.
  if (det == Real(0)) return;
  b(1, 2) = a(1, 2) * a(3, 3) - a(3, 2) * a(1, 3);
  b(2, 2) = a(1, 1) * a(3, 3) - a(3, 1) * a(1, 3);
  b(3, 2) = a(1, 1) * a(3, 2) - a(3, 1) * a(1, 2);
  b(1, 3) = a(1, 2) * a(2, 3) - a(2, 2) * a(1, 3);
  b(2, 3) = a(1, 1) * a(2, 3) - a(2, 1) * a(1, 3);
  b(3, 3) = a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2);
  // b(i,j) now holds the minor for row j, column i; apply the cofactor signs
  // in this walk so that zeros pick up the sign of s.
  Real s = Real(-1);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      s = -s;
      b(i, j) = (s * b(i, j)) / det;
    }
  }
}

#define KX_GEOMETRY(Real)                                                    \
  template Real volume<Real>(const CellOf<Real>&);                           \
  template void metric<Real>(const CellOf<Real>&, Matrix3<Real>&);           \
  template void cell_from_metric<Real>(const Matrix3<Real>&, CellOf<Real>&); \
  template void orthogonal_frame<Real>(const CellOf<Real>&, Matrix3<Real>&); \
  template void invert<Real>(const Matrix3<Real>&, Matrix3<Real>&, Real&);
KX_GEOMETRY(float)
KX_GEOMETRY(double)
#undef KX_GEOMETRY

}  // namespace korvex::kernel
