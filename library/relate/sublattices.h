// The sublattices and superlattices of a lattice, one basis each, and the
// reduced cell of such a derived lattice.
#pragma once

#include <optional>
#include <span>

#include "classify/half_turns.h"
#include "korvex/derived.h"

namespace korvex::kernel {

// The sublattices of index n (1 to max_derived_index) of a lattice, as
// bases in its axes (rows: new axes in terms of the old): the Hermite
// normal forms of determinant n, one for each sublattice,
//   (p q r)
//   (0 s t)    p s u = n,  0 <= q < s,  0 <= r, t < u.
//   (0 0 u)
// Their number is the sum over the divisors d of n of d sigma(d), sigma the
// sum of divisors: 1, 7, 13, 35, 31, 91, 57, 155 for n = 1 to 8.  Empty for
// any other n.
std::span<const Matrix3<int>> sublattice_bases(int n);

// The axes of the derived lattices of a kind and index, in the same order:
// for supercells the sublattice bases, for subcells the superlattices of
// index n, the lattices whose reciprocal lattices are the sublattices of
// the reciprocal lattice, with the transposed inverses as bases.
std::span<const korvex::Matrix> derived_axes(korvex::DerivedKind kind, int n);

// The Niggli-reduced cell of the lattice whose axes are the rows of `axes`
// in the axes of the metric `g`, with its volume and its axes in those of
// `g` (the cell is that of those axes in `g`); nothing when the reduction
// fails (a degenerate metric).
std::optional<korvex::DerivedCell> reduced_lattice(const korvex::Matrix& g, const korvex::Matrix& axes);

}  // namespace korvex::kernel
