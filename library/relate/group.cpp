// The solutions of a summary grouped by lattice (see korvex/group.h).
#include "korvex/group.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "classify/ideal_cell.h"
#include "geometry/geometry.h"
#include "korvex/basis.h"
#include "relate/lattice_index.h"
#include "relate/lattice_match.h"
#include "relate/sublattices.h"

namespace korvex {

namespace {

using kernel::Matrix3;

void check(const GroupSettings& s) {
  if (s.index < 1 || s.index > limits::max_derived_index)
    throw std::invalid_argument("the largest index of a relation must be from 1 to " +
                                std::to_string(limits::max_derived_index));
  if (!(s.length_tol > 0.0 && s.length_tol <= GroupSettings::max_length_tol))
    throw std::invalid_argument("the length tolerance must be above 0 and at most 0.1");
  if (!(s.angle_tol > 0.0 && s.angle_tol <= GroupSettings::max_angle_tol))
    throw std::invalid_argument("the angle tolerance must be above 0 and at most 10 degrees");
}

// A group while the solutions are sorted into groups: what its first
// solution gives to compare other cells with and to put them in its setting.
struct Forming {
  SolutionGroup group;
  bool reduced = false;   // the first solution's analysis reached the reduced cell
  Matrix metric = {};     // of its reduced axes
  Matrix3<int> conventional = kernel::identity3<int>();  // the setting's axes in its reduced axes
};

bool volumes_agree(double x, double y, double tolerance) {
  return std::fabs(x - y) <= tolerance * std::fmax(x, y);
}

void relate(SolutionGroup& group, int other, DerivedKind relation, int index) {
  for (const GroupRelation& r : group.related)
    if (r.group == other) return;
  group.related.push_back({other, relation, index});
}

// The short vectors of the groups' first solutions, made when a match needs
// them: the last few kept, one place for each group number modulo their
// count, so that memory does not grow with the number of groups.
class VectorsOfGroups {
 public:
  explicit VectorsOfGroups(const std::vector<Forming>& groups) : groups_(groups) {}
  const kernel::ShortVectors& of(std::size_t group) {
    Place& p = places_[group % places_.size()];
    if (!p.vectors || p.group != group) {
      p.vectors = std::make_unique<kernel::ShortVectors>(groups_[group].metric);
      p.group = group;
    }
    return *p.vectors;
  }

