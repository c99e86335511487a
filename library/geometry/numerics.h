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
  // The listing's rules of the axis search and the classification: a row
  // may be in several axes, a monoclinic pass takes the two shortest rows
  // within the tolerance of a right angle to the axis, and the relaxation
  // ends at the first pass within the metrical limit, whether it found a
  // lattice or not.
  static constexpr bool pairs_each_row_once = false;
  static constexpr bool monoclinic_rows_in_the_plane = false;
  static constexpr bool relaxes_past_failed_passes = false;
  // A figure of merit counts as zero only when it is zero.
  static constexpr float zero_fom = 0.0f;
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
  // Each direct and each reciprocal row is in at most one two-fold axis,
  // the pair of smallest delta: the other pairs of a row are near-parallel
  // rows of a long or flat cell, never a second axis.  A monoclinic pass
  // takes a' and c' in the lattice plane of the axis's reciprocal row, and
  // the relaxation goes on past a pass that found no lattice, so that a
  // wider tolerance never gives less.
  static constexpr bool pairs_each_row_once = true;
  static constexpr bool monoclinic_rows_in_the_plane = true;
  static constexpr bool relaxes_past_failed_passes = true;
  // The largest figure of merit, in degrees, that is rounding rather than
  // a measure: the delta of an exact axis comes from a difference of
  // squares that cancels to about 1e-15 of its terms, and so to an angle
  // below 1e-6 degree (in 20,000 exact lattices in random settings, none
  // from 1e-6 to 1e-5).  At or below it a figure of merit counts as zero.
  static constexpr double zero_fom = 1e-5;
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
  // A value that compares as zero is zero: its sign is the sign of a zero.
  static constexpr bool zero_is_exact = true;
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
  // A value within eps of zero compares as zero but is a value of the
  // metric all the same.
  static constexpr bool zero_is_exact = false;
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
