// The C and I settings of a centred monoclinic lattice (see
// korvex/monoclinic.h).
//
// The lattice points with no component along b form the plane lattice
// spanned by a and c; the points halfway along b are that plane lattice
// moved by b/2 + s, s half a vector of it.  A basis (a', c') of the plane
// lattice with b makes a C-centred cell when s = a'/2 (mod the plane
// lattice), an I-centred one when s = (a' + c')/2, and an A-centred one when
// s = c'/2.  In coordinates on (a, c), a vector's class is its coordinates
// mod 2: the class of 2s decides which bases are which.
#include "korvex/monoclinic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <array>

#include "classify/ideal_cell.h"
#include "geometry/unit_volume.h"
#include "korvex/basis.h"
#include "geometry/geometry.h"

namespace korvex {

namespace {

// Integer coordinates on (a, c).
struct Plane {
  long x = 0, z = 0;
};
constexpr Plane operator+(Plane p, Plane q) { return {p.x + q.x, p.z + q.z}; }
constexpr Plane operator-(Plane p) { return {-p.x, -p.z}; }
constexpr Plane operator*(long k, Plane p) { return {k * p.x, k * p.z}; }
constexpr long det2(Plane p, Plane q) { return p.x * q.z - p.z * q.x; }

// How far from the reduced basis of the plane lattice the axes are sought:
// coefficients up to this.  On a Lagrange-reduced basis (u, v) the shortest
// vector of each class mod 2 is u, v or u +- v, and the shortest vector
// completing a basis with it has coefficients of at most 1 as well; 2 leaves
// room for the rounding of ties.
constexpr long kReach = 2;
// The coefficients (i, j) of the primitive vectors i u + j v within the
// reach, one of each pair +-(i, j).
constexpr std::size_t count_near_coefficients() {
  std::size_t n = 0;
  for (long i = 0; i <= kReach; ++i)
    for (long j = -kReach; j <= kReach; ++j)
      if ((i > 0 || j > 0) && std::gcd(i, j) == 1) ++n;
  return n;
}
constexpr std::array<Plane, count_near_coefficients()> near_coefficients() {
  std::array<Plane, count_near_coefficients()> out{};
  std::size_t n = 0;
  for (long i = 0; i <= kReach; ++i)
    for (long j = -kReach; j <= kReach; ++j)
      if ((i > 0 || j > 0) && std::gcd(i, j) == 1) out[n++] = Plane{i, j};
  return out;
}
constexpr std::array<Plane, count_near_coefficients()> kNearCoefficients = near_coefficients();

// The ordered pairs (i, j) of those vectors that make a basis of the plane
// lattice, in the order of i, then j.  Their determinant is that of their
// coefficients times that of (u, v), which is 1 or -1: the pairs do not
// depend on the lattice.
struct Pair {
  std::size_t i = 0, j = 0;
};
constexpr bool makes_basis(std::size_t i, std::size_t j) {
  const long d = det2(kNearCoefficients[i], kNearCoefficients[j]);
  return d == 1 || d == -1;
}
constexpr std::size_t count_basis_pairs() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kNearCoefficients.size(); ++i)
    for (std::size_t j = 0; j < kNearCoefficients.size(); ++j)
      if (makes_basis(i, j)) ++n;
  return n;
}
constexpr std::array<Pair, count_basis_pairs()> basis_pairs() {
  std::array<Pair, count_basis_pairs()> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kNearCoefficients.size(); ++i)
    for (std::size_t j = 0; j < kNearCoefficients.size(); ++j)
      if (makes_basis(i, j)) out[n++] = Pair{i, j};
  return out;
}
constexpr std::array<Pair, count_basis_pairs()> kBasisPairs = basis_pairs();

// Cosines within this of zero are right angles, lengths within this
// (relative) equal.
constexpr double kRightAngle = 1e-12;
constexpr double kSameLength = 1e-9;

class PlaneLattice {
 public:
  PlaneLattice(const Matrix& g, const Matrix& from_input) : g_(g), from_input_(from_input) {}

  double dot(Plane p, Plane q) const {
    const double px = static_cast<double>(p.x), pz = static_cast<double>(p.z);
    const double qx = static_cast<double>(q.x), qz = static_cast<double>(q.z);
    return px * qx * g_[0][0] + (px * qz + pz * qx) * g_[0][2] + pz * qz * g_[2][2];
  }
  double cosine(Plane p, Plane q) const { return dot(p, q) / std::sqrt(dot(p, p) * dot(q, q)); }
  // The row of the vector in the input axes.
  std::array<double, 3> row(Plane p) const {
    std::array<double, 3> r = {};
    for (std::size_t j = 0; j < 3; ++j)
      r[j] = static_cast<double>(p.x) * from_input_[0][j] + static_cast<double>(p.z) * from_input_[2][j];
    return r;
  }

