// analysis_bench: what does the analysis of one cell cost, in memory?
//
// Reads a summary file (for instance one that `kxbench --write-sum` wrote)
// and analyses every solution in the library's double precision and in the
// listing's single precision, each without and with the candidate lattices,
// and in double precision with the candidates judged by standard
// uncertainties (edges 2e-4 relative, angles 0.02 degree).
// Where the benchmark was built with a peer's lattice symmetry search
// (gemmi's find_lattice_symmetry, from Debian's gemmi-dev), that too on the
// same cells at the same tolerance.  Prints microseconds per cell for each,
// the best of REPS repetitions in processor time.  With -m, one of them
// alone, once, for counting instructions (valgrind --tool=callgrind):
// double, double+candidates, double+candidates+su, single,
// single+candidates, peer.
//
//   analysis_bench SUMFILE [-r REPS] [-m MODE]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/uncertainty.h"
#include "support.h"

#if defined(KX_BENCH_PEER)
#include <gemmi/twin.hpp>
#endif

namespace {

struct Mode {
  const char* name;
  korvex::Settings settings;
  bool su = false;  // judged by the cells' standard uncertainties
};

korvex::Settings settings(korvex::Precision precision, bool candidates) {
  korvex::Settings s;
  s.precision = precision;
  s.candidates = candidates;
  // The verdict comes with the candidates; without them the analysis alone.
  s.verdict = candidates;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: analysis_bench SUMFILE [-r REPS] [-m MODE]\n");
    return 2;
  }
  int reps = 3;
  std::string only;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-r") reps = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "-m") only = argv[i + 1];
  }

  const std::vector<korvex::SolutionCell> inputs = kxbench::read_solutions(argv[1], "analysis_bench");
  if (inputs.empty()) return 1;

  using korvex::Precision;
  const Mode modes[] = {
      {"double", settings(Precision::double_precision, false)},
      {"double+candidates", settings(Precision::double_precision, true)},
      {"double+candidates+su", settings(Precision::double_precision, true), true},
      {"single", settings(Precision::single_precision, false)},
      {"single+candidates", settings(Precision::single_precision, true)},
  };
  constexpr std::size_t kModes = std::size(modes);
  // The s.u.s of each cell as refined cells have them.
  std::vector<korvex::CellCovariance> covariances;
  for (const korvex::SolutionCell& i : inputs) {
    const korvex::Cell c = korvex::with_defaults(i.cell);
    covariances.push_back(korvex::covariance_of_su({2e-4 * c[0], 2e-4 * c[1], 2e-4 * c[2], 0.02, 0.02, 0.02}));
  }
  korvex::Analysis a;
  std::size_t sink = 0;
  const auto analyse_all = [&](const Mode& mode) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      const korvex::SolutionCell& i = inputs[k];
      korvex::analyse(i.cell, i.centring, mode.settings, mode.su ? &covariances[k] : nullptr, a);
      sink += a.passes.size() + a.candidates.size();
    }
  };
#if defined(KX_BENCH_PEER)
  const auto peer_all = [&] {
    for (const korvex::SolutionCell& i : inputs) {
      const gemmi::UnitCell cell(i.cell[0], i.cell[1], i.cell[2], i.cell[3], i.cell[4], i.cell[5]);
      const char centring = std::string_view("PABCIFR").find(i.centring) == std::string_view::npos ? 'P' : i.centring;
      sink += gemmi::find_lattice_symmetry(cell, centring, 2.5).sym_ops.size();
    }
  };
#endif

  if (!only.empty()) {
    for (const Mode& m : modes)
      if (only == m.name) analyse_all(m);
#if defined(KX_BENCH_PEER)
    if (only == "peer") peer_all();
#endif
    std::printf("%zu cells (%s), %zu\n", inputs.size(), only.c_str(), sink);
    return 0;
  }

  // The modes (and the peer) in turn in every repetition, so that a machine
  // whose speed drifts moves them alike; the best of each.
  const double us = 1e6 / static_cast<double>(inputs.size());
  std::printf("%zu cells, microseconds per cell (best of %d in turn, processor time)\n", inputs.size(), reps);
  double figures[kModes];
  std::fill(figures, figures + kModes, 1e300);
  double peer = 1e300;
  for (int r = 0; r < reps; ++r) {
    for (std::size_t k = 0; k < kModes; ++k)
      figures[k] = std::min(figures[k], kxbench::best_of(1, [&] { analyse_all(modes[k]); }) * us);
#if defined(KX_BENCH_PEER)
    peer = std::min(peer, kxbench::best_of(1, peer_all) * us);
#endif
  }
  for (std::size_t k = 0; k < kModes; ++k) std::printf("  %-34s %8.2f us\n", modes[k].name, figures[k]);
  std::printf("  double / single, without candidates  %5.2f  (target: at most 1.3)\n", figures[0] / figures[3]);
  std::printf("  double / single, with candidates     %5.2f  (target: at most 1.3)\n", figures[1] / figures[4]);
  std::printf("  with s.u.s / without, candidates     %5.2f  (target: at most 1.3)\n", figures[2] / figures[1]);
#if defined(KX_BENCH_PEER)
  std::printf("  %-34s %8.2f us\n", "peer: find_lattice_symmetry", peer);
  std::printf("  double without candidates / peer     %5.2f  (target: at most 1.0)\n", figures[0] / peer);
#else
  (void)peer;
  std::printf("  (no peer: build with gemmi-dev installed for find_lattice_symmetry)\n");
#endif
  return sink == 0 ? 1 : 0;
}
