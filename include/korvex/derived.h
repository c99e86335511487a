// The derived lattices of a cell: its supercells (the sublattices of n times
// its volume) and subcells (the superlattices of 1/n of its volume) for
// small indices n, each analysed like a cell of its own.  A powder pattern
// whose weak reflections were missed indexes on a subcell of the true cell,
// and a doubled axis gives a supercell; the true lattice, with its higher
// symmetry, is then a derived lattice of small index.
#pragma once

#include <vector>

#include "korvex/analysis.h"

namespace korvex {

// The supercells of every index from 2 to `supercells` and the subcells of
// every index from 2 to `subcells` (0 or 1: none) of the lattice of an
// analysed cell, found in its primitive reduced axes: for index n the
// sublattices (Hermite normal forms of determinant n) and superlattices
// (their transposed inverses), whose counts add up to 7, 13, 35, 31, 91,
// 57 and 155 for n = 2 to 8.  Each distinct reduced cell is analysed once,
// with korvex::analyse at the analysis' own settings (its candidates not
// listed), as a primitive cell.  Ordered by the symmetry of the lattice (as
// the candidates are; entries without a result last), then by index, then
// by figure of merit; supercells before subcells, and otherwise in the order
// in which they were found.  Nothing for an analysis that did not reach the
// reduced cell.  Throws std::invalid_argument for an index outside 0 to
// limits::max_derived_index.  korvex::analyse fills Analysis::derived with
// this when its settings ask for derived lattices.
std::vector<DerivedLattice> derived_lattices(const Analysis& analysis, int supercells, int subcells);

// Whether lattice `x` has a higher symmetry than lattice `y`, in the order
// of the candidates and the derived lattices (cF cI cP hP hR tI tP oF oI oC
// oP, mC and mI, mP, aP).
bool more_symmetric(const Classification& x, const Classification& y);

}  // namespace korvex
