// relate_bench: what do the derived lattices of a cell and the grouping of a
// summary's solutions cost?
//
// Reads a summary file (for instance one that `kxbench --write-sum` wrote)
// and, in the library's double precision at the default tolerances:
// - finds the supercells and subcells of index 2 to 4 of every solution
//   (up to 110 derived lattices, each distinct one analysed): microseconds
//   per cell, the best of REPS repetitions in processor time;
// - groups all its solutions by lattice with their relations up to index 4:
//   milliseconds for the whole file, the best of REPS.
//
//   relate_bench SUMFILE [-r REPS]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/group.h"
#include "support.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: relate_bench SUMFILE [-r REPS]\n");
    return 2;
  }
  int reps = 3;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-r") reps = std::atoi(argv[i + 1]);

  const std::vector<korvex::SolutionCell> solutions = kxbench::read_solutions(argv[1], "relate_bench");
  if (solutions.empty()) return 1;

  korvex::Settings settings;
  settings.candidates = false;
  settings.verdict = false;  // the derived lattices alone, as before the verdict
  settings.supercells = 4;
  settings.subcells = 4;
  korvex::Analysis analysis;
  std::size_t sink = 0, derived = 0;
  const double per_cell = kxbench::best_of(reps, [&] {
    derived = 0;
    for (const korvex::SolutionCell& s : solutions) {
      korvex::analyse(s.cell, s.centring, settings, analysis);
      const std::vector<korvex::DerivedLattice>& d = analysis.derived;
      derived += d.size();
      sink += d.empty() ? 0 : static_cast<std::size_t>(d.front().count);
    }
  }) * 1e6 / static_cast<double>(solutions.size());
  std::size_t groups = 0;
  const double grouping = kxbench::best_of(reps, [&] { groups = korvex::group_solutions(solutions).size(); }) * 1e3;

  std::printf("%zu solutions (best of %d, processor time)\n", solutions.size(), reps);
  std::printf("  derived lattices, index 2 to 4 both ways  %8.1f us per cell  (target: under 1000)\n", per_cell);
  std::printf("    %.1f distinct derived lattices analysed per cell\n",
              static_cast<double>(derived) / static_cast<double>(solutions.size()));
  std::printf("  grouping, relations up to index 4        %8.1f ms for the file, %zu groups  (target: about 1000 for 1000 solutions)\n",
              grouping, groups);
  return sink == 0 ? 1 : 0;
}
