// The reduced lattice and its two-fold axes: the primitive setting of a
// centred cell, the geometry of the candidate rows in the reduced cell, and
// the search for direct and reciprocal rows that are nearly parallel.
#pragma once

#include <array>
#include <span>

#include "korvex/analysis.h"
#include "search/lattice.h"

namespace korvex::kernel {

// The transformation from a cell with the given centring number (1..7 for
// P I R F A B C) to a primitive cell of the same lattice.
template <class Real>
Matrix3<Real> primitive_from_centred(int centring_number);

// The Cartesian frame of lattice.reduced, its reciprocal frame and the
// candidate rows in that frame.
template <class Real>
void describe_reduced_lattice(ReducedLatticeOf<Real>& lattice);

// One candidate row of the reduced cell with its length.
template <class Real>
struct RowLengthOf {
  int table_row = 0;  // the row's number in the table of candidate rows, from 1
  korvex::Row row = {};
  Real length = Real(0);
};

// The candidate rows in ascending order of length; rows of equal length
// keep their table order.
template <class Real>
void sort_rows_by_length(const ReducedLatticeOf<Real>& lattice,
                         std::array<RowLengthOf<Real>, kCandidateRows>& sorted);

// The two-fold axes: every pair of a reciprocal row (h k l) and a direct row
// [u v w] with index product 1 or 2 whose angle is at most `crit` degrees, in
// the order found.  At most kMaxAxes are kept (those of smallest delta);
// `max_delta` is the largest delta of every pair accepted.
template <class Real>
struct AxisSearchOf {
  std::array<TwofoldAxisOf<Real>, kMaxAxes> axes;
  int count = 0;
  Real max_delta = Real(0);
  std::span<const TwofoldAxisOf<Real>> found() const { return {axes.data(), static_cast<std::size_t>(count)}; }
};
template <class Real>
void search_twofold_axes(const ReducedLatticeOf<Real>& lattice, Real crit, AxisSearchOf<Real>& search);

// For each axis, the angles to the others and the count of those within
// `crit` of a right angle; the smallest and largest angle of all pairs.
template <class Real>
AngleRangeOf<Real> axis_angles(std::span<TwofoldAxisOf<Real>> axes, Real crit);

// The angle of every pair of the axes a search returned, in degrees, by
// their places in that list.  Each pass of the classification takes some of
// these axes in an order of its own; the angle of a pair is the same in
// every pass, so it is worked out once.
template <class Real>
struct AxisAngleTableOf {
  std::array<std::array<Real, kMaxAxes>, kMaxAxes> degrees = {};
};
template <class Real>
AxisAngleTableOf<Real> angles_between(std::span<const TwofoldAxisOf<Real>> found);

// axis_angles for axes of a search's list, with their angles from the
// table of that list: the same values.
template <class Real>
AngleRangeOf<Real> axis_angles(std::span<TwofoldAxisOf<Real>> axes, const AxisAngleTableOf<Real>& table, Real crit);

// Stable orderings of a list of axes.
template <class Real>
void sort_axes_by_delta(std::span<TwofoldAxisOf<Real>> axes);
template <class Real>
void sort_axes_by_length(std::span<TwofoldAxisOf<Real>> axes);

}  // namespace korvex::kernel
