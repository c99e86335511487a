#include "classify/candidates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "classify/classify.h"
#include "geometry/geometry.h"
#include "search/search.h"

namespace korvex::kernel {

int symmetry_rank(std::string_view symbol) {
  static constexpr std::string_view kOrder[] = {"cF", "cI", "cP", "hP", "hR", "tI", "tP",
                                                "oF", "oI", "oC", "oP", "mC", "mP"};
  constexpr int kKnown = static_cast<int>(std::size(kOrder));
  // The triclinic cell after everything else.
  if (symbol == "aP") return 2 * kKnown + 1;
  if (symbol == "mI") symbol = "mC";
  int last_of_family = -1;
  for (int i = 0; i < kKnown; ++i) {
    if (kOrder[i] == symbol) return 2 * i;
    if (!symbol.empty() && kOrder[i][0] == symbol[0]) last_of_family = i;
  }
  return last_of_family >= 0 ? 2 * last_of_family + 1 : 2 * kKnown;
}

void order_candidates(std::vector<korvex::Candidate>& candidates) {
  // The places are sorted, and the candidates then exchanged along the
  // cycles of the permutation: no candidate is copied.
  const std::size_t n = candidates.size();
  std::vector<std::size_t> order(n);
  std::vector<int> rank(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = i;
    rank[i] = symmetry_rank(candidates[i].lattice());
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const korvex::Candidate& a = candidates[x];
    const korvex::Candidate& b = candidates[y];
    return std::tie(rank[x], a.max_delta, a.axes) < std::tie(rank[y], b.max_delta, b.axes);
  });
  // Place i takes candidate order[i].
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t from = order[i];
    while (from < i) from = order[from];
    if (from != i) std::swap(candidates[i], candidates[from]);
  }
}

namespace {

// The axes of a subset (bit i: axis i) in the order a pass of the
// relaxation chain would list them: by length, equal lengths by delta,
// both in the list's order otherwise.  As indices into the list, into
// `out`; the number of axes.
std::size_t chain_order(std::span<const korvex::Axis> axes, std::uint32_t subset, std::array<int, kMaxAxes>& out) {
  if (axes.size() > out.size()) throw std::invalid_argument("more two-fold axes than a lattice has");
  std::size_t n = 0;
  for (std::size_t i = 0; i < axes.size(); ++i)
    if ((subset >> i) & 1u) out[n++] = static_cast<int>(i);
  const auto at = [&axes](int i) -> const korvex::Axis& { return axes[static_cast<std::size_t>(i)]; };
  // Two stable insertion sorts: by delta, then by length.
  const auto sort_by = [&](auto key) {
    for (std::size_t k = 1; k < n; ++k) {
      const int v = out[k];
      std::size_t j = k;
      for (; j > 0 && key(at(v)) < key(at(out[j - 1])); --j) out[j] = out[j - 1];
      out[j] = v;
    }
  };
  sort_by([](const korvex::Axis& a) { return a.delta; });
  sort_by([](const korvex::Axis& a) { return a.length; });
  return n;
}

}  // namespace

std::optional<std::uint32_t> pass_axes(const korvex::Pass& pass, std::span<const korvex::Axis> axes) {
  const auto index_of = [&axes](const korvex::Axis& a) -> int {
    for (std::size_t i = 0; i < axes.size() && i < 32; ++i)
      if (axes[i].direct == a.direct && axes[i].reciprocal == a.reciprocal) return static_cast<int>(i);
    return -1;
  };
  const std::size_t used = std::min(pass.axes.size(), static_cast<std::size_t>(std::max(pass.axes_used, 0)));
  if (used == 0) return 0u;
  // A monoclinic pass stands on its last axis alone.
  const std::size_t first = used <= 2 ? used - 1 : 0;
  std::uint32_t mask = 0;
  for (std::size_t k = first; k < used; ++k) {
    const int i = index_of(pass.axes[k]);
    if (i < 0) return std::nullopt;
    mask |= 1u << i;
  }
  return mask;
}

namespace {

// A candidate from a pass, into an element whose storage is reused.
void candidate_of(const korvex::Pass& pass, std::uint32_t axes, double max_delta, korvex::Candidate& c) {
  c.system = pass.system;
  c.centring = pass.centring;
  c.max_delta = max_delta;
  c.axes.clear();
  for (int i = 0; i < kMaxAxes; ++i)
    if ((axes >> i) & 1u) c.axes.push_back(i + 1);
  c.cell = pass.cell;
  c.volume = pass.volume;
  c.from_input = pass.from_input;
  c.to_input = pass.to_input;
  c.ideal_cell = pass.cell;
  c.ideal_volume = pass.volume;
}

// The crystal family letter of a lattice system's symbol.
char family_of(Holohedry h) {
  switch (h) {
    case Holohedry::monoclinic:
      return 'm';
    case Holohedry::orthorhombic:
      return 'o';
    case Holohedry::rhombohedral:
      return 'h';
    case Holohedry::tetragonal:
      return 't';
    case Holohedry::hexagonal:
      return 'h';
    case Holohedry::cubic:
      return 'c';
  }
  return 'a';
}

}  // namespace

