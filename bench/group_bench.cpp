// group_bench: what does grouping cost at scale?  Makes N cells of one of
// three kinds and groups them (korvex::group_members, relations up to
// index 4, default tolerances), in processor time on one thread, with the
// peak memory of the process beside it:
//   different  every cell another lattice: lattices of every type with
//              edges from 0.6 to 2.5 times a typical cell's each, in random
//              settings, a third of the centred ones as centred cells (the
//              cells of a database);
//   serial     noisy copies (0.5 % in the edges, 0.3 degree) of two
//              isoforms of one protein cell, 98 % and 2 %, whose c differ
//              by 3 %, in random settings (the cells of a serial experiment);
//   few        five lattices, each given over and over with a scatter well
//              within the tolerances.
// With --oracle, also the same grouping by trying every group (the rule as
// it reads, quadratic in the groups), with its figure and whether the two
// agree.  With --write FILE, the cells as plain lines (a b c alpha beta
// gamma letter) for other programs.
//
// --index 1 seeks no relations (the grouping alone).
//
//   group_bench KIND N [--oracle] [--write FILE] [--seed S] [--index N]

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "korvex/group.h"
#include "korvex/json.h"
#include "support.h"
#include "tests/support/group_oracle.h"
#include "tests/support/lattices.h"

namespace {

namespace t = kx::testing;
using t::Matrix;

using t::Kind;
using t::kKinds;

korvex::SolutionCell in_random_setting(const korvex::Cell& conventional, char centring, bool as_centred,
                                       std::mt19937_64& random) {
  korvex::SolutionCell s;
  if (as_centred && centring != 'P') {
    s.cell = conventional;
    s.centring = centring;
    return s;
  }
  const Matrix g = t::carried(t::primitive_axes(centring), t::metric_of(conventional));
  s.cell = t::cell_of(t::carried(t::random_unimodular(1, 3, random), g));
  return s;
}

std::vector<korvex::SolutionCell> cells_of(const std::string& kind, long n, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<korvex::SolutionCell> out;
  out.reserve(static_cast<std::size_t>(n));
  if (kind == "different") {
    for (long i = 0; i < n; ++i) {
      const Kind& k = kKinds[random() % std::size(kKinds)];
      korvex::Cell c = k.conventional;
      // The edges the lattice system lets differ, scaled apart.
      const double f0 = std::exp(std::log(0.6) + std::log(2.5 / 0.6) * unit(random));
      const double f1 = std::exp(std::log(0.6) + std::log(2.5 / 0.6) * unit(random));
      const double f2 = std::exp(std::log(0.6) + std::log(2.5 / 0.6) * unit(random));
      const bool a_b = c[0] == c[1], b_c = c[1] == c[2];
      c[0] *= f0;
      c[1] = a_b ? c[0] : c[1] * f1;
      c[2] = b_c ? c[1] : c[2] * f2;
      if (c[4] != 90.0 && c[3] == 90.0) c[4] = 91.0 + 29.0 * unit(random);
      if (c[3] != 90.0) {
        c[3] = 70.0 + 40.0 * unit(random), c[4] = 70.0 + 40.0 * unit(random),
        c[5] = 70.0 + 40.0 * unit(random);
      }
      out.push_back(in_random_setting(c, k.centring, random() % 3 == 0, random));
    }
  } else if (kind == "serial") {
    const korvex::Cell major = {78.9, 78.9, 37.1, 90, 90, 90};
    korvex::Cell minor = major;
    minor[2] *= 1.03;
    for (long i = 0; i < n; ++i) {
      const korvex::Cell& c = unit(random) < 0.98 ? major : minor;
      out.push_back(in_random_setting(t::with_noise(c, 0.005, 0.3, random), 'P', false, random));
    }
  } else if (kind == "few") {
    for (long i = 0; i < n; ++i) {
      const Kind& k = kKinds[random() % 5];
      out.push_back(in_random_setting(t::with_noise(k.conventional, 2e-4, 0.02, random), k.centring,
                                      random() % 2 == 0, random));
    }
  } else {
    return {};
  }
  for (long i = 0; i < n; ++i) out[static_cast<std::size_t>(i)].number = static_cast<int>(i) + 1;
  return out;
}

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: group_bench different|serial|few N [--oracle] [--write FILE] [--seed S]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const long n = std::atol(argv[2]);
  bool oracle = false;
  const char* write = nullptr;
  unsigned long seed = 28;
  korvex::GroupSettings settings;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--oracle") oracle = true;
    if (a == "--write" && i + 1 < argc) write = argv[++i];
    if (a == "--seed" && i + 1 < argc) seed = std::strtoul(argv[++i], nullptr, 10);
    if (a == "--index" && i + 1 < argc) settings.index = std::atoi(argv[++i]);
  }
  std::mt19937_64 random(seed);
  const std::vector<korvex::SolutionCell> cells = cells_of(kind, n, random);
  if (cells.empty()) {
    std::fprintf(stderr, "group_bench: no cells of kind '%s'\n", kind.c_str());
    return 2;
  }
  if (write != nullptr) {
    FILE* f = std::fopen(write, "w");
    if (f == nullptr) return 1;
    for (const korvex::SolutionCell& s : cells)
      std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g %c\n", s.cell[0], s.cell[1], s.cell[2], s.cell[3],
                   s.cell[4], s.cell[5], s.centring);
    std::fclose(f);
  }
  const double before = peak_mib();
  korvex::Grouping grouping;
  const double seconds = kxbench::best_of(1, [&] { grouping = korvex::group_members(cells, settings); });
  std::size_t related = 0;
  for (const korvex::SolutionGroup& g : grouping.groups) related += g.related.size();
  std::printf(
      "  %-9s %9ld cells  %8.2f s processor  %7.1f MiB peak (%.1f before grouping)  %ld groups, %zu "
      "relations up to index %d\n",
      kind.c_str(), n, seconds, peak_mib(), before, static_cast<long>(grouping.groups.size()), related,
      settings.index);
  if (oracle) {
    std::vector<korvex::SolutionGroup> want;
    const double slow = kxbench::best_of(1, [&] { want = t::group_by_trying_every_group(cells, settings); });
    bool same = want.size() == grouping.groups.size();
    for (std::size_t g = 0; same && g < want.size(); ++g)
      same = korvex::to_json(want[g]) == korvex::to_json(grouping.groups[g]);
    std::printf("  %-9s %9ld cells  %8.2f s processor trying every group: %s\n", kind.c_str(), n, slow,
                same ? "the same groups and relations" : "DIFFERENT GROUPS");
    if (!same) return 1;
  }
  return 0;
}
