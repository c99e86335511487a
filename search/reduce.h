// Niggli reduction of the metric of a primitive cell, in scaled whole numbers.
#pragma once

#include "geometry/geometry.h"

namespace kx {

// Replace g by the metric of its Niggli reduced cell; with a transformation
// given, every step applied is multiplied onto it from the left.  Returns
// false (and leaves g unspecified) when the cell is degenerate: an edge that
// is not positive after a step, or no end after 100000 passes.
bool niggli_reduce(Mat3& g, Mat3* transform);

}  // namespace kx
