// Whether two cells describe one lattice within tolerances: some basis of
// the one lattice has the cell of the other.  Compared as lattices, not as
// lists of parameters: two reduced cells of one lattice on either side of a
// boundary of the reduction are one lattice.
#pragma once

#include <array>
#include <optional>

#include "classify/half_turns.h"
#include "korvex/analysis.h"

namespace korvex::kernel {

// How closely a basis must give a cell: edges to `length` relative, angles
// to `angle` degrees.
struct MatchTolerances {
  double length = 0.002;
  double angle = 0.2;
};

// The short vectors of a lattice given by a reduced basis (Niggli or
// Buerger): the combinations with coefficients from -2 to 2, one of each
// pair +-v, by length.  Every basis of shortest vectors of the lattice
// (Buerger cell) is among them, and so is every basis whose cell is within
// small tolerances of one.
class ShortVectors {
 public:
  // `g`: the metric of the reduced basis.
  explicit ShortVectors(const korvex::Matrix& g);

  // A basis of the lattice (rows: coefficients in the reduced basis,
  // determinant +-1) whose edges and angles are those of `cell` within the
  // tolerances; nothing when there is none among the short vectors.  The
  // cell is meant to be reduced, so that its edges are among the shortest
  // lengths of its lattice.
  std::optional<Matrix3<int>> basis_like(const korvex::Cell& cell, const MatchTolerances& tolerances) const;

 private:
  struct Vector {
    korvex::Row coefficients = {};
    double length = 0.0;
  };
  static constexpr std::size_t kCount = (125 - 1) / 2;

  double dot(const Vector& x, const Vector& y) const;
  // The vectors whose length is within the tolerance of `length`.
  std::pair<const Vector*, const Vector*> of_length(double length, double tolerance) const;

  korvex::Matrix g_;
  std::array<Vector, kCount> vectors_ = {};
};

// The relative change of the volume of a cell within the tolerances of
// another (a bound for cells near a reduced one): cells whose volumes differ
// by more are not one lattice.
double volume_tolerance(const MatchTolerances& tolerances);

}  // namespace korvex::kernel
