// The grouping of solutions as its rule reads, trying every group for each
// solution and every group for each derived lattice: quadratic in the number
// of groups, kept as the oracle that the indexed grouping must equal exactly
// (and as the figure it is measured against).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "classify/ideal_cell.h"
#include "korvex/group.h"
#include "relate/lattice_match.h"
#include "relate/sublattices.h"

namespace kx::testing {

namespace oracle {

// One analysed solution: its number, whether reduction succeeded, the reduced metric (set only
// then) and the summary that a new group copies.
struct Solved {
  int number = 0;
  bool reduced = false;
  korvex::Matrix metric = {};
  korvex::SolutionGroup summary;
};

// A group being built. first points into solved at the solution that founded it, and vectors
// exists only when that solution was reduced.
struct Forming {
  korvex::SolutionGroup group;
  const Solved* first = nullptr;
  std::unique_ptr<korvex::kernel::ShortVectors> vectors;
};

// A relative test against the larger volume. For example, 100 and 101 with tolerance 0.01 agree,
// since 1 ≤ 1.01.
inline bool volumes_agree(double x, double y, double tolerance) {
  return std::fabs(x - y) <= tolerance * std::fmax(x, y);
}

// Only the first relation to a given group is kept; later ones for the same group are ignored.
inline void relate(Forming& group, int other, korvex::DerivedKind relation, int index) {
  for (const korvex::GroupRelation& r : group.group.related)
    if (r.group == other) return;
  group.group.related.push_back({other, relation, index});
}

}  // namespace oracle

// The groups of korvex::group_solutions (without their settings) for
// solutions with distinct numbers and settings in range.
inline std::vector<korvex::SolutionGroup> group_by_trying_every_group(
    const std::vector<korvex::SolutionCell>& solutions, const korvex::GroupSettings& grouping = {},
    const korvex::Settings& settings = {}) {
  using namespace korvex;
  using namespace oracle;
  // The caller's settings are copied with candidates, supercells and subcells switched off.
  Settings own = settings;
  own.candidates = false;
  own.supercells = own.subcells = 0;
  std::vector<const SolutionCell*> order;
  for (const SolutionCell& s : solutions) order.push_back(&s);
  // Solutions are analysed in ascending number. stable_sort keeps equal numbers in input order.
  std::stable_sort(order.begin(), order.end(),
                   [](const SolutionCell* x, const SolutionCell* y) { return x->number < y->number; });
  std::vector<Solved> solved;
  solved.reserve(order.size());
  Analysis scratch;
  for (const SolutionCell* s : order) {
    analyse(s->cell, s->centring, own, scratch);
    Solved& out = solved.emplace_back();
    out.number = s->number;
    // Without a reduced cell, a solution is never compared and always founds a group of its own.
    out.reduced = reached(scratch).reduced;
    out.summary.result = classification(scratch);
    // The precision comes from the caller's settings, not from own.
    out.summary.precision = settings.precision;
    if (out.reduced) {
      out.metric = kernel::reduced_metric(scratch);
      out.summary.reduced = {scratch.reduced, scratch.reduced_volume};
    }
  }
  const kernel::MatchTolerances tolerances{grouping.length_tol, grouping.angle_tol};
  const double volume_tolerance = kernel::volume_tolerance(tolerances);
  std::vector<Forming> groups;
  for (const Solved& s : solved) {
    Forming* home = nullptr;
    if (s.reduced) {
      // First fit in creation order. The volume must agree with the founder's reduced volume, and
      // the founder's short vectors must accept the cell as a basis.
      for (Forming& g : groups) {
        if (g.vectors &&
            volumes_agree(g.first->summary.reduced.volume, s.summary.reduced.volume, volume_tolerance) &&
            g.vectors->basis_like(s.summary.reduced.cell, tolerances)) {
          home = &g;
          break;
        }
      }
    }
    if (home == nullptr) {
      home = &groups.emplace_back();
      home->group = s.summary;
      // Groups are numbered from 1 in the order they are created.
      home->group.group = static_cast<int>(groups.size());
      home->first = &s;
      if (s.reduced) home->vectors = std::make_unique<kernel::ShortVectors>(s.metric);
    }
    home->group.solutions.push_back(s.number);
  }
  // Groups with vectors, sorted by reduced volume, so that each derived volume v only scans the
  // window from v(1−tol) to v(1+tol) via lower_bound.
  std::vector<std::pair<double, std::size_t>> by_volume;
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (groups[i].vectors) by_volume.emplace_back(groups[i].group.reduced.volume, i);
  std::sort(by_volume.begin(), by_volume.end());
  for (std::size_t y = 0; y < groups.size(); ++y) {
    if (!groups[y].vectors) continue;
    // For each index from 2 to grouping.index, every supercell derivation of the founder's metric
    // is reduced. Derivations that give no lattice are skipped.
    for (int n = 2; n <= grouping.index; ++n) {
      for (const Matrix& axes : kernel::derived_axes(DerivedKind::supercell, n)) {
        const std::optional<DerivedCell> derived = kernel::reduced_lattice(groups[y].first->metric, axes);
        if (!derived) continue;
        const double v = derived->volume;
        auto it = std::lower_bound(by_volume.begin(), by_volume.end(),
                                   std::pair(v * (1.0 - volume_tolerance), std::size_t{0}));
        for (; it != by_volume.end() && it->first <= v * (1.0 + volume_tolerance); ++it) {
          Forming& x = groups[it->second];
          // A group never relates to itself. The window bounds are only a prefilter, so
          // volumes_agree checks again.
          if (it->second == y || !volumes_agree(it->first, v, volume_tolerance)) continue;
          if (!x.vectors->basis_like(derived->cell, tolerances)) continue;
          // A match records y on x as a supercell of index n, and x on y as a subcell.
          relate(x, groups[y].group.group, DerivedKind::supercell, n);
          relate(groups[y], x.group.group, DerivedKind::subcell, n);
        }
      }
    }
  }
  std::vector<SolutionGroup> out;
  for (Forming& g : groups) {
    // Each group's relations are listed by group number before the group is moved out.
    std::sort(g.group.related.begin(), g.group.related.end(),
              [](const GroupRelation& p, const GroupRelation& q) { return p.group < q.group; });
    out.push_back(std::move(g.group));
  }
  return out;
}

}  // namespace kx::testing