namespace {

// The rows of a rhombohedral setting of `group` that keep a' and b' of `t`
// (rows along two of its two-fold axes) and take as c' the lattice row along
// its three-fold axis, in the obverse setting; nothing when these are no
// hexagonal axes of three lattice points.
std::optional<Matrix3<int>> rhombohedral_setting(const Matrix3<int>& t, const RotationGroup& group) {
  const auto threefold = std::find_if(group.elements.begin(), group.elements.begin() + group.order,
                                      [](const Matrix3<int>& s) { return trace(s) == 0; });
  if (threefold == group.elements.begin() + group.order) return std::nullopt;
  // The columns of I + S + S^2 are multiples of the row along the axis.
  const Matrix3<int> s2 = product(*threefold, *threefold);
  korvex::Row row = {};
  for (std::size_t j = 0; j < 3 && row == korvex::Row{}; ++j)
    for (std::size_t i = 0; i < 3; ++i) row[i] = (i == j ? 1 : 0) + (*threefold)[i][j] + s2[i][j];
  const int divisor = std::gcd(std::gcd(row[0], row[1]), row[2]);
  if (divisor == 0) return std::nullopt;
  for (int& x : row) x /= divisor;
  Matrix3<int> m = {t[0], t[1], row};
  if (determinant(m) < 0)
    for (int& x : m[2]) x = -x;
  if (determinant(m) != 3) return std::nullopt;
  // A half turn about c' turns the reverse setting into the obverse one.
  const Vector3<double> obverse = {2, 1, 1};
  if (centring_test(3, obverse, converted<double>(m)) != 0)
    for (std::size_t i = 0; i < 2; ++i)
      for (int& x : m[i]) x = -x;
  if (centring_test(3, obverse, converted<double>(m)) != 0) return std::nullopt;
  return m;
}

// A pass that succeeded, with its conventional axes in the reduced basis.
using Setting = const ClassifiedPass*;

// The setting of a candidate for `group` from a successful pass of the
// group's crystal family on its axes: the pass itself when its conventional
// axes are a setting of its lattice for the group; else, for a monoclinic
// or rhombohedral group, the pass completed on axes chosen from the group's
// own rotations (into `rechosen`); else nothing.
template <class Real>
Setting setting_of(const ClassifiedPass& pass, const AxisGroup& group, std::span<const korvex::Axis> axes,
                   const ReducedLatticeOf<Real>& lattice, const Matrix3<double>& reduced_metric,
                   ClassifiedPass& rechosen) {
  const std::string symbol = pass.pass.lattice();
  const std::span<const Matrix3<int>> rotations = group.group.rotations();
  if (bravais_lattice(symbol) && is_setting(pass.conventional, rotations, symbol)) return &pass;

  std::optional<Matrix3<int>> chosen;
  if (group.holohedry == Holohedry::monoclinic) {
    const korvex::Axis& unique = axes[static_cast<std::size_t>(std::countr_zero(group.axes))];
    chosen = monoclinic_setting(unique.direct, unique.reciprocal, averaged_metric(reduced_metric, rotations));
  } else if (group.holohedry == Holohedry::rhombohedral) {
    chosen = rhombohedral_setting(pass.conventional, group.group);
  }
  if (!chosen) return nullptr;
  rechosen = pass;
  rechosen.pass.succeeded = false;
  complete_pass(lattice, converted<Real>(*chosen), static_cast<std::size_t>(std::popcount(group.axes)), rechosen);
  if (!rechosen.pass.succeeded) return nullptr;
  const std::string resymbol = rechosen.pass.lattice();
  if (!bravais_lattice(resymbol) || !is_setting(rechosen.conventional, rotations, resymbol)) return nullptr;
  return &rechosen;
}

}  // namespace