 private:
  struct Place {
    std::size_t group = 0;
    std::unique_ptr<kernel::ShortVectors> vectors;
  };
  const std::vector<Forming>& groups_;
  std::vector<Place> places_ = std::vector<Place>(8192);
};

// The inverse of a matrix of determinant +-1, as whole numbers.
Matrix3<int> unimodular_inverse(const Matrix3<int>& m) {
  const auto d = static_cast<int>(kernel::determinant(m));
  Matrix3<int> r = kernel::adjugate(m);
  for (auto& row : r)
    for (int& x : row) x *= d;
  return r;
}

// The member in its group's setting.  `match`: the basis of the first
// solution's lattice (rows in its reduced axes) whose cell is the member's
// reduced cell; its inverse carries the setting's axes from those reduced
// axes into the member's, and the member's reduction matrix into its input
// axes.  A match of determinant -1 is taken with all three axes reversed,
// which keeps the cell and the handedness.
GroupMember place(int number, const Forming& group, const Matrix3<int>& match, const Matrix& metric,
                  const Matrix& reduced_from_input) {
  Matrix3<int> axes = kernel::product(group.conventional, unimodular_inverse(match));
  if (kernel::determinant(match) < 0)
    for (auto& row : axes)
      for (int& x : row) x = -x;
  GroupMember m;
  m.solution = number;
  m.group = group.group.group;
  m.placed = true;
  m.to_group = kernel::without_negative_zeros(kernel::product(kernel::converted<double>(axes), reduced_from_input));
  const Cell cell = kernel::cell_of_metric(kernel::transform_metric_termwise(metric, kernel::converted<double>(axes)));
  const Cell& ref = group.group.setting.cell;
  for (std::size_t i = 0; i < 3; ++i) m.misfit.edge = std::fmax(m.misfit.edge, std::fabs(cell[i] - ref[i]) / ref[i]);
  for (std::size_t i = 3; i < 6; ++i) m.misfit.angle = std::fmax(m.misfit.angle, std::fabs(cell[i] - ref[i]));
  return m;
}

// A new group of the solution just analysed.
void start_group(std::vector<Forming>& groups, kernel::LatticeIndex& index, const Analysis& analysis) {
  Forming& g = groups.emplace_back();
  g.group.group = static_cast<int>(groups.size());
  g.group.result = classification(analysis);
  g.group.precision = analysis.settings.precision;
  g.reduced = reached(analysis).reduced;
  if (!g.reduced) return;
  g.group.reduced = {analysis.reduced, analysis.reduced_volume};
  g.metric = kernel::reduced_metric(analysis);
  const Pass* result = g.group.result.classified ? analysis.result() : nullptr;
  if (result != nullptr)
    if (const std::optional<Matrix3<int>> axes = kernel::conventional_from_reduced(analysis, result->from_input))
      g.conventional = *axes;
  const Matrix conventional = kernel::transform_metric_termwise(g.metric, kernel::converted<double>(g.conventional));
  g.group.setting = {kernel::cell_of_metric(conventional), kernel::volume_of_metric(conventional),
                     kernel::product(kernel::converted<double>(g.conventional), analysis.reduced_from_input)};
  index.add(kernel::successive_minima(g.metric));
}

}  // namespace

std::string GroupMember::basis() const { return basis_text(to_group); }

Grouping group_members(const std::vector<SolutionCell>& solutions, const GroupSettings& grouping,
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

  // In the order of their numbers each solution is analysed and joins the
  // first group whose first solution is one lattice with it.  The index
  // hands out every group the match can accept (and some it does not); they
  // are tried in the order of the groups.
  const kernel::MatchTolerances tolerances{grouping.length_tol, grouping.angle_tol};
  const double volume_tolerance = kernel::volume_tolerance(tolerances);
  std::vector<Forming> groups;
  kernel::LatticeIndex index(tolerances);  // of the groups whose first solution was reduced
  std::vector<std::size_t> indexed;        // their places in `groups`
  VectorsOfGroups vectors(groups);
  std::vector<int> near;
  Grouping out;
  out.members.reserve(order.size());
  Analysis scratch;
  for (const SolutionCell* s : order) {
    analyse(s->cell, s->centring, own, scratch);
    const bool reduced = reached(scratch).reduced;
    std::size_t home = groups.size();
    std::optional<Matrix3<int>> match;
    if (reduced) {
      index.find(kernel::match_window(scratch.reduced, tolerances), near);
      std::sort(near.begin(), near.end());
      for (const int n : near) {
        const std::size_t g = indexed[static_cast<std::size_t>(n)];
        if (!volumes_agree(groups[g].group.reduced.volume, scratch.reduced_volume, volume_tolerance)) continue;
        match = vectors.of(g).basis_like(scratch.reduced, tolerances);
        if (match) {
          home = g;
          break;
        }
      }
    }
    if (home == groups.size()) {
      start_group(groups, index, scratch);
      if (reduced) {
        indexed.push_back(home);
        match = kernel::identity3<int>();
      }
    }
    Forming& g = groups[home];
    g.group.solutions.push_back(s->number);
    if (match) {
      out.members.push_back(place(s->number, g, *match, kernel::reduced_metric(scratch), scratch.reduced_from_input));
    } else {
      GroupMember& m = out.members.emplace_back();
      m.solution = s->number;
      m.group = g.group.group;
    }
  }

  // A group is a supercell of another when a sublattice of the other's
  // lattice is one lattice with its own; the index hands out the groups
  // that may be.
  for (std::size_t y = 0; y < groups.size(); ++y) {
    if (!groups[y].reduced) continue;
    for (int n = 2; n <= grouping.index; ++n) {
      for (const Matrix& axes : kernel::derived_axes(DerivedKind::supercell, n)) {
        const std::optional<DerivedCell> derived = kernel::reduced_lattice(groups[y].metric, axes);
        if (!derived) continue;
        // The window from the derived cell's metric, whose cell derived->cell is.
        const Matrix metric = kernel::transform_metric_termwise(groups[y].metric, derived->from_input);
        index.find(kernel::match_window(metric, tolerances), near);
        for (const int k : near) {
          const std::size_t x = indexed[static_cast<std::size_t>(k)];
          if (x == y || !volumes_agree(groups[x].group.reduced.volume, derived->volume, volume_tolerance)) continue;
          if (!vectors.of(x).basis_like(derived->cell, tolerances)) continue;
          relate(groups[x].group, groups[y].group.group, DerivedKind::supercell, n);
          relate(groups[y].group, groups[x].group.group, DerivedKind::subcell, n);
        }
      }
    }
  }

  out.groups.reserve(groups.size());
  for (Forming& g : groups) {
    std::sort(g.group.related.begin(), g.group.related.end(),
              [](const GroupRelation& p, const GroupRelation& q) { return p.group < q.group; });
    out.groups.push_back(std::move(g.group));
  }
  return out;
}

std::vector<SolutionGroup> group_solutions(const std::vector<SolutionCell>& solutions, const GroupSettings& grouping,
                                           const Settings& settings) {
  return group_members(solutions, grouping, settings).groups;
}

}  // namespace korvex
