#include <stdexcept>
#include <string_view>

#include "driver/run.h"
#include "driver/stop.h"
#include "report/listing.h"
#include "texts/texts.h"

namespace korvex::listing {

void analyse_solution(Run& run) {
  // The analysis of the listing: its tolerances and arithmetic (in which
  // they are 2.5f and 0.01f), no candidate lattices, no verdict, nothing
  // of what the other renderers show.
  static const korvex::Settings kListingSettings{.crit = 2.5,
                                                 .metr = 0.01,
                                                 .precision = korvex::Precision::single_precision,
                                                 .candidates = false,
                                                 .verdict = false,
                                                 .describe = false};
  OutUnit& msg = *run.tapes.msg;
  OutUnit& lst = *run.tapes.lst;
  write_analysis_banner(msg);
  if (run.sol.nsol == 1) {
    static const SystemPlatform kSystem;
    const Platform& clock = run.platform ? *run.platform : kSystem;
    write_front_page(lst, run.revision, clock.now(), run.RunTitle, kAnalysisVersion);
  }
  write_solution_block(run);

  korvex::Analysis& a = run.analysis;
  korvex::Cell cell;
  for (std::size_t k = 0; k < cell.size(); ++k) cell[k] = static_cast<double>(run.sol.cell[k]);
  korvex::analyse(cell, run.sol.bl[0], kListingSettings, a, &run.trace);
  // A fault of the analysis ends the run as any other fault of the program.
  if (a.status == korvex::Status::failed) throw std::runtime_error(a.failure);
  write_solution_analysis(msg, lst, a, run.trace, run.RunTitle);
  if (a.status == korvex::Status::stopped) throw Stop(a.stop_text);

  // The reduced cell goes to the running summary; zeros when there is none.
  run.result = ResultCell{};
  if (a.status == korvex::Status::analysed) {
    for (std::size_t i = 0; i < 6; ++i) run.result.redcel[i] = static_cast<float>(a.reduced[i]);
    run.result.redvol = static_cast<float>(a.reduced_volume);
  }
}

}  // namespace korvex::listing