template <class Real>
void list_candidates(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> found,
                     std::span<const ClassifiedPass> chain, const Tolerances<Real>& tolerances,
                     korvex::Analysis& analysis) {
  // The elements of the list are reused, with their storage.
  std::vector<korvex::Candidate>& out = analysis.candidates;
  std::size_t listed = 0;
  const auto next = [&out, &listed]() -> korvex::Candidate& {
    if (out.size() <= listed) out.emplace_back();
    return out[listed++];
  };
  if (analysis.status != korvex::Status::analysed) {
    out.clear();
    return;
  }
  const std::span<const korvex::Axis> axes(analysis.axes);
  const Matrix3<double> reduced_metric =
      transform_metric_termwise(converted<double>(lattice.input_metric), converted<double>(lattice.reduced_from_input));
  const std::vector<AxisGroup> groups = axis_groups(axes);

  // A pass over some of the axes in the given order, as the chain makes one.
  ClassifiedPass scratch;
  const auto classify = [&](std::span<const int> order) -> const ClassifiedPass& {
    std::array<TwofoldAxisOf<Real>, kMaxAxes> chosen;
    for (std::size_t k = 0; k < order.size(); ++k) chosen[k] = found[static_cast<std::size_t>(order[k])];
    const std::span<TwofoldAxisOf<Real>> list(chosen.data(), order.size());
    AngleRangeOf<Real> range;
    if (!list.empty()) range = axis_angles(list, tolerances.crit);
    scratch = classify_pass<Real>(lattice, list, static_cast<int>(found.size()), range, tolerances);
    return scratch;
  };
  ClassifiedPass rechosen;

  // The successful passes of the chain whose axes make a group of the
  // pass's crystal family, in their own setting where it is one of the
  // group's lattice, else in one chosen from the group.  For a degenerate
  // cell whose reduced metric gives no ideal cell, the ideal cell is the
  // metric of the candidate's own cell averaged over its conventional
  // rotations.  A pass whose axes make no such group is no candidate.
  // Each pass drops at least one axis: at most one pass more than axes.
  std::array<std::uint32_t, kMaxAxes + 1> chain_axes = {};
  if (chain.size() > chain_axes.size()) throw std::invalid_argument("a chain of more passes than axes");
  std::size_t chain_count = 0;
  const ClassifiedPass* triclinic = nullptr;
  for (const ClassifiedPass& classified : chain) {
    const korvex::Pass& p = classified.pass;
    if (!p.succeeded) continue;
    const std::optional<std::uint32_t> m = pass_axes(p, axes);
    if (!m) continue;
    if (*m == 0) {
      triclinic = &classified;
      continue;
    }
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const AxisGroup& g) {
      return g.axes == *m && family_of(g.holohedry) == p.lattice()[0];
    });
    if (group == groups.end()) continue;
    chain_axes[chain_count++] = *m;
    const Setting setting = setting_of(classified, *group, axes, lattice, reduced_metric, rechosen);
    if (!setting) continue;
    const std::string symbol = setting->pass.lattice();
    std::optional<IdealCell> ideal =
        ideal_cell_in(reduced_metric, setting->conventional, group->group.rotations(), symbol);
    // A degenerate cell: the candidate's own cell made symmetric.
    if (!ideal)
      ideal = symmetric_cell(
          averaged_metric(metric_of(setting->pass.cell), conventional_group(symbol).rotations()), symbol);
    if (!ideal) continue;
    korvex::Candidate& c = next();
    candidate_of(setting->pass, *m, p.fom, c);
    c.ideal_cell = ideal->cell;
    c.ideal_volume = ideal->volume;
  }
  const auto in_chain = [&](std::uint32_t m) {
    return std::find(chain_axes.begin(), chain_axes.begin() + static_cast<std::ptrdiff_t>(chain_count), m) !=
           chain_axes.begin() + static_cast<std::ptrdiff_t>(chain_count);
  };

  // Every other group, classified with its axes in the chain's order.
  std::array<int, kMaxAxes> order = {};
  for (const AxisGroup& group : groups) {
    if (in_chain(group.axes)) continue;
    const std::size_t n = chain_order(axes, group.axes, order);
    const ClassifiedPass& pass = classify(std::span<const int>(order.data(), n));
    if (!pass.pass.succeeded) continue;
    // A pass of another crystal family than the group's is no candidate of it.
    const std::string symbol = pass.pass.lattice();
    if (symbol.empty() || symbol[0] != family_of(group.holohedry)) continue;
    const Setting setting = setting_of(pass, group, axes, lattice, reduced_metric, rechosen);
    if (!setting) continue;
    const std::optional<IdealCell> ideal =
        ideal_cell_in(reduced_metric, setting->conventional, group.group.rotations(), setting->pass.lattice());
    if (!ideal) continue;
    korvex::Candidate& c = next();
    candidate_of(setting->pass, group.axes, group.max_delta, c);
    c.ideal_cell = ideal->cell;
    c.ideal_volume = ideal->volume;
  }

  // The triclinic reduced cell, its own ideal cell.
  if (!triclinic) triclinic = &classify(std::span<const int>{});
  if (triclinic->pass.succeeded) {
    candidate_of(triclinic->pass, 0u, 0.0, next());
  } else {
    // A reduced cell so flat that its cell from the input metric fails the
    // volume test: the reduced cell as the reduction gave it.
    korvex::Candidate& c = next();
    c.system = korvex::CrystalSystem::triclinic;
    c.centring = korvex::Centring::P;
    c.max_delta = 0.0;
    c.axes.clear();
    c.cell = c.ideal_cell = analysis.reduced;
    c.volume = c.ideal_volume = analysis.reduced_volume;
    c.from_input = analysis.reduced_from_input;
    c.to_input = inverse(analysis.reduced_from_input).value_or(korvex::Matrix{});
  }
  out.resize(listed);
  order_candidates(out);
}

template void list_candidates<float>(const ReducedLatticeOf<float>&, std::span<const TwofoldAxisOf<float>>,
                                     std::span<const ClassifiedPass>, const Tolerances<float>&, korvex::Analysis&);
template void list_candidates<double>(const ReducedLatticeOf<double>&, std::span<const TwofoldAxisOf<double>>,
                                      std::span<const ClassifiedPass>, const Tolerances<double>&, korvex::Analysis&);

}  // namespace korvex::kernel
