// The built-in test lattices: one exact reduced cell of each of the 44
// lattice characters, with generic values that satisfy exactly the
// character's equalities and no others, and the check of the analysis on
// them: the two-fold analysis and the character are two independent routes
// to the lattice, and on an exact cell they must agree.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "korvex/analysis.h"

namespace korvex {

struct TestLattice {
  int number = 0;  // its lattice character, 1 to 44
  // The reduced cell as its six scalars A B C D E F (A = a.a, D = b.c, ...,
  // in square Angstrom), exact decimals, and as a cell.
  std::array<double, 6> scalars = {};
  Cell cell = {};
  // The Bravais lattice it must give.
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  std::string lattice() const { return bravais_symbol(system, centring); }
};

// The 44 lattices in the order of their numbers.
std::span<const TestLattice> test_lattices();

// A derived lattice of a test lattice whose analysis disagrees with its
// own character.
struct DerivedDisagreement {
  DerivedKind kind = DerivedKind::supercell;
  int index = 0;
  std::string basis;      // its axes in terms of the test lattice's axes
  Cell reduced = {};      // its reduced cell
  Classification result;  // its analysis
  CharacterMatch character;
};

struct TestOutcome {
  int number = 0;
  Analysis analysis;  // of the test lattice's cell, with the derived lattices the settings ask for
  bool lattice_agrees = false;    // the result is the lattice the cell must give
  bool character_agrees = false;  // the character of the reduced cell is the test lattice's own
  int derived_checked = 0;        // derived lattices analysed and checked
  std::vector<DerivedDisagreement> disagreements;
  bool passed() const { return lattice_agrees && character_agrees && disagreements.empty(); }
};

// Analyses test lattice `number` (1 to 44) at the settings (with the
// derived lattices they ask for, each checked against its own character:
// the lattice of its analysis, its metrical symmetry, must be that of its
// character at the metrical limit, --metr in radians).  Throws
// std::invalid_argument for another number or settings out of range.
TestOutcome run_test_lattice(int number, const Settings& settings);

}  // namespace korvex
