// The conventional axes nearest the input axes (see analysis/outcome.h).
//
// A lattice's conventional cells of one setting are the images of one of
// them under the rotations of its holohedry that keep its centring: in the
// conventional axes of a standard setting these are the same whole matrices
// for every lattice of a system, with entries -1, 0 and 1.  They are found
// once per system and centring as the proper rotations that keep a generic
// metric of the system and map the centring translations onto themselves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/outcome.h"
#include "classify/ideal_cell.h"
#include "geometry/unit_volume.h"
#include "geometry/matrix3.h"

namespace korvex {

namespace {

// A metric of the system with no more symmetry than the system's, in the
// conventional axes of its standard setting.
Matrix generic_metric(CrystalSystem system) {
  switch (system) {
    case CrystalSystem::triclinic: return {{{1.0, 0.11, 0.13}, {0.11, 2.0, 0.17}, {0.13, 0.17, 3.0}}};
    case CrystalSystem::monoclinic: return {{{1.0, 0.0, 0.3}, {0.0, 2.0, 0.0}, {0.3, 0.0, 3.0}}};
    case CrystalSystem::orthorhombic: return {{{1.0, 0.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 0.0, 3.0}}};
    case CrystalSystem::tetragonal: return {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 2.0}}};
    case CrystalSystem::rhombohedral:
    case CrystalSystem::hexagonal: return {{{1.0, -0.5, 0.0}, {-0.5, 1.0, 0.0}, {0.0, 0.0, 2.0}}};
    case CrystalSystem::cubic: return {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  }
  return {};
}

// The centring translations of a conventional cell, in its axes.
std::vector<std::array<double, 3>> translations(Centring centring) {
  switch (centring) {
    case Centring::A: return {{0.0, 0.5, 0.5}};
    case Centring::B: return {{0.5, 0.0, 0.5}};
    case Centring::C: return {{0.5, 0.5, 0.0}};
    case Centring::I: return {{0.5, 0.5, 0.5}};
    case Centring::F: return {{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}};
    case Centring::R: return {{2.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}, {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0}};
    case Centring::P: break;
  }
  return {};
}

bool same_modulo_one(const std::array<double, 3>& x, const std::array<double, 3>& y) {
  for (std::size_t k = 0; k < 3; ++k) {
    const double d = x[k] - y[k];
    if (std::fabs(d - std::round(d)) > 1e-9) return false;
  }
  return true;
}

// The proper rotations of the lattice of a system and centring in its
// conventional axes, the identity first, the others in the order of their
// entries read as a number of base three (entry k = 3i + j the digit of
// 3^k, -1 0 1 as 0 1 2).  Each row of a rotation is a whole row as long as
// the axis it replaces, so the rows are chosen from those first.
std::vector<Matrix> rotations(CrystalSystem system, Centring centring) {
  const Matrix g = generic_metric(system);
  const std::vector<std::array<double, 3>> ts = translations(centring);
  const auto length2 = [&g](const std::array<double, 3>& v) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) sum += v[i] * g[i][j] * v[j];
    return sum;
  };
  std::array<std::vector<std::array<double, 3>>, 3> rows;
  for (int code = 0; code < 27; ++code) {
    const std::array<double, 3> v = {static_cast<double>(code % 3 - 1), static_cast<double>(code / 3 % 3 - 1),
                                     static_cast<double>(code / 9 - 1)};
    for (std::size_t i = 0; i < 3; ++i)
      if (std::fabs(length2(v) - g[i][i]) < 1e-12) rows[i].push_back(v);
  }
  const Matrix identity = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  std::vector<std::pair<int, Matrix>> found;
  for (const auto& x : rows[0])
    for (const auto& y : rows[1])
      for (const auto& z : rows[2]) {
        const Matrix r = {x, y, z};
        if (kernel::determinant(r) != 1.0 || r == identity) continue;
        const Matrix carried = kernel::transform_metric_termwise(g, r);
        bool keeps = true;
        for (std::size_t i = 0; i < 3 && keeps; ++i)
          for (std::size_t j = 0; j < 3 && keeps; ++j) keeps = std::fabs(carried[i][j] - g[i][j]) < 1e-12;
        for (const std::array<double, 3>& t : ts) {
          if (!keeps) break;
          std::array<double, 3> image = {};
          for (std::size_t j = 0; j < 3; ++j) image[j] = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
          bool mapped = false;
          for (const std::array<double, 3>& u : ts) mapped = mapped || same_modulo_one(image, u);
          keeps = mapped;
        }
        if (!keeps) continue;
        int code = 0;
        for (std::size_t k = 9; k-- > 0;) code = 3 * code + static_cast<int>(r[k / 3][k % 3]) + 1;
        found.emplace_back(code, r);
      }
  std::sort(found.begin(), found.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<Matrix> out = {identity};
  for (const auto& entry : found) out.push_back(entry.second);
  return out;
}

