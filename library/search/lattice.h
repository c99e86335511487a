// The reduced lattice as the axis search and the classification see it: the
// reduced cell with its frame, the Cartesian geometry of the candidate rows,
// and the two-fold axes found in it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "geometry/geometry.h"
#include "korvex/analysis.h"

namespace korvex::kernel {

inline constexpr int kCandidateRows = 37;
// The most axes a lattice has (cubic); the search keeps no more.
inline constexpr int kMaxAxes = 9;

// The candidate rows [u v w] / (h k l), in table order.
extern const std::array<korvex::Row, kCandidateRows> kCandidateRowTable;

// A candidate row in the Cartesian frame of the reduced cell.
template <class Real>
struct RowVectorOf {
  Vector3<Real> r = {};
  Real length = Real(0);
};

template <class Real>
struct ReducedLatticeOf {
  Matrix3<Real> input_metric = {};
  Matrix3<Real> reduced_from_input = {};  // rows: reduced axes in terms of the input axes
  CellOf<Real> reduced = {};
  Matrix3<Real> frame = {};               // Cartesian frame of the reduced cell (axes in columns)
  Matrix3<Real> reciprocal_frame = {};    // inverse of the transposed frame: reciprocal rows to Cartesian
  std::array<RowVectorOf<Real>, kCandidateRows> rows = {};  // in table order
};

// A two-fold axis: a direct and a reciprocal row parallel within the
// tolerance, with what the classification needs besides: the unit vector
// along its direct row, and for the axes of one pass the count of
// perpendicular axes and the angles between them.
template <class Real>
struct TwofoldAxisOf {
  korvex::Row direct = {};
  korvex::Row reciprocal = {};
  Real length = Real(0);  // of the direct row, in Angstrom
  int dot = 0;            // |u.h| + |v.k| + |w.l|: 1 or 2
  Real delta = Real(0);   // angle between the two rows, in degrees
  // In a pass: the other axes of the pass within the tolerance of a right
  // angle to it, and angles[j], the angle to axis j + 1 of the pass.
  int perpendicular = 0;
  std::array<Real, kMaxAxes> angles = {};
  Vector3<Real> unit = {};
  int place = 0;  // its place in the list the search returned
};

// The smallest and the largest angle between two axes of a pass.
template <class Real>
struct AngleRangeOf {
  Real min = Real(180);
  Real max = Real(0);
};

}  // namespace korvex::kernel
