// Niggli reduction of the metric of a primitive cell, in scaled whole numbers.
#pragma once

#include "analysis/state.h"

namespace kx {

// CellTransform := MatrixTable(n) * CellTransform.
void korvx04(AnalysisState& st, int n);

// Replace g by the metric of its Niggli reduced cell; with accumulate != 0
// every applied step is multiplied onto CellTransform.  Returns false (and
// leaves g unspecified) when the cell is degenerate: an edge that is not
// positive after a step, or no end after 100000 passes through step 1.
bool reduced(AnalysisState& st, int accumulate, Mat3& g);

}  // namespace kx
