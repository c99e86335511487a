// What the benchmarks share: the solutions of a summary file, and processor
// time as the best of a few repetitions.
#pragma once

#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "korvex/group.h"
#include "korvex/summary.h"

namespace kxbench {

inline double cpu_seconds() {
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

// The cells of every record of a summary file, numbered from 1; empty, with
// the reason on the standard error, for a file with a record that cannot be
// read or none at all.
inline std::vector<korvex::SolutionCell> read_solutions(const char* path, const char* program) {
  std::vector<korvex::SolutionCell> solutions;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::optional<korvex::SummaryRecord> r = korvex::parse_summary_record(line);
    if (!r) {
      std::fprintf(stderr, "%s: unreadable record: %s\n", program, line.c_str());
      return {};
    }
    solutions.push_back({static_cast<int>(solutions.size()) + 1, r->cell, r->centring});
  }
  if (solutions.empty()) std::fprintf(stderr, "%s: no solutions in %s\n", program, path);
  return solutions;
}

}  // namespace kxbench
