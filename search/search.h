// The analysis of one cell: primitive and reduced cell, candidate-row
// geometry, the two-fold axis search and its report.
#pragma once

#include "analysis/run.h"

namespace kx {

void korvx01(Run& run, int trs, int nr);
// One line of a cell list: `fmt` takes the cell's letter and its seven values.
void write_cell(OutUnit& unit, const Format& fmt, char letter, const Cell& cell);
// The heading of a cell list and its INPUT CELL line.
void write_input_cell(OutUnit& unit, char letter, const Cell& cell);
// korvx01 up to the line that reports the axes found, without the
// classification passes; false when the reduction failed.
bool korvx01_axes(Run& run, int trs, int nr);
// Angles between the first n axes of the list; smallest and largest angle.
void korvx05(AnalysisState& st, int n, float& angmn, float& angm);
// Stable sort of entries 1..n of the axis list by `column` (moves columns 1..13).
void korvx08(AnalysisState& st, int column, int n);
// The axis report of the first n axes, on unit 6 then unit 7.
void korvx06(Run& run, int n);

}  // namespace kx
