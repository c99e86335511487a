/*
 * Analyses one solution of a run. It writes the banner, for the first solution the front page,
 * then the solution block, the analysis and its listing. The reduced cell is left in run.result
 * for the summary. A stopped analysis throws Stop only after its listing is written.
 */
#include <string_view>

#include "driver/run.h"
#include "geometry/stop.h"
#include "report/listing.h"
#include "texts/texts.h"

namespace kx {

void analyse_solution(Run& run) {
  static const korvex::Settings kListingSettings{2.5f, 0.01f, false};
  OutUnit& msg = *run.tapes.msg;
  OutUnit& lst = *run.tapes.lst;
  write_analysis_banner(msg);
  if (run.sol.nsol == 1) {
    static const SystemPlatform kSystem;
    // Without a platform in the run, the system clock is used.
    const Platform& clock = run.platform ? *run.platform : kSystem;
    write_front_page(lst, run.revision, clock.now(), run.RunTitle, kAnalysisVersion);
  }
  write_solution_block(run);

  korvex::SolutionAnalysis& a = run.analysis;
  korvex::analyse(run.sol.cell, run.sol.bl[0], kListingSettings, a);
  write_solution_analysis(msg, lst, a, run.RunTitle);
  if (a.status == korvex::Status::stopped) throw Stop(a.stop_text);

  // The reduced cell goes to the running summary; zeros when there is none.
  run.result = ResultCell{};
  // Any status other than analysed leaves a zero cell and a zero volume.
  if (a.status == korvex::Status::analysed) {
    run.result.redcel = a.reduced;
    run.result.redvol = a.reduced_volume;
  }
}

}  // namespace kx
