// The derived lattices of a cell: its supercells (the sublattices of n times
// its volume) and subcells (the superlattices of 1/n of its volume) for
// small indices n, each analysed like a cell of its own.  A powder pattern
// whose weak reflections were missed indexes on a subcell of the true cell,
// and a doubled axis gives a supercell; the true lattice, with its higher
// symmetry, is then a derived lattice of small index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"

namespace korvex {

enum class DerivedKind : std::uint8_t {
  supercell,  // a sublattice: index times the volume
  subcell,    // a superlattice: 1/index of the volume
};
std::string_view derived_kind_name(DerivedKind kind);  // "supercell", "subcell"

// The largest index of the derived lattices.
inline constexpr int max_derived_index = 8;

// A cell with its axes in terms of the input axes.
struct DerivedCell {
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};  // rows: its axes in terms of the input axes (fractions for a subcell)
};

// What the analysis of a cell found, in short.  When `classified` (a pass
// succeeded), the lattice and figure of merit of its result, the last
// successful pass; otherwise, after a stop or for a cell outside the limits
// of the precision, the members after `classified` keep their defaults.
struct Classification {
  Status status = Status::analysed;
  bool classified = false;
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  bool metrical = false;
  double fom = 0.0;
  std::string lattice() const { return bravais_symbol(system, centring); }  // "tI", ...
};
Classification classification(const Analysis& analysis);

// The derived lattices of one kind and index with one Niggli-reduced cell
// (equal to 1e-6 relative in each of its six values), and the analysis of
// that cell.
struct DerivedLattice {
  DerivedKind kind = DerivedKind::supercell;
  int index = 0;  // 2 to 8: the ratio of the volumes
  int count = 0;  // how many derived lattices of this kind and index have this reduced cell
  std::string basis;  // from_input as text (basis_text), e.g. "a+b,-a+b,2c"
  DerivedCell reduced;  // the primitive reduced cell of the first of them

  // The analysis of the reduced cell at the settings given, and when it is
  // classified its result's conventional cell; else these keep their
  // defaults and `basis` gives the reduced cell's axes.  (A derived lattice
  // whose reduction failed, which has not been seen, has the status
  // reduction_failed, its own cell as `reduced`, and is not analysed.)
  Classification result;
  Cell cell = {};  // the conventional cell
  double volume = 0.0;
  Matrix from_input = {};  // the conventional axes in terms of the input axes
};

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
// max_derived_index.
std::vector<DerivedLattice> derived_lattices(const Analysis& analysis, int supercells, int subcells);

// The same for a cell with its centring letter, analysed first at `settings`.
// Also throws std::invalid_argument for settings out of range.
std::vector<DerivedLattice> derived_lattices(const Cell& cell, char centring, const Settings& settings,
                                             int supercells, int subcells);

}  // namespace korvex
