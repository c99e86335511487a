// Processor time for the benchmarks: the best of a few repetitions.
#pragma once

#include <ctime>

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

}  // namespace kxbench
