// The reduced lattice and its two-fold axes: the primitive setting of a
// centred cell, the geometry of the candidate rows in the reduced cell, and
// the search for direct and reciprocal rows that are nearly parallel.
#pragma once

#include <array>
#include <span>

#include "korvex/analysis.h"
#include "search/lattice.h"

namespace kx {

// The transformation from a cell with the given centring number (1..7 for
// P I R F A B C) to a primitive cell of the same lattice.
Mat3 primitive_from_centred(int centring_number);

// The Cartesian frame of lattice.reduced, its reciprocal frame and the
// candidate rows in that frame.
void describe_reduced_lattice(ReducedLattice& lattice);

// The candidate rows in ascending order of length; rows of equal length
// keep their table order.
void sort_rows_by_length(const ReducedLattice& lattice, std::array<korvex::RowLength, kCandidateRows>& sorted);

// The two-fold axes: every pair of a reciprocal row (h k l) and a direct row
// [u v w] with index product 1 or 2 whose angle is at most `crit` degrees, in
// the order found.  At most kMaxAxes are kept (those of smallest delta);
// `max_delta` is the largest delta of every pair accepted.
struct AxisSearch {
  std::array<TwofoldAxis, kMaxAxes> axes;
  int count = 0;
  float max_delta = 0.0f;
  std::span<TwofoldAxis> found() { return {axes.data(), static_cast<std::size_t>(count)}; }
};
void search_twofold_axes(const ReducedLattice& lattice, float crit, AxisSearch& search);

// For each axis, the angles to the others and the count of those within
// `crit` of a right angle; the smallest and largest angle of all pairs.
AngleRange axis_angles(std::span<TwofoldAxis> axes, float crit);

// The angle of every pair of the axes a search returned, in degrees, by
// their places in that list.  Each pass of the classification takes some of
// these axes in an order of its own; the angle of a pair is the same in
// every pass, so it is worked out once.
struct AxisAngleTable {
  std::array<std::array<float, kMaxAxes>, kMaxAxes> degrees = {};
};
AxisAngleTable angles_between(std::span<const TwofoldAxis> found);

// axis_angles for axes of a search's list, with their angles from the
// table of that list: the same values.
AngleRange axis_angles(std::span<TwofoldAxis> axes, const AxisAngleTable& table, float crit);

// Stable orderings of a list of axes.
void sort_axes_by_delta(std::span<TwofoldAxis> axes);
void sort_axes_by_length(std::span<TwofoldAxis> axes);

}  // namespace kx