  // A Lagrange-reduced basis of the plane lattice.
  std::pair<Plane, Plane> reduced_basis() const {
    Plane u = {1, 0}, v = {0, 1};
    for (int step = 0; step < 200; ++step) {
      if (dot(u, u) > dot(v, v)) std::swap(u, v);
      const double k = std::round(dot(u, v) / dot(u, u));
      if (k == 0.0 || !(std::fabs(k) < 1e6)) break;
      v = v + static_cast<long>(-k) * u;
    }
    return {u, v};
  }

 private:
  Matrix g_;
  Matrix from_input_;
};

// An oriented choice of a' and c', b' = sign * b.
struct Choice {
  Plane a, c;
  long b_sign = 1;
  double score = 0.0;   // a'^2 + c'^2
  double cosine = 0.0;  // of beta
};

// The sign that makes the first entry of the row of a' in the input axes
// that is not zero positive: a' and c' turned together about b.
void turn_canonically(const PlaneLattice& plane, Choice& choice) {
  for (const double v : plane.row(choice.a)) {
    if (std::fabs(v) <= 1e-9) continue;
    if (v < 0) {
      choice.a = -choice.a;
      choice.c = -choice.c;
    }
    return;
  }
}

// Lexicographic order of the rows in the input axes, equal within rounding.
int compare_rows(const std::array<double, 3>& x, const std::array<double, 3>& y) {
  for (std::size_t j = 0; j < 3; ++j) {
    if (std::fabs(x[j] - y[j]) <= 1e-9) continue;
    return x[j] < y[j] ? -1 : 1;
  }
  return 0;
}

// Whether choice x is the better one: shorter axes, then beta nearer 90,
// then (for equal cells) by the rows of a' and c' in the input axes.
bool better(const PlaneLattice& plane, const Choice& x, const Choice& y) {
  if (std::fabs(x.score - y.score) > kSameLength * std::fmax(x.score, y.score)) return x.score < y.score;
  if (std::fabs(std::fabs(x.cosine) - std::fabs(y.cosine)) > kRightAngle) return std::fabs(x.cosine) < std::fabs(y.cosine);
  if (const int r = compare_rows(plane.row(x.a), plane.row(y.a))) return r < 0;
  return compare_rows(plane.row(x.c), plane.row(y.c)) < 0;
}

// (a', c') from the basis (p, q) of the plane lattice, for the C setting:
// a' = +-p, c' = +-q with beta not below 90 (at a right angle, the same
// handedness with b' = b).
Choice orient_c(const PlaneLattice& plane, Plane p, Plane q) {
  Choice ch{p, q, 1, plane.dot(p, p) + plane.dot(q, q), plane.cosine(p, q)};
  if (std::fabs(ch.cosine) <= kRightAngle ? det2(p, q) < 0 : ch.cosine > 0) {
    ch.c = -q;
    ch.cosine = -ch.cosine;
  }
  ch.b_sign = det2(ch.a, ch.c);
  turn_canonically(plane, ch);
  return ch;
}

// For the I setting with b' = b_sign * b: a' and c' are p and q in the
// order and with the signs that give beta not below 90 and the handedness
// (at a right angle, the shorter first).
Choice orient_i(const PlaneLattice& plane, Plane p, Plane q, long b_sign) {
  std::optional<Choice> best;
  for (const auto& [x, y0] : {std::pair(p, q), std::pair(q, p)}) {
    Plane y = y0;
    const double cosine = plane.cosine(x, y);
    if (std::fabs(cosine) <= kRightAngle ? det2(x, y) != b_sign : cosine > 0) y = -y;
    if (det2(x, y) != b_sign) continue;
    Choice ch{x, y, b_sign, plane.dot(p, p) + plane.dot(q, q), plane.cosine(x, y)};
    if (!best || plane.dot(x, x) < plane.dot(best->a, best->a)) best = ch;
  }
  turn_canonically(plane, *best);
  return *best;
}

MonoclinicSetting setting_of(const Choice& ch, Centring centring, const Matrix& g, const Matrix& from_input) {
  const Matrix t = {{{static_cast<double>(ch.a.x), 0.0, static_cast<double>(ch.a.z)},
                     {0.0, static_cast<double>(ch.b_sign), 0.0},
                     {static_cast<double>(ch.c.x), 0.0, static_cast<double>(ch.c.z)}}};
  const Matrix metric = kernel::transform_metric_termwise(g, t);
  MonoclinicSetting s;
  s.centring = centring;
  s.cell = kernel::cell_of_metric(metric);
  s.volume = kernel::volume_of_metric(metric);
  s.from_input = kernel::product(t, from_input);
  s.basis = basis_text(s.from_input);
  return s;
}

}  // namespace

