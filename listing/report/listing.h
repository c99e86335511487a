// The analysis of one solution as the listing (unit 7) and the message file
// (unit 6) show it, written from the analysis result.
#pragma once

#include <array>
#include <string_view>

#include "korvex/analysis.h"
#include "korvex/trace.h"
#include "report/unit.h"

namespace korvex::listing {

// The version text of the analysis, as the banner and the front page show it.
inline constexpr std::string_view kAnalysisVersion = " 20/10/89.";

// The OUTPUT CELL of the closing block: the conventional cell of the last
// successful pass, else the reduced cell, else the primitive cell (when the
// reduction failed); for a cell outside the limits the input cell with its
// letter as given and the volume 1000.
struct ClosingCell {
  char letter = 'P';
  std::array<float, 6> cell = {};
  float volume = 0.0f;
};
ClosingCell closing_cell(const korvex::Analysis& analysis);

// The banner that opens each solution on the message file.
void write_analysis_banner(OutUnit& msg);

// Everything from the critical values to the closing block, in the order
// the analysis went; after a stop, what came before it.  The analysis is one
// in single precision with its trace.  `title` is the solution's
// description (its first 75 characters are shown).
void write_solution_analysis(OutUnit& msg, OutUnit& lst, const korvex::Analysis& analysis,
                             const korvex::Trace& trace, std::string_view title);

}  // namespace korvex::listing
