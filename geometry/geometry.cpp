#include "geometry/geometry.h"

#include <cmath>

#include "geometry/stop.h"

namespace kx {

float volume(const Cell& cell) {
  const float ca = std::cos(cell[3] * DegToRad);
  const float cb = std::cos(cell[4] * DegToRad);
  const float cg = std::cos(cell[5] * DegToRad);
  float t = ((1.0f - ca * ca) - cb * cb) - cg * cg;
  t = ((ca + ca) * cb) * cg + t;
  // Zero is a flat cell and passes; a not-a-number t passes as well and
  // yields a not-a-number volume.
  if (t < 0.0f) throw Stop{"CELL VOLUME IMAGINARY!"};
  return std::sqrt(t) * (cell[2] * (cell[0] * cell[1]));
}

void metric(const Cell& cell, Mat3& g) {
  const float a = cell[0], b = cell[1], c = cell[2];
  g(1, 1) = a * a;
  g(2, 2) = b * b;
  g(3, 3) = c * c;
  g(1, 2) = (a * b) * std::cos(cell[5] * DegToRad);
  g(1, 3) = (a * c) * std::cos(cell[4] * DegToRad);
  g(2, 3) = (b * c) * std::cos(cell[3] * DegToRad);
  g(2, 1) = g(1, 2);
  g(3, 1) = g(1, 3);
  g(3, 2) = g(2, 3);
}

void cell_from_metric(const Mat3& g, Cell& cell) {
  // No clamping of the cosines: a metric that is not positive definite
  // gives not-a-number angles, which are passed on as they are.
  const float a = std::sqrt(g(1, 1));
  const float b = std::sqrt(g(2, 2));
  const float c = std::sqrt(g(3, 3));
  cell[0] = a;
  cell[1] = b;
  cell[2] = c;
  cell[3] = std::acos(g(2, 3) / (b * c)) / DegToRad;
  cell[4] = std::acos(g(1, 3) / (a * c)) / DegToRad;
  cell[5] = std::acos(g(1, 2) / (a * b)) / DegToRad;
}

void transform_metric(Mat3& g, const Mat3& t) { g = product(t, product(g, transpose(t))); }

void orthogonal_frame(const Cell& cell, Mat3& o) {
  o = Mat3{};
  const float a = cell[0], b = cell[1], c = cell[2];
  const float sb = std::sin(cell[4] * DegToRad);
  const float sg = std::sin(cell[5] * DegToRad);
  const float ca = std::cos(cell[3] * DegToRad);
  const float cb = std::cos(cell[4] * DegToRad);
  const float cg = std::cos(cell[5] * DegToRad);
  const float castar = (cb * cg - ca) / (sb * sg);
  const float sastar = std::sqrt(1.0f - castar * castar);
  o(1, 1) = a;
  o(1, 2) = b * cg;
  o(2, 2) = b * sg;
  o(1, 3) = c * cb;
  o(2, 3) = -(c * sb * castar);
  o(3, 3) = c * sb * sastar;
}

void invert(const Mat3& in, Mat3& b, float& det) {
  const Mat3 a = in;  // b may be the same matrix as the input
  b(1, 1) = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
  b(2, 1) = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
  b(3, 1) = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
  det = (a(1, 1) * b(1, 1) - a(1, 2) * b(2, 1)) + a(1, 3) * b(3, 1);
  // Singular: the caller tests det; b keeps the three minors in column 1
  // and whatever it held before in columns 2 and 3.
  if (det == 0.0f) return;
  b(1, 2) = a(1, 2) * a(3, 3) - a(3, 2) * a(1, 3);
  b(2, 2) = a(1, 1) * a(3, 3) - a(3, 1) * a(1, 3);
  b(3, 2) = a(1, 1) * a(3, 2) - a(3, 1) * a(1, 2);
  b(1, 3) = a(1, 2) * a(2, 3) - a(2, 2) * a(1, 3);
  b(2, 3) = a(1, 1) * a(2, 3) - a(2, 1) * a(1, 3);
  b(3, 3) = a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2);
  // b(i,j) now holds the minor for row j, column i; apply the cofactor signs
  // in this walk so that zeros pick up the sign of s.
  float s = -1.0f;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      s = -s;
      b(i, j) = (s * b(i, j)) / det;
    }
  }
}



}  // namespace kx
