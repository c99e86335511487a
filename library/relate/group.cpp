// The solutions of a summary grouped by lattice (see korvex/group.h).
#include "korvex/group.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "classify/ideal_cell.h"
#include "relate/lattice_match.h"
#include "relate/sublattices.h"

namespace korvex {

namespace {

void check(const GroupSettings& s) {
  if (s.index < 1 || s.index > limits::max_derived_index)
    throw std::invalid_argument("the largest index of a relation must be from 1 to " +
                                std::to_string(limits::max_derived_index));
  if (!(s.length_tol > 0.0 && s.length_tol <= GroupSettings::max_length_tol))
    throw std::invalid_argument("the length tolerance must be above 0 and at most 0.1");
  if (!(s.angle_tol > 0.0 && s.angle_tol <= GroupSettings::max_angle_tol))
    throw std::invalid_argument("the angle tolerance must be above 0 and at most 10 degrees");
}

// What grouping needs of a solution's analysis.
struct Solved {
  int number = 0;
  bool reduced = false;  // the analysis reached the reduced cell
  Matrix metric = {};    // of the reduced axes
  SolutionGroup summary; // its status, result and reduced cell, as a group's
};

Solved solve(const SolutionCell& s, const Settings& settings, Analysis& scratch) {
  analyse(s.cell, s.centring, settings, scratch);
  Solved out;
  out.number = s.number;
  out.reduced = reached(scratch).reduced;
  out.summary.result = classification(scratch);
  out.summary.precision = settings.precision;
  if (out.reduced) {
    out.metric = kernel::reduced_metric(scratch);
    out.summary.reduced = {scratch.reduced, scratch.reduced_volume};
  }
  return out;
}

// A group while the solutions are sorted into groups: its first solution's
// short vectors, to compare other cells with.
struct Forming {
  SolutionGroup group;
  const Solved* first = nullptr;
  std::unique_ptr<kernel::ShortVectors> vectors;  // when the first solution was reduced
};

bool volumes_agree(double x, double y, double tolerance) {
  return std::fabs(x - y) <= tolerance * std::fmax(x, y);
}

void relate(Forming& group, int other, DerivedKind relation, int index) {
  for (const GroupRelation& r : group.group.related)
    if (r.group == other) return;
  group.group.related.push_back({other, relation, index});
}

}  // namespace

std::vector<SolutionGroup> group_solutions(const std::vector<SolutionCell>& solutions, const GroupSettings& grouping,
                                           const Settings& settings) {
  check(grouping);
  // Grouping reads the result and the reduced cell of each analysis: no
  // candidates, no verdict, no derived lattices (settings out of range are
  // left for the analysis to refuse).
  Settings own = settings;
  own.candidates = false;
  own.verdict = false;
  if (settings_fault(settings) == SettingsFault::none) own.supercells = own.subcells = 0;

  std::vector<const SolutionCell*> order;
  order.reserve(solutions.size());
  for (const SolutionCell& s : solutions) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(),
                   [](const SolutionCell* x, const SolutionCell* y) { return x->number < y->number; });
  for (std::size_t i = 1; i < order.size(); ++i)
    if (order[i]->number == order[i - 1]->number)
      throw std::invalid_argument("solution " + std::to_string(order[i]->number) + " is given twice");

  std::vector<Solved> solved;
  solved.reserve(order.size());
  Analysis scratch;
  for (const SolutionCell* s : order) solved.push_back(solve(*s, own, scratch));

  // Each solution joins the first group whose first solution is one lattice
  // with it.
  const kernel::MatchTolerances tolerances{grouping.length_tol, grouping.angle_tol};
  const double volume_tolerance = kernel::volume_tolerance(tolerances);
  std::vector<Forming> groups;
  for (const Solved& s : solved) {
    Forming* home = nullptr;
    if (s.reduced) {
      for (Forming& g : groups) {
        if (g.vectors && volumes_agree(g.first->summary.reduced.volume, s.summary.reduced.volume, volume_tolerance) &&
            g.vectors->basis_like(s.summary.reduced.cell, tolerances)) {
          home = &g;
          break;
        }
      }
    }
    if (home == nullptr) {
      home = &groups.emplace_back();
      home->group = s.summary;
      home->group.group = static_cast<int>(groups.size());
      home->first = &s;
      if (s.reduced) home->vectors = std::make_unique<kernel::ShortVectors>(s.metric);
    }
    home->group.solutions.push_back(s.number);
  }

  // The groups by volume, to find those a derived lattice may be one with.
  std::vector<std::pair<double, std::size_t>> by_volume;
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (groups[i].vectors) by_volume.emplace_back(groups[i].group.reduced.volume, i);
  std::sort(by_volume.begin(), by_volume.end());

  for (std::size_t y = 0; y < groups.size(); ++y) {
    if (!groups[y].vectors) continue;
    for (int n = 2; n <= grouping.index; ++n) {
      for (const Matrix& axes : kernel::derived_axes(DerivedKind::supercell, n)) {
        const std::optional<DerivedCell> derived = kernel::reduced_lattice(groups[y].first->metric, axes);
        if (!derived) continue;
        const double v = derived->volume;
        auto it = std::lower_bound(by_volume.begin(), by_volume.end(), std::pair(v * (1.0 - volume_tolerance), std::size_t{0}));
        for (; it != by_volume.end() && it->first <= v * (1.0 + volume_tolerance); ++it) {
          Forming& x = groups[it->second];
          if (it->second == y || !volumes_agree(it->first, v, volume_tolerance)) continue;
          if (!x.vectors->basis_like(derived->cell, tolerances)) continue;
          relate(x, groups[y].group.group, DerivedKind::supercell, n);
          relate(groups[y], x.group.group, DerivedKind::subcell, n);
        }
      }
    }
  }

  std::vector<SolutionGroup> out;
  out.reserve(groups.size());
  for (Forming& g : groups) {
    std::sort(g.group.related.begin(), g.group.related.end(),
              [](const GroupRelation& p, const GroupRelation& q) { return p.group < q.group; });
    out.push_back(std::move(g.group));
  }
  return out;
}

}  // namespace korvex
