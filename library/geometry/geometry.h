// Lattice geometry kernel: cell records, metric tensors and the
// orthogonalisation, on either real type of the analysis (see numerics.h),
// in exactly the order of operations of the formulas below.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include "geometry/matrix3.h"
#include "geometry/numerics.h"

namespace korvex::kernel {

// a, b, c (Angstrom), alpha, beta, gamma (degrees), volume (cubic Angstrom).
template <class Real>
using CellOf = std::array<Real, 7>;

// Why a cell has no volume.
enum class VolumeFault : std::uint8_t { none, imaginary, zero };
// The text the analysis stops with for a cell without a volume.
std::string_view volume_fault_text(VolumeFault fault);

template <class Real>
struct VolumeOf {
  Real value = Real(0);
  VolumeFault fault = VolumeFault::none;
};

// Volume of the cell from its first six entries; a fault instead when the
// volume would be imaginary (or, in double precision, zero).
template <class Real>
VolumeOf<Real> volume(const CellOf<Real>& cell);
// The metric tensor of the cell.
template <class Real>
Matrix3<Real> metric(const CellOf<Real>& cell);
// The six cell constants of a metric (the volume entry is left alone).
template <class Real>
void cell_from_metric(const Matrix3<Real>& g, CellOf<Real>& cell);
// The Cartesian frame of the cell: column j holds axis j (a along x, b in
// the x-y plane).
template <class Real>
Matrix3<Real> orthogonal_frame(const CellOf<Real>& cell);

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

// The angle in degrees of a cosine, held within -1 to 1.
inline double angle_of_cosine(double cosine) {
  constexpr double kDeg = 180.0 / std::numbers::pi;
  return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * kDeg;
}

// The cell of a positive definite metric in double precision (angles from
// clamped cosines), and its volume.
inline std::array<double, 6> cell_of_metric(const Matrix3<double>& g) {
  const double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  return {a, b, c, angle_of_cosine(g[1][2] / (b * c)), angle_of_cosine(g[0][2] / (a * c)),
          angle_of_cosine(g[0][1] / (a * b))};
}
inline double volume_of_metric(const Matrix3<double>& g) { return std::sqrt(std::fmax(determinant(g), 0.0)); }

}  // namespace korvex::kernel
