// A run: the unit table, the run-level records and the result of the
// solution in hand.  The driver builds one per process; tests build one with
// memory units.
#pragma once

#include <string>

#include "driver/platform.h"
#include "driver/records.h"
#include "korvex/analysis.h"
#include "korvex/trace.h"
#include "report/format.h"
#include "report/unit.h"

namespace korvex::listing {

// The unit-number record: entry 6 is the message file, entry 7 the listing.
struct Tapes {
  OutUnit* msg = nullptr;  // unit 6
  OutUnit* lst = nullptr;  // unit 7
};

struct Run {
  Revision revision = Revision::R14;
  const Platform* platform = nullptr;
  Tapes tapes;
  std::string DatasetName;  // 40 characters (8 for revision 13), blank-filled
  SolutionRecord sol;
  std::string RunTitle = std::string(75, ' ');
  ResultCell result;
  // The analysis of the solution in hand with its trace; one object each for
  // the whole run, so that their storage is reused.
  korvex::Analysis analysis;
  korvex::Trace trace;
};

// One solution of the run: the banner, the front page before the first
// solution, the solution block, the analysis and its report; the reduced
// cell for the running summary goes to run.result.  Throws Stop after
// writing what came before when the analysis stopped.
void analyse_solution(Run& run);

}  // namespace korvex::listing
