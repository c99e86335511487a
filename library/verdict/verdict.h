// The verdict of an analysis: every candidate tested against the covariance
// of the cell, and the most symmetric metrical one chosen.
#pragma once

#include <optional>

#include "korvex/analysis.h"
#include "verdict/metric_fit.h"

namespace korvex::kernel {

// The covariance the candidates are judged with, `covariance` with each
// value of variance 0 given the variance of its rounding (rounding_su), as
// the metric it carries (input_metric); nothing when that is not positive
// definite.  `cell` after its defaults.
struct JudgedCovariance {
  korvex::CellCovariance covariance = {};
  InputMetric metric;
};
std::optional<JudgedCovariance> input_covariance(const korvex::Cell& cell, const korvex::CellCovariance& covariance);

// Whether c[i][j] and c[j][i] agree (to 1e-9 relative) for every i, j.
bool symmetric(const korvex::CellCovariance& c);

// Fills Candidate::fit of every candidate of an analysed cell from the
// metric of its input cell and its covariance (none: every fit is
// nothing), and the verdict from the candidates; a candidate whose
// conventional axes do not hold its family's conditions in its ideal cell
// gets no fit.
void judge_candidates(korvex::Analysis& analysis, const InputMetric* input);

}  // namespace korvex::kernel
