// The reduced lattice of a cell built step by step as the analysis builds
// it, for tests that drive the axis search and the classification directly.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geometry/geometry.h"
#include "korvex/analysis.h"
#include "search/reduce.h"
#include "classify/classify.h"
#include "search/search.h"

namespace kx::testing {

using namespace korvex::kernel;

// `centring_number` is 1..7 for P I R F A B C.  Fails the test when the
// cell cannot be reduced.  In the listing's numerics unless asked.
template <class Real = float>
ReducedLatticeOf<Real> reduced_lattice(const korvex::Cell& given, int centring_number = 1) {
  ReducedLatticeOf<Real> lattice;
  CellOf<Real> input = {};
  for (std::size_t i = 0; i < 6; ++i) input[i] = static_cast<Real>(given[i]);
  lattice.reduced_from_input = primitive_from_centred<Real>(centring_number);
  lattice.input_metric = metric(input);
  Matrix3<Real> g = transform_metric(lattice.input_metric, lattice.reduced_from_input);
  EXPECT_TRUE(niggli_reduce(g, &lattice.reduced_from_input));
  CellOf<Real> reduced = input;
  cell_from_metric(g, reduced);
  reduced[6] = volume(reduced).value;
  lattice.reduced = reduced;
  describe_reduced_lattice(lattice);
  return lattice;
}

// The pass of the cell 5 6 7 90 100 90 on its one two-fold axis [0 1 0],
// whose delta is set to `delta`: a figure of merit chosen by hand.
inline ClassifiedPass one_axis_pass(float delta, const Tolerances<float>& tolerances) {
  const ReducedLatticeOf<float> lattice = reduced_lattice({5, 6, 7, 90, 100, 90});
  AxisSearchOf<float> search;
  search_twofold_axes(lattice, tolerances.crit, search);
  EXPECT_EQ(search.count, 1);  // [0 1 0]
  search.axes[0].delta = delta;
  const std::span<TwofoldAxisOf<float>> axes(search.axes.data(), 1);
  return classify_pass<float>(lattice, axes, 1, axis_angles(axes, tolerances.crit), tolerances);
}

// A two-fold axis along candidate row `table_row` (from 1) of the lattice,
// with the same row as its reciprocal row.
inline TwofoldAxisOf<float> axis_along(const ReducedLatticeOf<float>& lattice, int table_row, float delta = 0.0f,
                                       int perpendicular = 0) {
  const auto k = static_cast<std::size_t>(table_row - 1);
  const RowVectorOf<float>& r = lattice.rows[k];
  TwofoldAxisOf<float> axis;
  axis.direct = kCandidateRowTable[k];
  axis.reciprocal = kCandidateRowTable[k];
  axis.length = r.length;
  axis.dot = 1;
  axis.delta = delta;
  axis.perpendicular = perpendicular;
  for (std::size_t c = 0; c < 3; ++c) axis.unit[c] = r.r[c] / r.length;
  return axis;
}

// A hand-made two-fold axis: a direct row with its count of perpendicular
// axes, all the classification of the higher systems looks at.
inline TwofoldAxisOf<float> crafted(korvex::Row direct, int perpendicular, float delta = 0.0f) {
  TwofoldAxisOf<float> axis;
  axis.direct = direct;
  axis.reciprocal = direct;
  axis.perpendicular = perpendicular;
  axis.delta = delta;
  axis.dot = 1;
  return axis;
}

// The number of a row in the table of candidate rows, from 1.
inline int table_row(const korvex::Row& row) {
  for (std::size_t k = 0; k < kCandidateRowTable.size(); ++k)
    if (kCandidateRowTable[k] == row) return static_cast<int>(k) + 1;
  ADD_FAILURE() << "not a candidate row";
  return 1;
}

// A pass of the cell 5 6 7 90 90 90 on hand-made axes whose conventional
// matrix has determinant 2 without a centring: it stops.
inline ClassifiedPass determinant_two_pass(const Tolerances<float>& tolerances) {
  const ReducedLatticeOf<float> lattice = reduced_lattice({5, 6, 7, 90, 90, 90});
  std::vector<TwofoldAxisOf<float>> axes(9, crafted({1, 1, 1}, 2));
  axes[0] = crafted({1, 0, 0}, 4);
  axes[1] = crafted({0, 1, 0}, 4);
  axes[2] = crafted({0, 0, 2}, 4);
  return classify_pass<float>(lattice, axes, 9, {90.0f, 90.0f}, tolerances);
}

// Four axes of the cell 5 6 7 90 90 90 with deltas set by hand: [1 0 1] is
// not perpendicular to [0 0 1], so the first pass of the relaxation (the
// three smallest deltas) fails.
inline std::vector<TwofoldAxisOf<float>> axes_with_a_failing_first_pass(const ReducedLatticeOf<float>& lattice) {
  const struct {
    korvex::Row row;
    float delta;
  } found[] = {{{0, 0, 1}, 0.0f}, {{1, 0, 0}, 0.8f}, {{1, 0, 1}, 0.5f}, {{0, 1, 0}, 0.004f}};
  std::vector<TwofoldAxisOf<float>> axes;
  for (const auto& f : found) axes.push_back(axis_along(lattice, table_row(f.row), f.delta));
  return axes;
}

}  // namespace kx::testing
