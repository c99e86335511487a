#include "relate/lattice_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "geometry/geometry.h"

namespace korvex::kernel {

ShortVectors::ShortVectors(const korvex::Matrix& g) : g_(g) {
  std::size_t n = 0;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (int k = -2; k <= 2; ++k) {
        // One of each pair: the first coefficient that is not zero positive.
        if (!(i > 0 || (i == 0 && (j > 0 || (j == 0 && k > 0))))) continue;
        Vector& v = vectors_[n++];
        v.coefficients = {i, j, k};
        v.length = std::sqrt(std::fmax(dot(v, v), 0.0));
      }
  std::sort(vectors_.begin(), vectors_.end(), [](const Vector& x, const Vector& y) { return x.length < y.length; });
}

double ShortVectors::dot(const Vector& x, const Vector& y) const {
  double s = 0.0;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) s += static_cast<double>(x.coefficients[i] * y.coefficients[j]) * g_[i][j];
  return s;
}

std::pair<const ShortVectors::Vector*, const ShortVectors::Vector*> ShortVectors::of_length(double length,
                                                                                           double tolerance) const {
  const auto below = [](const Vector& v, double x) { return v.length < x; };
  const Vector* lo = std::lower_bound(vectors_.data(), vectors_.data() + kCount, length * (1.0 - tolerance), below);
  const Vector* hi = std::lower_bound(lo, vectors_.data() + kCount, std::nextafter(length * (1.0 + tolerance), 1e300), below);
  return {lo, hi};
}

std::optional<Matrix3<int>> ShortVectors::basis_like(const korvex::Cell& cell, const MatchTolerances& tol) const {
  const auto [a_lo, a_hi] = of_length(cell[0], tol.length);
  if (a_lo == a_hi) return std::nullopt;
  const auto [b_lo, b_hi] = of_length(cell[1], tol.length);
  if (b_lo == b_hi) return std::nullopt;
  const auto [c_lo, c_hi] = of_length(cell[2], tol.length);
  if (c_lo == c_hi) return std::nullopt;
  const auto near = [&tol](double cosine, double angle) { return std::fabs(angle_of_cosine(cosine) - angle) <= tol.angle; };
  const auto negated = [](korvex::Row r) {
    for (int& x : r) x = -x;
    return r;
  };
  // a' as stored (the sign of all three axes together changes no angle),
  // b' and c' with either sign.
  for (const Vector* a = a_lo; a != a_hi; ++a) {
    for (const Vector* b = b_lo; b != b_hi; ++b) {
      if (b == a) continue;
      const double cos_ab = dot(*a, *b) / (a->length * b->length);
      for (const int sb : {1, -1}) {
        if (!near(sb * cos_ab, cell[5])) continue;
        for (const Vector* c = c_lo; c != c_hi; ++c) {
          if (c == a || c == b) continue;
          if (std::llabs(determinant(Matrix3<int>{a->coefficients, b->coefficients, c->coefficients})) != 1) continue;
          const double cos_ac = dot(*a, *c) / (a->length * c->length);
          const double cos_bc = dot(*b, *c) / (b->length * c->length);
          for (const int sc : {1, -1}) {
            if (!near(sc * cos_ac, cell[4]) || !near(sb * sc * cos_bc, cell[3])) continue;
            return Matrix3<int>{a->coefficients, sb > 0 ? b->coefficients : negated(b->coefficients),
                           sc > 0 ? c->coefficients : negated(c->coefficients)};
          }
        }
      }
    }
  }
  return std::nullopt;
}

double volume_tolerance(const MatchTolerances& tolerances) {
  // Each edge changes the volume by its own relative change; an angle of a
  // cell near a reduced one (angles from 60 to 120 degrees, a volume of at
  // least 0.7 of the product of the edges) by at most 1.5 times its change
  // in radians.  Twice the sum of the first-order terms.
  constexpr double kDeg = 180.0 / std::numbers::pi;
  return 2.0 * (3.0 * tolerances.length + 4.5 * tolerances.angle / kDeg);
}

}  // namespace korvex::kernel
