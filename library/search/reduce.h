// Niggli reduction of the metric of a primitive cell.
#pragma once

#include "geometry/geometry.h"

namespace korvex::kernel {

// Replace g by the metric of its Niggli reduced cell; with a transformation
// given, every step applied is multiplied onto it from the left.  Returns
// false (and leaves g unspecified) when the cell is degenerate: an edge that
// is not positive after a step, or no end after 100000 passes.  How values
// are compared is the numerics' own (ReductionScale).
template <class Real>
bool niggli_reduce(Matrix3<Real>& g, Matrix3<Real>* transform);

}  // namespace korvex::kernel
