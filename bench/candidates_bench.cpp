// candidates_bench: what does the list of candidate lattices cost per
// solution?
//
// Reads a summary file (for instance one that `kxbench --write-sum` wrote)
// and analyses every solution in memory, without and with the candidates,
// and times the enumeration of the groups of half turns alone on the axes
// of each solution.  Prints microseconds per solution for each (the best of
// REPS repetitions, processor time), the difference, and the mean number of
// axes and candidates.  With -m, one part alone, once, for counting
// instructions (valgrind --tool=callgrind): `without` (analyses without
// candidates), `with` (with them), `groups` (the groups of half turns on the
// axes of every solution, after analyses without candidates).
//
//   candidates_bench SUMFILE [-r REPS] [-m without|with|groups]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "classify/candidates.h"
#include "driver/records.h"
#include "korvex/analysis.h"

namespace {

struct Input {
  korvex::Cell cell;
  char letter;
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The best of `reps` runs of `body`, in seconds of processor time.
template <class Body>
double best_of(int reps, Body body) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const double start = cpu_seconds();
    body();
    const double t = cpu_seconds() - start;
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: candidates_bench SUMFILE [-r REPS]\n");
    return 2;
  }
  int reps = 3;
  std::string mode;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-r") reps = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "-m") mode = argv[i + 1];
  }

  std::vector<Input> inputs;
  std::ifstream in(argv[1]);
  std::string line;
  while (std::getline(in, line)) {
    kx::SolutionRecord r;
    if (!kx::read_summary_record(line, r)) {
      std::fprintf(stderr, "candidates_bench: unreadable record: %s\n", line.c_str());
      return 1;
    }
    inputs.push_back({r.cell, r.bl[0]});
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "candidates_bench: no solutions in %s\n", argv[1]);
    return 1;
  }

  korvex::Settings without;
  without.candidates = false;
  const korvex::Settings with;
  korvex::SolutionAnalysis a;

  if (!mode.empty()) {
    std::size_t sink = 0;
    for (const Input& i : inputs) {
      korvex::analyse(i.cell, i.letter, mode == "with" ? with : without, a);
      if (mode == "groups") sink += kx::axis_groups(a.axes).size();
      sink += a.candidates.size() + a.passes.size();
    }
    std::printf("%zu solutions (%s), %zu\n", inputs.size(), mode.c_str(), sink);
    return 0;
  }

  // Axes and candidates of every solution, for the enumeration alone.
  std::vector<std::vector<korvex::Axis>> axes;
  double axis_count = 0, candidate_count = 0;
  for (const Input& i : inputs) {
    korvex::analyse(i.cell, i.letter, with, a);
    axes.push_back(a.axes);
    axis_count += static_cast<double>(a.axes.size());
    candidate_count += static_cast<double>(a.candidates.size());
  }

  std::size_t sink = 0;
  const double t_without = best_of(reps, [&] {
    for (const Input& i : inputs) {
      korvex::analyse(i.cell, i.letter, without, a);
      sink += a.passes.size();
    }
  });
  const double t_with = best_of(reps, [&] {
    for (const Input& i : inputs) {
      korvex::analyse(i.cell, i.letter, with, a);
      sink += a.candidates.size();
    }
  });
  const double t_groups = best_of(reps, [&] {
    for (const auto& list : axes) sink += kx::axis_groups(list).size();
  });

  const double n = static_cast<double>(inputs.size());
  const double us = 1e6 / n;
  std::printf("%zu solutions, %.2f axes and %.2f candidates per solution (best of %d, processor time)\n",
              inputs.size(), axis_count / n, candidate_count / n, reps);
  std::printf("  analysis without candidates  %8.2f us per solution\n", t_without * us);
  std::printf("  analysis with candidates     %8.2f us per solution\n", t_with * us);
  std::printf("  the candidates               %8.2f us per solution\n", (t_with - t_without) * us);
  std::printf("  of which groups of half turns %7.2f us per solution\n", t_groups * us);
  return sink == 0 ? 1 : 0;
}
