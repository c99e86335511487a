// The 3x3 toolkit of the whole library: one matrix type for whole numbers
// and either real type, with its product, transpose, determinant, inverse
// and change of metric.  The order of operations of each is fixed (written
// out below), so that the listing's single-precision results stay the same
// bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace korvex::kernel {

template <class T>
using Vector3 = std::array<T, 3>;

// m[i][j] is row i, column j, from 0.  For a change of axes, row i gives new
// axis i in terms of the old axes; for a metric, m[i][j] = a_i . a_j.  The
// public korvex::Matrix is Matrix3<double>.
template <class T>
using Matrix3 = std::array<std::array<T, 3>, 3>;

template <class T>
constexpr Matrix3<T> identity3() {
  return {{{T(1), T(0), T(0)}, {T(0), T(1), T(0)}, {T(0), T(0), T(1)}}};
}

// Every element converted to To.
template <class To, class From>
Matrix3<To> converted(const Matrix3<From>& m) {
  Matrix3<To> r = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = static_cast<To>(m[i][j]);
  return r;
}

// a.b, each element summed as (a_i0 b_0j + a_i1 b_1j) + a_i2 b_2j.
template <class T>
Matrix3<T> product(const Matrix3<T>& a, const Matrix3<T>& b) {
  Matrix3<T> r = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = (a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j];
  return r;
}

// The matrix with every negative zero made +0 (x + 0 changes nothing
// else).  The analysis keeps its transformations and metrics free of
// negative zeros: the reduction reads the signs of zeros, and the listing
// shows them.
template <class T>
Matrix3<T> without_negative_zeros(Matrix3<T> m) {
  for (auto& row : m)
    for (T& x : row) x = T(0) + x;
  return m;
}

template <class T>
Matrix3<T> transpose(const Matrix3<T>& a) {
  Matrix3<T> r = {};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[j][i] = a[i][j];
  return r;
}

// The type a determinant is taken in: 64 bits for whole numbers.
template <class T>
using DeterminantOf = std::conditional_t<std::is_integral_v<T>, std::int64_t, T>;

// Expanded along the first row:
// (a00 (a11 a22 - a21 a12) - a01 (a10 a22 - a20 a12)) + a02 (a10 a21 - a20 a11).
template <class T>
DeterminantOf<T> determinant(const Matrix3<T>& m) {
  using D = DeterminantOf<T>;
  const auto e = [&m](std::size_t i, std::size_t j) { return static_cast<D>(m[i][j]); };
  const D c0 = e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2);
  const D c1 = e(1, 0) * e(2, 2) - e(2, 0) * e(1, 2);
  const D c2 = e(1, 0) * e(2, 1) - e(2, 0) * e(1, 1);
  return (e(0, 0) * c0 - e(0, 1) * c1) + e(0, 2) * c2;
}

// The adjugate: element (i, j) the signed minor of element (j, i), the
// minors as the determinant takes them, the signs applied as factors (so
// that a zero minor takes the sign of its factor).
template <class T>
Matrix3<T> adjugate(const Matrix3<T>& a) {
  Matrix3<T> b = {};
  b[0][0] = a[1][1] * a[2][2] - a[2][1] * a[1][2];
  b[1][0] = a[1][0] * a[2][2] - a[2][0] * a[1][2];
  b[2][0] = a[1][0] * a[2][1] - a[2][0] * a[1][1];
  b[0][1] = a[0][1] * a[2][2] - a[2][1] * a[0][2];
  b[1][1] = a[0][0] * a[2][2] - a[2][0] * a[0][2];
  b[2][1] = a[0][0] * a[2][1] - a[2][0] * a[0][1];
  b[0][2] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  b[1][2] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  b[2][2] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) b[i][j] = ((i + j) % 2 == 0 ? T(1) : T(-1)) * b[i][j];
  return b;
}

// The inverse of a real matrix, the adjugate over the determinant; nothing
// when the determinant is zero.
template <class T>
std::optional<Matrix3<T>> inverse(const Matrix3<T>& a) {
  static_assert(std::is_floating_point_v<T>);
  const T det = determinant(a);
  if (det == T(0)) return std::nullopt;
  Matrix3<T> b = adjugate(a);
  for (auto& row : b)
    for (T& x : row) x = x / det;
  return b;
}

// t.g.t^T: the metric of the axes that the rows of t give, in a metric g.
// No element is a negative zero.
template <class T>
Matrix3<T> transform_metric(const Matrix3<T>& g, const Matrix3<T>& t) {
  return without_negative_zeros(product(t, product(g, transpose(t))));
}

// t.g.t^T summed term by term: element (i, j) the sum from +0 of
// t_ik g_kl t_jl in the order of k, then l.  The order of the metrics that
// the candidates' ideal cells, the derived lattices and the groups are
// built from, which their results keep to the last bit.  No element is a
// negative zero.
template <class T>
Matrix3<T> transform_metric_termwise(const Matrix3<T>& g, const Matrix3<T>& t) {
  Matrix3<T> r = {};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      T s = T(0);
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t l = 0; l < 3; ++l) s += t[i][k] * g[k][l] * t[j][l];
      r[i][j] = s;
    }
  }
  return r;
}

// a.v, each element summed from +0 in the order of j.
template <class T>
Vector3<T> times_vector(const Matrix3<T>& a, const Vector3<T>& v) {
  Vector3<T> r = {};
  for (std::size_t i = 0; i < 3; ++i) {
    T s = T(0);
    for (std::size_t j = 0; j < 3; ++j) s = s + a[i][j] * v[j];
    r[i] = s;
  }
  return r;
}

}  // namespace korvex::kernel
