// The two numerics of the analysis.  Every algorithm of the kernel is
// written once, on a real type, and instantiated for both:
//
// - float: the arithmetic of the listing programs, step for step.  Angles
//   convert with the constant 0.017453292, the rhombohedral centring uses
//   0.333333 and 0.666667, and the reduction works on the metric in whole
//   numbers of 0.001 A^2 with exact comparisons.  Its results are those of
//   the listing, bit for bit, and only cells within its exact range (edges
//   of 0.01 to 150 Angstrom) are taken.
// - double: the library's arithmetic.  Angles convert with pi / 180, the
//   centring matrices are exact, and the reduction compares with a
//   tolerance relative to the size of the cell, so that the result does not
//   depend on the setting a cell is given in.
//
// What differs is gathered here; everything else is the same source.
#pragma once

#include <cmath>
#include <numbers>

namespace korvex::kernel {

template <class Real>
struct Numerics;

template <>
struct Numerics<float> {
  static constexpr float deg_to_rad = 0.017453292f;
  static constexpr float third = 0.333333f;
  static constexpr float two_thirds = 0.666667f;
  // The exact range of the reduction's whole numbers.
  static constexpr float min_edge = 0.01f;
  static constexpr float max_edge = 150.0f;
  // A flat cell (a volume of zero) passes.
  static constexpr bool refuses_flat_cells = false;
};

template <>
struct Numerics<double> {
  static constexpr double deg_to_rad = std::numbers::pi / 180.0;
  static constexpr double third = 1.0 / 3.0;
  static constexpr double two_thirds = 2.0 / 3.0;
  // A cell whose squared volume, in units of (abc)^2, is within the rounding
  // of its computation from the cosines (a few units of 2^-52) is flat: the
  // angles leave it no volume that the arithmetic can tell from zero.
  static constexpr bool refuses_flat_cells = true;
  static constexpr double flat_volume_squared = 32.0 * 2.220446049250313e-16;
};

// The values the reduction works on, and how it compares them.
//
// float: the metric in whole numbers of 0.001 A^2 (the off-diagonal values
// doubled), compared exactly.  Rounding to whole numbers makes the steps
// exact, and std::round keeps the sign of a zero, which the choice of
// signs depends on.
//
// double: the metric as it is (the off-diagonal values doubled), compared
// with a tolerance eps: x is below y when x < y - eps, and equal when
// neither is below the other (Grosse-Kunstleve, Sauter & Adams, Acta
// Cryst. A60 (2004) 1-6, doi:10.1107/S010876730302186X).  eps is 1e-5 of
// the square of the cube root of the volume: relative to the size of the
// cell, far above the rounding of the metric, far below any difference a
// measured cell can mean.  A metric without a positive volume (a
// degenerate cell) is compared exactly.
template <class Real>
struct ReductionScale;

template <>
struct ReductionScale<float> {
  explicit ReductionScale(float /*volume_squared*/) {}
  float diagonal(float g) const { return std::round(1000.0f * g); }
  float doubled(float g) const { return std::round((g + g) * 1000.0f); }
  float diagonal_back(float x) const { return x / 1000.0f; }
  float doubled_back(float x) const { return x / 2000.0f; }
  bool less(float x, float y) const { return x < y; }
  bool greater(float x, float y) const { return x > y; }
  bool equal(float x, float y) const { return x == y; }
  bool zero(float x) const { return x == 0.0f; }
};

template <>
struct ReductionScale<double> {
  static constexpr double relative_epsilon = 1e-5;
  explicit ReductionScale(double volume_squared) : eps(relative_epsilon * std::cbrt(std::fmax(volume_squared, 0.0))) {}
  double diagonal(double g) const { return g; }
  double doubled(double g) const { return g + g; }
  double diagonal_back(double x) const { return x; }
  double doubled_back(double x) const { return x / 2.0; }
  bool less(double x, double y) const { return x < y - eps; }
  bool greater(double x, double y) const { return y < x - eps; }
  bool equal(double x, double y) const { return !(less(x, y) || less(y, x)); }
  bool zero(double x) const { return equal(x, 0.0); }
  double eps;
};

}  // namespace korvex::kernel
