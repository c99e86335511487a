// What the renderers show of an analysis, computed into the result once
// the analysis is done (see korvex/analysis.h).
#pragma once

#include "korvex/analysis.h"

namespace korvex {

// Where the input axes are a conventional setting of a successful pass's or
// a candidate's lattice, they become its axes; otherwise the conventional
// axes of the same setting nearest them (the least sum of the squares of
// from_input - 1), the classification's where none is nearer.  For the
// double-precision analysis, before the verdict.
void turn_to_input_axes(Analysis& a);

}  // namespace korvex
