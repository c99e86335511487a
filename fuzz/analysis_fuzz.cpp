// Arbitrary cells (any bit pattern) and centring letters through the whole
// analysis of one solution, into memory units.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "driver/stop.h"
#include "korvex/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 25) return 0;
  korvex::listing::MemoryUnit msg, lst;
  korvex::listing::FixedPlatform platform;
  korvex::listing::Run run;
  run.tapes.msg = &msg;
  run.tapes.lst = &lst;
  run.platform = &platform;
  run.DatasetName = "FUZZ" + std::string(36, ' ');
  for (std::size_t i = 0; i < 6; ++i) std::memcpy(&run.sol.cell[i], data + 4 * i, 4);
  // A letter read from a record is never an end of line.
  run.sol.bl[0] = data[24] == '\n' ? 'n' : static_cast<char>(data[24]);
  // The first solution of a run also writes the front page.
  run.sol.nsol = size > 25 && (data[25] & 1) ? 1 : 2;
  try {
    korvex::listing::analyse_solution(run);
  } catch (const korvex::listing::Stop&) {
    // One of the defined stops of the analysis.
  }
  // The typed result holds what the listing shows.
  const korvex::Analysis& a = run.analysis;
  if (a.status == korvex::Status::analysed && a.passes.empty()) std::abort();
  if (a.axes.size() > 9) std::abort();
  kx::fuzz::check_lines(msg.text(), 140);
  kx::fuzz::check_lines(lst.text(), 140);

  // The same cell with its candidate lattices, in the listing's numerics
  // and in the library's: in the first the chain is the listing's; in both
  // the candidates end with the triclinic cell, name only axes that were
  // found, and their ideal cells hold what their lattice system fixes.
  korvex::Cell cell;
  for (std::size_t k = 0; k < cell.size(); ++k) cell[k] = static_cast<double>(run.sol.cell[k]);
  for (const auto precision : {korvex::Precision::single_precision, korvex::Precision::double_precision}) {
    korvex::Settings settings;
    settings.precision = precision;
    const korvex::Analysis full = korvex::analyse(cell, run.sol.bl[0], settings);
    if (precision == korvex::Precision::single_precision &&
        (full.status != a.status || full.passes.size() != a.passes.size()))
      std::abort();
    if (full.axes.size() > 9) std::abort();
    if (full.status != korvex::Status::analysed) {
      if (!full.candidates.empty()) std::abort();
      continue;
    }
    if (full.passes.empty()) std::abort();
    if (full.candidates.empty() || full.candidates.back().lattice() != "aP") std::abort();
    for (const korvex::Candidate& c : full.candidates) {
      for (int axis : c.axes)
        if (axis < 1 || static_cast<std::size_t>(axis) > full.axes.size()) std::abort();
      const korvex::Cell& i = c.ideal_cell;
      bool finite = true;
      for (double v : i) finite = finite && std::isfinite(v);
      // A degenerate cell's chain may have no symmetric cell to give.
      if (!finite) continue;
      const char family = c.lattice()[0];
      const bool right_angles =
          (family == 'o' || family == 't' || family == 'c') && !(i[3] == 90.0 && i[4] == 90.0 && i[5] == 90.0);
      const bool edges = (family == 't' || family == 'h' || family == 'c') && !(i[0] == i[1]);
      const bool hexagonal = family == 'h' && !(i[3] == 90.0 && i[4] == 90.0 && i[5] == 120.0);
      const bool monoclinic = family == 'm' && !(i[3] == 90.0 && i[5] == 90.0);
      if (right_angles || edges || hexagonal || monoclinic) std::abort();
    }
  }
  return 0;
}
