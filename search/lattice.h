// The reduced lattice as the axis search and the classification see it: the
// reduced cell with its frame, the Cartesian geometry of the candidate rows,
// and the two-fold axes found in it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "geometry/geometry.h"
#include "korvex/analysis.h"

namespace kx {

inline constexpr int kCandidateRows = 37;
// The most axes a lattice has (cubic); the search keeps no more.
inline constexpr int kMaxAxes = 9;

// The candidate rows [u v w] / (h k l), in table order.
extern const std::array<korvex::Row, kCandidateRows> kCandidateRowTable;

// A candidate row in the Cartesian frame of the reduced cell.
struct RowVector {
  Vec3 r = {};
  float length = 0.0f;
};

struct ReducedLattice {
  Mat3 input_metric = {};
  Mat3 reduced_from_input = {};  // rows: reduced axes in terms of the input axes
  Cell reduced = {};
  Mat3 frame = {};               // Cartesian frame of the reduced cell (axes in columns)
  Mat3 reciprocal_frame = {};    // inverse of the transposed frame: reciprocal rows to Cartesian
  std::array<RowVector, kCandidateRows> rows = {};  // in table order
};

// A two-fold axis with what the classification needs besides the listed
// values: the unit vector along its direct row, and for the axes of one
// pass the count of perpendicular axes and the angles between them.
struct TwofoldAxis : korvex::PassAxis {
  Vec3 unit = {};
  int place = 0;  // its place in the list the search returned
};

// The smallest and the largest angle between two axes of a pass.
struct AngleRange {
  float min = 180.0f;
  float max = 0.0f;
};

}  // namespace kx
