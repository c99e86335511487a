// Exact lattices for tests: metrics and cells, changes of axes, random
// settings and the noise of a measured cell, all in plain double arithmetic
// independent of the library's own.
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "korvex/analysis.h"

namespace kx::testing {

using Matrix = korvex::Matrix;

inline constexpr Matrix kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The 14 Bravais lattices by their symbols, with the centring letter each is
// given with.
struct Type {
  const char* symbol;
  char centring;
};
inline constexpr Type kTypes[] = {{"aP", 'P'}, {"mP", 'P'}, {"mC", 'C'}, {"oP", 'P'}, {"oC", 'C'},
                                  {"oI", 'I'}, {"oF", 'F'}, {"tP", 'P'}, {"tI", 'I'}, {"hP", 'P'},
                                  {"hR", 'R'}, {"cP", 'P'}, {"cI", 'I'}, {"cF", 'F'}};

// One lattice of every type, centred with its letter: conventional cells
// without pseudo symmetry.
struct Kind {
  char centring;
  korvex::Cell conventional;
};
inline constexpr Kind kKinds[] = {
    {'F', {8.31, 8.31, 8.31, 90, 90, 90}},  {'I', {6.02, 6.02, 6.02, 90, 90, 90}},
    {'P', {4.47, 4.47, 4.47, 90, 90, 90}},  {'P', {5.91, 5.91, 9.73, 90, 90, 120}},
    {'R', {7.12, 7.12, 17.9, 90, 90, 120}}, {'I', {6.44, 6.44, 11.3, 90, 90, 90}},
    {'P', {7.27, 7.27, 5.12, 90, 90, 90}},  {'F', {6.1, 9.4, 12.7, 90, 90, 90}},
    {'I', {5.3, 7.9, 10.4, 90, 90, 90}},    {'C', {6.7, 11.2, 5.6, 90, 90, 90}},
    {'P', {5.4, 6.9, 8.8, 90, 90, 90}},     {'C', {12.1, 6.2, 7.4, 90, 107.3, 90}},
    {'P', {5.8, 7.3, 9.1, 90, 98.6, 90}},   {'P', {5.21, 6.15, 7.39, 81.3, 101.27, 95.71}},
};

inline Matrix product(const Matrix& a, const Matrix& b) {
  Matrix r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

inline Matrix transposed(const Matrix& a) {
  Matrix r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
  return r;
}

inline double determinant(const Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

inline Matrix inverse(const Matrix& m) {
  const double det = determinant(m);
  Matrix r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  return r;
}

// Whether every entry is within `tolerance` of a whole number.
inline bool integral(const Matrix& m, double tolerance = 1e-6) {
  for (const auto& row : m)
    for (const double v : row)
      if (!(std::fabs(v - std::round(v)) <= tolerance)) return false;
  return true;
}

// T G T^T: the metric of the axes that the rows of T give.
inline Matrix carried(const Matrix& t, const Matrix& g) { return product(product(t, g), transposed(t)); }

inline constexpr double kRad = std::numbers::pi / 180.0;

inline Matrix metric_of(const korvex::Cell& c) {
  const double ca = std::cos(c[3] * kRad), cb = std::cos(c[4] * kRad), cg = std::cos(c[5] * kRad);
  return {{{c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb},
           {c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca},
           {c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2]}}};
}

inline korvex::Cell cell_of(const Matrix& g) {
  const double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  return {a, b, c, std::acos(g[1][2] / (b * c)) / kRad, std::acos(g[0][2] / (a * c)) / kRad,
          std::acos(g[0][1] / (a * b)) / kRad};
}

// The primitive axes of a centred conventional cell, in its axes.
inline Matrix primitive_axes(char centring) {
  const double h = 0.5, t = 1.0 / 3.0;
  switch (centring) {
    case 'A': return {{{1, 0, 0}, {0, h, h}, {0, -h, h}}};
    case 'B': return {{{h, 0, h}, {0, 1, 0}, {-h, 0, h}}};
    case 'C': return {{{h, h, 0}, {-h, h, 0}, {0, 0, 1}}};
    case 'I': return {{{-h, h, h}, {h, -h, h}, {h, h, -h}}};
    case 'F': return {{{0, h, h}, {h, 0, h}, {h, h, 0}}};
    case 'R': return {{{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}}};
    default: return kIdentity;
  }
}

// A product of `steps` shears, each adding a random multiple (up to
// `reach`) of one axis to another: a random unimodular change of axes.
inline Matrix random_unimodular(int reach, int steps, std::mt19937_64& random) {
  Matrix shears = kIdentity;
  for (int k = 0; k < steps; ++k) {
    const auto i = static_cast<std::size_t>(random() % 3);
    const auto j = (i + 1 + random() % 2) % 3;
    Matrix shear = kIdentity;
    shear[i][j] = static_cast<double>(static_cast<int>(random() % static_cast<unsigned>(2 * reach + 1)) - reach);
    shears = product(shear, shears);
  }
  return shears;
}

// The cell with the scatter of a refined measured cell: each edge off by up
// to `edge` relative, each angle by up to `angle` degrees.
inline korvex::Cell with_noise(korvex::Cell c, double edge, double angle, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (std::size_t i = 0; i < 3; ++i) c[i] *= 1.0 + edge * unit(random);
  for (std::size_t i = 3; i < 6; ++i) c[i] += angle * unit(random);
  return c;
}

}  // namespace kx::testing
