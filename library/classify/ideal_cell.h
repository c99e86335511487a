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
#include "geometry/matrix3.h"
#include "korvex/analysis.h"

namespace korvex::kernel {

// The metric averaged over the group: (1/|H|) sum of R^T G R.  Every
// rotation of the group keeps the result exactly (up to rounding).
Matrix3<double> averaged_metric(const Matrix3<double>& g, std::span<const Matrix3<int>> rotations);

// The metric of a cell in double precision.
Matrix3<double> metric_of(const korvex::Cell& cell);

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
std::optional<IdealCell> symmetric_cell(const Matrix3<double>& g, std::string_view symbol);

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
std::optional<Matrix3<int>> monoclinic_setting(const korvex::Row& t, const korvex::Row& h, const Matrix3<double>& g);

// Whether g is the metric of three independent axes: positive definite,
// every entry finite.
bool positive_definite(const Matrix3<double>& g);

// The symmetry-exact cell of conventional axes `t` (rows in the reduced
// basis) that are a setting of the lattice `symbol` for `rotations`: the
// reduced metric averaged over the rotations, carried into the axes, as a
// cell; nothing for a degenerate metric.
std::optional<IdealCell> ideal_cell_in(const Matrix3<double>& reduced_metric, const Matrix3<int>& t,
                                       std::span<const Matrix3<int>> rotations, std::string_view symbol);

// The conventional axes of a pass or candidate of an analysis in terms of
// its reduced axes: the matrix from the input axes times the inverse of the
// reduction matrix, rounded to whole numbers.  Nothing when it is not
// within 0.001 of whole numbers.  (For results of an analysis already
// made; the analysis hands them on as they are.)
std::optional<Matrix3<int>> conventional_from_reduced(const korvex::Analysis& analysis,
                                                      const korvex::Matrix& from_input);

// The metric of the reduced axes of an analysis made: the input metric as
// the analysis computes it (in its numerics), carried into them in double
// precision.
Matrix3<double> reduced_metric(const korvex::Analysis& analysis);

}  // namespace korvex::kernel
