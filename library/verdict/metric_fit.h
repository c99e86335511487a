// The metric symmetry of a lattice as linear conditions on the metric, the
// covariance of a cell carried to its metric in any setting, and the
// generalised least-squares projection of a metric onto the conditions.
#pragma once

#include <array>
#include <optional>

#include "korvex/analysis.h"

namespace korvex::kernel {

// A metric as six components, in this order: g11 g22 g33 g23 g13 g12.
using MetricVector = std::array<double, 6>;
// A 6x6 matrix on metric components or on cell values.
using Matrix6 = std::array<std::array<double, 6>, 6>;

// The metric symmetry of a crystal family in its conventional setting:
// linear conditions rows[k] . g = 0, independent, one per degree of freedom
// of the chi-square.  The lattices of a family share them (the centring
// changes the axes, not the conditions in them); monoclinic cells have b
// unique, rhombohedral ones hexagonal axes.
struct MetricConditions {
  int count = 0;
  std::array<MetricVector, 5> rows = {};
};
const MetricConditions& metric_conditions(korvex::CrystalSystem system);

// The Jacobian of the metric of a cell, J[i][k] = d g_i / d value_k, with
// the angles in degrees.
Matrix6 metric_jacobian(const korvex::Cell& cell);

// The linear map of the metric components for new axes m (rows in terms of
// the old): the components of M G M^T from those of G.
Matrix6 metric_map(const korvex::Matrix& m);

// What the fits of every candidate of a cell share: the metric of the input
// cell and the Cholesky factor F of its covariance to first order,
// V = J C J^T = F F^T (J = metric_jacobian, F lower triangular).  Nothing
// when V is not positive definite.
struct InputMetric {
  MetricVector g = {};
  Matrix6 factor = {};
  Matrix6 factor_transposed = {};  // F^T, its rows the columns of F
};
std::optional<InputMetric> input_metric(const korvex::Cell& cell, const korvex::CellCovariance& covariance);

// The cell of the constrained metric of a lattice of `symbol` in its
// conventional axes.  `input` holds the metric g and the factor F of its
// covariance V in the input axes, `map` is the metric_map of the
// conventional axes; the family's conditions B are taken back to the input
// axes (B map), where the projection is made, so that the covariance is
// never carried whole.  With S = B V B^T: chi2 = (Bg)' S^-1 (Bg), the
// constrained metric g - V B' S^-1 B g, its covariance V - V B' S^-1 B V,
// carried to the conventional cell's values to first order.  (Computed
// with A = B F: S = A A', and with S = L L', Y = L^-1 A, z = L^-1 B g:
// chi2 = |z|^2, g - F Y' z, and the variance of r.g as |F'r|^2 - |Y F'r|^2.)
// The values the lattice fixes are written exact with s.u. 0.  Nothing
// when S is not positive definite or the constrained metric is no cell.
std::optional<korvex::SymmetryFit> fit_metric(const InputMetric& input, const Matrix6& map,
                                              korvex::CrystalSystem system, std::string_view symbol);

}  // namespace korvex::kernel
