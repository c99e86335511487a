// The metric algebra of the candidates: the metric averaged over a group of
// rotations (the symmetry-exact cell), the parameters a lattice system fixes
// in such a metric, and monoclinic axes that are a setting of the lattice in
// it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "classify/half_turns.h"
#include "korvex/analysis.h"

namespace korvex::kernel {

// A metric in double precision; m[i][j] = a_i . a_j.
using Metric = std::array<std::array<double, 3>, 3>;

// The metric averaged over the group: (1/|H|) sum of R^T G R.  Every
// rotation of the group keeps the result exactly (up to rounding).
Metric averaged_metric(const Metric& g, std::span<const IntMat3> rotations);

// T G T^T for a change of axes T (rows = new axes in terms of the old).
Metric transformed_metric(const Metric& g, const std::array<std::array<double, 3>, 3>& t);

// The metric of a cell in double precision.
Metric metric_of(const korvex::Cell& cell);

// Within this (in cosine, and relative in length) a metric holds a right
// angle, 120 degrees or equal edges up to the rounding of its averaging.
// It is some 6e-6 degree, below the resolution of a single-precision angle.
inline constexpr double kRoundingOfFixedValues = 1e-7;

// The cell of a metric in a conventional setting of the lattice `symbol`
// (aP mP mC mI oP oC oI oF tP tI hP hR cP cI cF) whose rotations keep it,
// with the parameters that the lattice system fixes written exact: the
// right angles of the monoclinic (alpha, gamma), orthorhombic, tetragonal
// and cubic cells, alpha = beta = 90 and gamma = 120 of the hexagonal axes,
// and a = b (tetragonal, hexagonal) or a = b = c (cubic) as one value.  The
// metric must hold them itself, within kRoundingOfFixedValues: nothing is
// forced, and a metric that does not hold them has no cell here.  The
// volume is that of the cell given.
struct IdealCell {
  korvex::Cell cell = {};
  double volume = 0.0;
};
std::optional<IdealCell> symmetric_cell(const Metric& g, std::string_view symbol);

// A monoclinic setting for the half turn R about the two-fold axis with
// direct row t and reciprocal row h, as rows in the reduced basis: b' = t
// (or -t), and a', c' a reduced basis (|2 a'.c'| <= a'.a' <= c'.c' in the
// metric `g`) of the lattice plane h.x = 0, the rows that R turns into
// their opposites and so the rows perpendicular to the axis in any metric
// that R keeps.  The angle between a' and c' is obtuse and the axes are
// right-handed, as the chain's monoclinic pass makes them; the determinant
// is |t.h|, so the cell is primitive for index product 1 and centred for 2.
// Nothing for t.h = 0, an h with a common divisor, or a metric that is not
// positive on the plane.
std::optional<IntMat3> monoclinic_setting(const korvex::Row& t, const korvex::Row& h, const Metric& g);

// The inverse of a matrix; nothing when it is singular.
std::optional<Metric> inverse(const Metric& m);

// Whether g is the metric of three independent axes: positive definite,
// every entry finite.
bool positive_definite(const Metric& g);

// What the ideal cells of one analysis share: the reduced metric
// (reduced_metric) and the inverse of the reduction matrix.
struct ReducedFrame {
  Metric metric = {};
  std::optional<Metric> back;
  explicit ReducedFrame(const korvex::Analysis& analysis);
};

// conventional_from_reduced and ideal_cell on a frame: the conventional axes
// of a candidate in the reduced basis, and the averaged metric carried into
// axes `t` that are a setting of the lattice `symbol` for `rotations`, as a
// cell (nothing for a degenerate metric).
std::optional<IntMat3> conventional_axes(const ReducedFrame& frame, const korvex::Matrix& from_input);
std::optional<IdealCell> ideal_cell_in(const ReducedFrame& frame, const IntMat3& t,
                                       std::span<const IntMat3> rotations, std::string_view symbol);

// The conventional axes of a candidate in terms of the reduced axes: the
// matrix from the input axes times the inverse of the reduction matrix,
// rounded to whole numbers.  Nothing when it is not within 0.001 of whole
// numbers.
std::optional<IntMat3> conventional_from_reduced(const korvex::Analysis& analysis,
                                                 const korvex::Matrix& from_input);

// The metric of the reduced axes: the input metric as the analysis
// computes it (in its numerics), carried into them in double precision.
Metric reduced_metric(const korvex::Analysis& analysis);

// The symmetry-exact cell of a candidate of an analysis: the reduced metric
// averaged over the candidate's rotations (in the reduced axes), carried
// into the candidate's conventional axes.  Nothing when those axes are not
// whole combinations of the reduced ones, when they are not a setting of
// the lattice `symbol` for the rotations (is_setting), or when the averaged
// metric is not that of three independent axes (a degenerate cell).
std::optional<IdealCell> ideal_cell(const korvex::Analysis& analysis,
                                    const korvex::Matrix& from_input, std::span<const IntMat3> rotations,
                                    std::string_view symbol);

// Upper bound of the ratio of the averaged metric's volume to the volume of
// the metric averaged, for a group whose half turns have deltas up to
// `max_delta` degrees: (1 + 16/3 tan^2 d (1 + tan^2 d))^(3/2).  The ratio is
// never below 1.
double ideal_volume_ratio_bound(double max_delta);

}  // namespace korvex::kernel
