// What the renderers show of an analysis, computed into the result once
// the analysis is done (see korvex/analysis.h).
#pragma once

#include "korvex/analysis.h"

namespace korvex {

// The basis texts and the monoclinic settings of the passes, candidates,
// verdict and lattice character, and the outcome, of an analysis whose
// matrices are all finite.
void describe_result(Analysis& a);

}  // namespace korvex