// The rotations of every system and centring, found once.
const std::vector<Matrix>& rotations_of(CrystalSystem system, Centring centring) {
  static const auto table = [] {
    std::array<std::array<std::vector<Matrix>, 7>, 7> t;
    constexpr std::array<Centring, 7> kCentrings = {Centring::P, Centring::A, Centring::B, Centring::C,
                                                    Centring::I, Centring::F, Centring::R};
    for (std::size_t s = 0; s < 7; ++s)
      for (std::size_t c = 0; c < 7; ++c) t[s][c] = rotations(static_cast<CrystalSystem>(s), kCentrings[c]);
    return t;
  }();
  std::size_t c = 0;
  switch (centring) {
    case Centring::P: c = 0; break;
    case Centring::A: c = 1; break;
    case Centring::B: c = 2; break;
    case Centring::C: c = 3; break;
    case Centring::I: c = 4; break;
    case Centring::F: c = 5; break;
    case Centring::R: c = 6; break;
  }
  return table[static_cast<std::size_t>(system)][c];
}

double distance_from_identity(const Matrix& m) {
  double d = 0.0;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) d += (m[i][j] - (i == j ? 1.0 : 0.0)) * (m[i][j] - (i == j ? 1.0 : 0.0));
  return d;
}

// The conventional axes of a lattice turned to those nearest the input
// axes: cell, from_input and to_input.  Unchanged where no rotation brings
// them nearer.
void turn_to_input(CrystalSystem system, Centring centring, Cell& cell, Matrix& from_input, Matrix& to_input) {
  const Matrix* best = nullptr;
  double least = distance_from_identity(from_input);
  if (least == 0.0) return;  // the input axes themselves
  for (const Matrix& r : rotations_of(system, centring)) {
    const double d = distance_from_identity(kernel::without_negative_zeros(kernel::product(r, from_input)));
    if (d < least - 1e-9) {
      least = d;
      best = &r;
    }
  }
  if (best == nullptr) return;
  const std::optional<Matrix> inverse = kernel::inverse(*best);
  if (!inverse) return;
  const int exponent = kernel::unit_volume_exponent(cell);
  const Matrix g = kernel::metric_of(kernel::with_edges_scaled(cell, -exponent));
  cell = kernel::with_edges_scaled(kernel::cell_of_metric(kernel::transform_metric_termwise(g, *best)), exponent);
  from_input = kernel::without_negative_zeros(kernel::product(*best, from_input));
  to_input = kernel::without_negative_zeros(kernel::product(to_input, *inverse));
}

}  // namespace

void turn_to_input_axes(Analysis& a) {
  for (Pass& pass : a.passes)
    if (pass.succeeded) turn_to_input(pass.system, pass.centring, pass.cell, pass.from_input, pass.to_input);
  for (Candidate& c : a.candidates) turn_to_input(c.system, c.centring, c.cell, c.from_input, c.to_input);
}

}  // namespace korvex
