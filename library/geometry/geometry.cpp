/*
 * Computes cell geometry from the six cell constants: the volume, the metric tensor, the constants
 * back from a metric, and a Cartesian frame. Each template is written once and instantiated here
 * for float and double, whose Numerics supply the degree conversion and whether flat cells are
 * refused; volume_fault_text gives the text for the fault that volume reports.
 */
#include "geometry/geometry.h"

#include <cmath>

namespace korvex::kernel {

// VolumeFault::none gives an empty view.
std::string_view volume_fault_text(VolumeFault fault) {
  switch (fault) {
    case VolumeFault::imaginary: return "CELL VOLUME IMAGINARY!";
    case VolumeFault::zero: return "CELL VOLUME ZERO!";
    case VolumeFault::none: break;
  }
  return {};
}

template <class Real>
VolumeOf<Real> volume(const CellOf<Real>& cell) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  const Real ca = std::cos(cell[3] * kDeg);
  const Real cb = std::cos(cell[4] * kDeg);
  const Real cg = std::cos(cell[5] * kDeg);
  // t is the squared volume over (abc)^2, 1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg, summed in this
  // fixed order; a cell with all right angles gives t = 1.
  Real t = ((Real(1) - ca * ca) - cb * cb) - cg * cg;
  t = ((ca + ca) * cb) * cg + t;
  // Zero is a flat cell and passes in the listing's numerics; a
  // not-a-number t passes as well and yields a not-a-number volume.
  if (t < Real(0)) return {Real(0), VolumeFault::imaginary};
  if constexpr (Numerics<Real>::refuses_flat_cells) {
    // Only double refuses flat cells: a t at or below flat_volume_squared reports a zero volume.
    if (t <= Numerics<Real>::flat_volume_squared) return {Real(0), VolumeFault::zero};
  }
  return {std::sqrt(t) * (cell[2] * (cell[0] * cell[1])), VolumeFault::none};
}

template <class Real>
Matrix3<Real> metric(const CellOf<Real>& cell) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  const Real a = cell[0], b = cell[1], c = cell[2];
  Matrix3<Real> g = {};
  g[0][0] = a * a;
  g[1][1] = b * b;
  g[2][2] = c * c;
  // Each off-diagonal element takes the angle between its two axes: gamma for a and b, beta for a
  // and c, alpha for b and c.
  g[0][1] = (a * b) * std::cos(cell[5] * kDeg);
  g[0][2] = (a * c) * std::cos(cell[4] * kDeg);
  g[1][2] = (b * c) * std::cos(cell[3] * kDeg);
  g[1][0] = g[0][1];
  g[2][0] = g[0][2];
  g[2][1] = g[1][2];
  return g;
}

template <class Real>
void cell_from_metric(const Matrix3<Real>& g, CellOf<Real>& cell) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  // No clamping of the cosines: a metric that is not positive definite
  // gives not-a-number angles, which are passed on as they are.
  const Real a = std::sqrt(g[0][0]);
  const Real b = std::sqrt(g[1][1]);
  const Real c = std::sqrt(g[2][2]);
  cell[0] = a;
  cell[1] = b;
  cell[2] = c;
  cell[3] = std::acos(g[1][2] / (b * c)) / kDeg;
  cell[4] = std::acos(g[0][2] / (a * c)) / kDeg;
  cell[5] = std::acos(g[0][1] / (a * b)) / kDeg;
}

template <class Real>
Matrix3<Real> orthogonal_frame(const CellOf<Real>& cell) {
  constexpr Real kDeg = Numerics<Real>::deg_to_rad;
  Matrix3<Real> o = {};
  const Real a = cell[0], b = cell[1], c = cell[2];
  const Real sb = std::sin(cell[4] * kDeg);
  const Real sg = std::sin(cell[5] * kDeg);
  const Real ca = std::cos(cell[3] * kDeg);
  const Real cb = std::cos(cell[4] * kDeg);
  const Real cg = std::cos(cell[5] * kDeg);
  // castar is the cosine of the reciprocal angle alpha*, which sets c's components along y and z;
  // the frame is upper triangular.
  const Real castar = (cb * cg - ca) / (sb * sg);
  const Real sastar = std::sqrt(Real(1) - castar * castar);
  o[0][0] = a;
  o[0][1] = b * cg;
  o[1][1] = b * sg;
  o[0][2] = c * cb;
  o[1][2] = -(c * sb * castar);
  o[2][2] = c * sb * sastar;
  return o;
}

// The templates are defined only in this file, so every use links to these explicit instantiations
// for float and double.
#define KX_GEOMETRY(Real)                                                    \
  template VolumeOf<Real> volume<Real>(const CellOf<Real>&);                 \
  template Matrix3<Real> metric<Real>(const CellOf<Real>&);                  \
  template void cell_from_metric<Real>(const Matrix3<Real>&, CellOf<Real>&); \
  template Matrix3<Real> orthogonal_frame<Real>(const CellOf<Real>&);
KX_GEOMETRY(float)
KX_GEOMETRY(double)
#undef KX_GEOMETRY

}  // namespace korvex::kernel
