// The few 3x3 operations of the derived lattices and the lattice
// comparisons, in double precision: products, transposes, whole matrices
// as reals, and the cell and volume of a metric.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

#include "classify/half_turns.h"
#include "korvex/analysis.h"

namespace korvex::kernel {

inline korvex::Matrix product(const korvex::Matrix& a, const korvex::Matrix& b) {
  korvex::Matrix r = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

inline korvex::Matrix transposed(const korvex::Matrix& a) {
  korvex::Matrix r = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = a[j][i];
  return r;
}

inline korvex::Matrix as_reals(const IntMat3& m) {
  korvex::Matrix r = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = m[i][j];
  return r;
}

inline double determinant(const korvex::Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The angle in degrees of a cosine, held within -1 to 1.
inline double angle_of_cosine(double cosine) {
  constexpr double kDeg = 180.0 / std::numbers::pi;
  return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * kDeg;
}

// The cell of a positive definite metric (m[i][j] = a_i . a_j) and its volume.
inline korvex::Cell cell_of_metric(const korvex::Matrix& g) {
  const double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  return {a, b, c, angle_of_cosine(g[1][2] / (b * c)), angle_of_cosine(g[0][2] / (a * c)),
          angle_of_cosine(g[0][1] / (a * b))};
}
inline double volume_of_metric(const korvex::Matrix& g) { return std::sqrt(std::fmax(determinant(g), 0.0)); }

}  // namespace korvex::kernel
