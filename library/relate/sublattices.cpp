/*
 * Builds, on first use, one shared table per index from 1 to max_derived_index: the Hermite normal
 * forms, their real copies as supercell axes, and their transposed inverses as subcell axes. The
 * lookups return spans into that table, or empty spans for an index out of range. reduced_lattice
 * transforms a metric by such axes, Niggli-reduces it, and composes the reduction's steps with the
 * axes.
 */
#include "relate/sublattices.h"

#include <array>
#include <vector>

#include "classify/ideal_cell.h"
#include "geometry/geometry.h"
#include "search/reduce.h"

namespace korvex::kernel {

namespace {

// Each divisor p of n, then each divisor s of n / p, fixes u = n / p / s. For n = 2 that gives 4
// forms with (p, s, u) = (1, 1, 2), 2 with (1, 2, 1) and 1 with (2, 1, 1): 7 in all.
std::vector<Matrix3<int>> hermite_normal_forms(int n) {
  std::vector<Matrix3<int>> out;
  for (int p = 1; p <= n; ++p) {
    if (n % p != 0) continue;
    for (int s = 1; s <= n / p; ++s) {
      if ((n / p) % s != 0) continue;
      const int u = n / p / s;
      for (int q = 0; q < s; ++q)
        for (int r = 0; r < u; ++r)
          for (int t = 0; t < u; ++t) out.push_back({{{p, q, r}, {0, s, t}, {0, 0, u}}});
    }
  }
  return out;
}

// All of them, built once: index n at place n.
struct Tables {
  std::array<std::vector<Matrix3<int>>, korvex::limits::max_derived_index + 1> sublattices;
  std::array<std::vector<korvex::Matrix>, korvex::limits::max_derived_index + 1> supercells, subcells;
  Tables() {
    for (std::size_t n = 1; n < sublattices.size(); ++n) {
      sublattices[n] = hermite_normal_forms(static_cast<int>(n));
      for (const Matrix3<int>& h : sublattices[n]) {
        supercells[n].push_back(converted<double>(h));
        // Each form has determinant n, which is at least 1, so the form has an inverse.
        subcells[n].push_back(*inverse(transpose(converted<double>(h))));
      }
    }
  }
};
const Tables& tables() {
  // The function-local static is built once, on the first call, and C++ makes that initialisation
  // thread-safe.
  static const Tables kTables;
  return kTables;
}

bool within(int n) { return n >= 1 && n <= korvex::limits::max_derived_index; }

}  // namespace

std::span<const Matrix3<int>> sublattice_bases(int n) {
  if (!within(n)) return {};
  return tables().sublattices[static_cast<std::size_t>(n)];
}

std::span<const korvex::Matrix> derived_axes(korvex::DerivedKind kind, int n) {
  if (!within(n)) return {};
  const Tables& t = tables();
  return kind == korvex::DerivedKind::supercell ? t.supercells[static_cast<std::size_t>(n)]
                                                : t.subcells[static_cast<std::size_t>(n)];
}

std::optional<korvex::DerivedCell> reduced_lattice(const korvex::Matrix& g, const korvex::Matrix& axes) {
  korvex::Matrix metric = transform_metric_termwise(g, axes);
  korvex::Matrix steps = identity3<double>();
  if (!niggli_reduce(metric, &steps)) return std::nullopt;
  // The cell of the reduced axes themselves: the reduction's own values
  // take the sign it chose for an angle within its tolerance of 90 degrees.
  korvex::DerivedCell out;
  // The steps were multiplied onto the identity from the left, so this product gives the reduced
  // axes in terms of the axes of g.
  out.from_input = product(steps, axes);
  const korvex::Matrix reduced = transform_metric_termwise(g, out.from_input);
  out.cell = cell_of_metric(reduced);
  out.volume = volume_of_metric(reduced);
  return out;
}

}  // namespace korvex::kernel
