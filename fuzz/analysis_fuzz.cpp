// Arbitrary cells (any bit pattern) and centring letters through the whole
// analysis of one solution, into memory units.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "geometry/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 25) return 0;
  kx::MemoryUnit msg, lst;
  kx::FixedPlatform platform;
  kx::Run run;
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
    kx::analyse_solution(run);
  } catch (const kx::Stop&) {
    // One of the defined stops of the analysis.
  }
  // The typed result holds what the listing shows.
  const korvex::SolutionAnalysis& a = run.analysis;
  if (a.status == korvex::Status::analysed && a.passes.empty()) std::abort();
  if (a.axes.size() > 9) std::abort();
  kx::fuzz::check_lines(msg.text(), 140);
  kx::fuzz::check_lines(lst.text(), 140);
  return 0;
}
