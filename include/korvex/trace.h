// The intermediate figures of an analysis, for a caller that shows the
// analysis step by step: the candidate rows of the reduced cell by length,
// the Niggli matrix, and the angles between the axes of each pass.  An
// analysis fills a trace only when it is given one.
#pragma once

#include <array>
#include <vector>

#include "korvex/analysis.h"

namespace korvex {

// One of the 37 candidate rows of the reduced cell, with its length.
struct RowLength {
  int table_row = 0;  // the row's number in the table of candidate rows, from 1
  Row row = {};
  double length = 0.0;
};

// An axis of a pass among the other axes of that pass.
struct AxisAngles {
  int perpendicular = 0;               // the others within the tolerance of a right angle to it
  std::array<double, 9> angles = {};   // angles[j]: to axis j + 1 of the pass (0 to itself), in degrees
};

struct Trace {
  // The candidate rows in ascending order of length, equal lengths in table order.
  std::array<RowLength, 37> rows_by_length = {};
  // The Niggli matrix: a.a, b.b, c.c / b.c, a.c, a.b of the reduced cell.
  std::array<double, 6> niggli = {};
  // The largest delta of every pair the search accepted, also of those it
  // did not keep.
  double max_delta_found = 0.0;
  // For each pass of Analysis::passes, each of its axes in its order.
  std::vector<std::vector<AxisAngles>> passes;
};

}  // namespace korvex
