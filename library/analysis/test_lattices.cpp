// The built-in test lattices (see korvex/test_lattices.h) and their check.
#include "korvex/test_lattices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "korvex/basis.h"
#include "korvex/characters.h"
#include "korvex/derived.h"

namespace korvex {

namespace {

// The scalars A B C D E F of each reduced cell.  Edges of 8 to 12
// Angstrom; where the character leaves a scalar free its value is chosen so
// that it meets no other equality of any character (the tests check this),
// and all of them satisfy the conditions of a Niggli reduced cell.
constexpr std::array<std::array<double, 6>, lattice_character_count> kScalars = {{
    {90, 90, 90, 45, 45, 45},
    {90, 90, 90, 27, 27, 27},
    {90, 90, 90, 0, 0, 0},
    {90, 90, 90, -21, -21, -21},
    {90, 90, 90, -30, -30, -30},
    {90, 90, 90, -25, -25, -40},
    {90, 90, 90, -10, -40, -40},
    {90, 90, 90, -14, -33, -43},
    {80, 80, 137, 40, 40, 40},
    {80, 80, 137, 29, 29, 12},
    {80, 80, 137, 0, 0, 0},
    {80, 80, 137, 0, 0, -40},
    {80, 80, 137, 0, 0, -19},
    {80, 80, 137, -15, -15, -4},
    {80, 80, 137, -40, -40, 0},
    {80, 80, 137, -33, -33, -14},
    {80, 80, 137, -11, -32, -37},
    {64, 137, 137, 16, 32, 32},
    {64, 160, 160, 46, 32, 32},
    {64, 137, 137, 43, 17, 17},
    {64, 137, 137, 0, 0, 0},
    {64, 137, 137, -68.5, 0, 0},
    {64, 137, 137, -41, 0, 0},
    {63, 137, 137, -58, -21, -21},
    {64, 137, 137, -40, -12, -12},
    {64, 101, 137, 16, 32, 32},
    {64, 101, 137, 42, 32, 32},
    {64, 101, 137, 6.5, 32, 13},
    {64, 101, 137, 6, 12, 32},
    {64, 101, 137, 50.5, 14, 28},
    {64, 101, 137, 40, 20, 10},
    {64, 101, 137, 0, 0, 0},
    {64, 101, 137, 0, -19, 0},
    {64, 101, 137, 0, 0, -19},
    {64, 101, 137, -13.5, 0, 0},
    {64, 101, 137, 0, -32, 0},
    {64, 101, 137, -9.5, -32, 0},
    {64, 101, 137, 0, 0, -32},
    {64, 101, 137, -9.5, 0, -32},
    {64, 101, 137, -50.5, 0, 0},
    {64, 101, 137, -50.5, -8, 0},
    {64, 101, 137, -50.5, -32, 0},
    {64, 101, 137, -44.25, -25.75, -12.5},
    {64, 101, 137, -10, -30, -16},
}};

// The tolerance of the characters of the derived lattices at a metrical
// limit of 0, in degrees: above the rounding of an exact cell.
constexpr double kLeastMetrical = 1e-6;

Cell cell_of_scalars(const std::array<double, 6>& s) {
  constexpr double kDeg = 180.0 / std::numbers::pi;
  const double a = std::sqrt(s[0]), b = std::sqrt(s[1]), c = std::sqrt(s[2]);
  return {a, b, c, std::acos(s[3] / (b * c)) * kDeg, std::acos(s[4] / (a * c)) * kDeg,
          std::acos(s[5] / (a * b)) * kDeg};
}

struct Lattices {
  std::array<TestLattice, lattice_character_count> lattices;
};

const Lattices& lattices() {
  static const Lattices made = [] {
    Lattices l;
    const std::span<const LatticeCharacter> characters = lattice_characters();
    for (std::size_t i = 0; i < l.lattices.size(); ++i) {
      TestLattice& t = l.lattices[i];
      t.number = static_cast<int>(i) + 1;
      t.scalars = kScalars[i];
      t.cell = cell_of_scalars(kScalars[i]);
      t.system = characters[i].system;
      t.centring = characters[i].centring;
    }
    return l;
  }();
  return made;
}

}  // namespace

std::span<const TestLattice> test_lattices() { return lattices().lattices; }

TestOutcome run_test_lattice(int number, const Settings& settings) {
  if (number < 1 || number > lattice_character_count)
    throw std::invalid_argument("there is no test lattice " + std::to_string(number) + " (1 to " +
                                std::to_string(lattice_character_count) + ")");
  const TestLattice& lattice = test_lattices()[static_cast<std::size_t>(number - 1)];
  TestOutcome out;
  out.number = number;
  analyse(lattice.cell, 'P', settings, out.analysis);
  const Classification result = classification(out.analysis);
  out.lattice_agrees =
      result.classified && same_bravais_lattice(result.system, result.centring, lattice.system, lattice.centring);
  out.character_agrees = out.analysis.character.number == number;
  // The result of a derived lattice is its metrical symmetry, and so its
  // character is taken at the metrical limit: the derived lattices of a
  // generic cell come near higher symmetries by chance (a doubled edge of 8
  // Angstrom near one of 11.7), which the two-fold tolerance would take for
  // pseudo symmetry.
  const double metrical = std::max(settings.metr, kLeastMetrical);
  for (const DerivedLattice& d : out.analysis.derived) {
    ++out.derived_checked;
    const CharacterMatch character = match_character(d.reduced.cell, metrical, d.reduced.from_input);
    if (d.result.classified &&
        same_bravais_lattice(d.result.system, d.result.centring, character.system, character.centring))
      continue;
    out.disagreements.push_back({d.kind, d.index, d.basis, d.reduced.cell, d.result, character});
  }
  return out;
}

}  // namespace korvex
