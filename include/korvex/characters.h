// The 44 lattice characters of Niggli's classification of reduced cells.
// With A = a.a, B = b.b, C = c.c, D = b.c, E = a.c, F = a.b the six scalars
// of the Niggli reduced cell, each character is a set of equalities among
// them with the signs of D, E and F (type I: all three above 0; type II:
// none above 0).  Each belongs to one Bravais lattice and comes with the
// change of axes from the reduced cell to that lattice's conventional cell.
// The character is a second route to the Bravais lattice, beside the
// two-fold axes: on an exact cell both give the same lattice.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"

namespace korvex {

inline constexpr int lattice_character_count = 44;

struct LatticeCharacter {
  int number = 0;          // 1 to 44
  bool type_one = false;   // D, E, F all above 0 (type I); else none above 0 (type II)
  std::string_view edges;  // the equalities of A, B, C: "A=B=C", "A=B", "B=C" or ""
  std::string_view scalars;  // D E F as the printed tables give them, e.g. "D -A/2 0"
  std::string_view extra;    // a further condition: "2|D+E+F|=A+B", "... |2D+F|=B" or ""
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  // Rows: the conventional axes in terms of the reduced axes; its
  // determinant is the number of lattice points of the conventional cell.
  Matrix conventional = {};
  std::string_view basis;  // the same as text, e.g. "a-b+c,a+b-c,-a+b+c"
  std::string lattice() const { return bravais_symbol(system, centring); }
};

// The table, in the order of the numbers (element k is character k + 1).
std::span<const LatticeCharacter> lattice_characters();

// The tolerance of the equalities for the two-fold tolerance `crit` (in
// degrees): crit in radians.  See character_distance.
double character_tolerance(double crit);

// How far the reduced cell `reduced` (a b c alpha beta gamma) is from the
// character: the largest misfit of its equalities and signs, in the cell's
// own scale.  An equality sum_k c_k x_k = 0 among the six scalars misfits
// by |sum_k c_k x_k| / sum_k |c_k| s_k, with s_k the scale of x_k: A for A,
// B for B, C for C, bc for D, ac for E, ab for F; a sign by the scalar over
// its scale where it has the wrong sign.  So a misfit is near a relative
// difference of edges or an angle in radians.  A type II character is also
// measured with two axes reversed (the signs of two of D, E, F reversed),
// and the least distance counts.  0 on an exact cell of the character.
// The character holds when the distance is within character_tolerance(crit)
// and, for a type I character, none of D, E, F is within that of 0.
double character_distance(const LatticeCharacter& character, const Cell& reduced);

// The distance of the reduced cell from each character, in the order of
// the table.
std::vector<double> character_distances(const Cell& reduced);

// The character of a reduced cell at the tolerance of `crit` (see
// CharacterMatch in analysis.h); `reduced_from_input` gives the reduced
// axes in terms of the input axes.
CharacterMatch match_character(const Cell& reduced, double crit, const Matrix& reduced_from_input);

// Whether two lattices are the same Bravais lattice: the same symbol, with
// mC and mI as one (two settings of the centred monoclinic lattice).
bool same_bravais_lattice(CrystalSystem s1, Centring c1, CrystalSystem s2, Centring c2);

// The first successful pass of an analysis: the most symmetric lattice of
// the two-fold axes within the tolerance; nullptr where there is none.
const Pass* first_lattice(const Analysis& analysis);

// Whether the character of an analysis, the most symmetric within the
// tolerance of crit, agrees with the first successful pass, the same by the
// two-fold axes (on an exact cell that is the result); true where either is
// missing.
bool character_agrees(const Analysis& analysis);

}  // namespace korvex
