// Lattice geometry kernel: cell records, metric tensors, orthogonalisation
// and the small 3x3 helpers.  Single precision throughout, in exactly the
// order of operations of the formulas below.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace kx {

// Degrees to radians; radians back to degrees by dividing by it.
inline constexpr float DegToRad = 0.017453292f;

// a, b, c (Angstrom), alpha, beta, gamma (degrees), volume (cubic Angstrom).
using Cell = std::array<float, 7>;
using Vec3 = std::array<float, 3>;

// A real 3x3 matrix; m[i][j] is element (i+1, j+1): row i+1, column j+1.
// For a transformation, row i gives new axis i in terms of the old axes.
struct Mat3 {
  float m[3][3] = {};
  float& operator()(int i, int j) { return m[i - 1][j - 1]; }  // 1-based
  float operator()(int i, int j) const { return m[i - 1][j - 1]; }
  static Mat3 identity() {
    Mat3 r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = 1.0f;
    return r;
  }
  static Mat3 rows(Vec3 r1, Vec3 r2, Vec3 r3) {
    Mat3 r;
    for (std::size_t j = 0; j < 3; ++j) {
      r.m[0][j] = r1[j];
      r.m[1][j] = r2[j];
      r.m[2][j] = r3[j];
    }
    return r;
  }
  bool operator==(const Mat3&) const = default;
};

// Volume of the cell from its first six entries.  Stops the run with
// "CELL VOLUME IMAGINARY!" when the volume would be imaginary.
float volume(const Cell& cell);
// The metric tensor of the cell.
void metric(const Cell& cell, Mat3& g);
// The six cell constants of a metric (the volume entry is left alone).
void cell_from_metric(const Mat3& g, Cell& cell);
// g := t.g.t^T, the metric of the axes that the rows of t give.
void transform_metric(Mat3& g, const Mat3& t);
// The Cartesian frame of the cell: column j holds axis j (a along x, b in
// the x-y plane).
void orthogonal_frame(const Cell& cell, Mat3& o);

// a.b, each element summed from 0 in the order of k.
inline Mat3 product(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (std::size_t k = 0; k < 3; ++k) s = s + a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  }
  return r;
}
inline Mat3 transpose(const Mat3& a) {
  Mat3 r;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r.m[j][i] = a.m[i][j];
  return r;
}

// b := the inverse of a, det := its determinant; b may be a itself.  When
// det is 0, b holds the three minors of row 1 in column 1 and keeps
// whatever it held in columns 2 and 3.
void invert(const Mat3& a, Mat3& b, float& det);
// r := a.v; r may be v itself.
inline void apply(const Mat3& a, const Vec3& vin, Vec3& r) {
  const Vec3 v = vin;
  Vec3 out;
  for (std::size_t i = 0; i < 3; ++i) {
    float s = 0.0f;
    for (std::size_t j = 0; j < 3; ++j) s = s + a.m[i][j] * v[j];
    out[i] = s;
  }
  r = out;
}
// A whole number held in a real, converted back: nearest integer, halves
// away from zero.  Values that are not finite or out of range give 0.
inline std::int32_t nint(float x) {
  if (!(std::fabs(x) < 2147483520.0f)) return 0;
  // Truncate, then step away from zero when the part cut off is a half or
  // more; x - t is exact, and above 2^23 every float is whole already.
  std::int32_t t = static_cast<std::int32_t>(x);
  const float rest = x - static_cast<float>(t);
  if (rest >= 0.5f)
    ++t;
  else if (rest <= -0.5f)
    --t;
  return t;
}


}  // namespace kx