bool has_monoclinic_settings(CrystalSystem system, Centring centring, const Cell& conventional) {
  return has_monoclinic_settings(system, centring) &&
         kernel::positive_definite(kernel::metric_of(
             kernel::with_edges_scaled(conventional, -kernel::unit_volume_exponent(conventional))));
}

MonoclinicSettings monoclinic_settings(const Cell& conventional, const Matrix& from_input,
                                                     Centring centring) {
  // Twice the shift s of the points halfway along b, in (a, c).
  Plane shift;
  switch (centring) {
    case Centring::C: shift = {1, 0}; break;
    case Centring::A: shift = {0, 1}; break;
    case Centring::I: shift = {1, 1}; break;
    default:
      throw std::invalid_argument(std::string("the monoclinic settings need a C-, A- or I-centred cell, not ") +
                                  static_cast<char>(centring));
  }
  // The settings do not depend on the size of the cell: they are found for
  // the cell at unit volume, and their edges scaled back.
  const int exponent = kernel::unit_volume_exponent(conventional);
  const Matrix g = kernel::metric_of(kernel::with_edges_scaled(conventional, -exponent));
  if (!kernel::positive_definite(g)) throw std::invalid_argument("the monoclinic settings need a cell with a volume");
  const PlaneLattice plane(g, from_input);

  // The primitive vectors near the reduced basis, one of each pair +-v.
  const auto [u, v] = plane.reduced_basis();
  std::array<Plane, kNearCoefficients.size()> vectors;
  for (std::size_t k = 0; k < vectors.size(); ++k)
    vectors[k] = kNearCoefficients[k].x * u + kNearCoefficients[k].z * v;

  // The least a'^2 + c'^2 of each centring first; only the pairs that
  // reach it (within rounding) are oriented and compared.
  std::array<double, vectors.size()> norms;
  for (std::size_t k = 0; k < vectors.size(); ++k) norms[k] = plane.dot(vectors[k], vectors[k]);
  // The class mod 2 of each vector (its coordinates' lowest bits); the
  // class of a sum is the exclusive or.
  const auto class_of = [](Plane p) { return static_cast<unsigned>((p.x & 1) | ((p.z & 1) << 1)); };
  const unsigned wanted = class_of(shift);
  std::array<unsigned, vectors.size()> classes;
  for (std::size_t k = 0; k < vectors.size(); ++k) classes[k] = class_of(vectors[k]);
  const auto is_c = [&](const Pair& p) { return classes[p.i] == wanted; };
  const auto is_i = [&](const Pair& p) { return (classes[p.i] ^ classes[p.j]) == wanted; };
  const auto norm_sum = [&](const Pair& p) { return norms[p.i] + norms[p.j]; };
  double c_least = HUGE_VAL, i_least = HUGE_VAL;
  for (const Pair& p : kBasisPairs) {
    if (is_c(p)) c_least = std::fmin(c_least, norm_sum(p));
    if (is_i(p)) i_least = std::fmin(i_least, norm_sum(p));
  }
  const auto reaches = [](double score, double least) { return !(score - least > kSameLength * score); };
  std::optional<Choice> c_best, i_best;
  for (const Pair& p : kBasisPairs)
    if (is_c(p) && reaches(norm_sum(p), c_least)) {
      const Choice ch = orient_c(plane, vectors[p.i], vectors[p.j]);
      if (!c_best || better(plane, ch, *c_best)) c_best = ch;
    }
  for (const Pair& p : kBasisPairs)
    if (is_i(p) && reaches(norm_sum(p), i_least)) {
      const Choice ch = orient_i(plane, vectors[p.i], vectors[p.j], c_best->b_sign);
      if (!i_best || better(plane, ch, *i_best)) i_best = ch;
    }

  MonoclinicSettings out = {setting_of(*c_best, Centring::C, g, from_input),
                                          setting_of(*i_best, Centring::I, g, from_input)};
  if (std::fabs(out[1].cell[4] - 90.0) < std::fabs(out[0].cell[4] - 90.0)) std::swap(out[0], out[1]);
  for (MonoclinicSetting& setting : out) {
    setting.cell = kernel::with_edges_scaled(setting.cell, exponent);
    setting.volume = std::ldexp(setting.volume, 3 * exponent);
  }
  return out;
}

}  // namespace korvex
