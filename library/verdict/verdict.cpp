// Each candidate lattice tested against the uncertainties of the cell, and
// the most symmetric metrical candidate.
#include "verdict/verdict.h"

#include <algorithm>
#include <cmath>

#include "korvex/basis.h"
#include "korvex/uncertainty.h"
#include "geometry/numerics.h"
#include "verdict/metric_fit.h"

namespace korvex {

std::string_view verdict_rule_name(VerdictRule rule) {
  switch (rule) {
    case VerdictRule::uncertainties: return "uncertainties";
    case VerdictRule::tolerance: return "tolerance";
  }
  return "unknown";
}

int holohedry_order(CrystalSystem system) {
  switch (system) {
    case CrystalSystem::triclinic: return 2;
    case CrystalSystem::monoclinic: return 4;
    case CrystalSystem::orthorhombic: return 8;
    case CrystalSystem::rhombohedral: return 12;
    case CrystalSystem::tetragonal: return 16;
    case CrystalSystem::hexagonal: return 24;
    case CrystalSystem::cubic: return 48;
  }
  return 0;
}


namespace kernel {

namespace {

// Whether the candidate's ideal cell holds its family's conditions: its
// axes are a conventional setting the table applies to.  The ideal cell
// writes what its lattice fixes exact (symmetric_cell), so they are
// compared exactly.
bool conditions_hold(const Candidate& c) {
  const Cell& x = c.ideal_cell;
  const bool right = x[3] == 90.0 && x[5] == 90.0;
  switch (c.system) {
    case CrystalSystem::triclinic: return true;
    case CrystalSystem::monoclinic: return right;
    case CrystalSystem::orthorhombic: return right && x[4] == 90.0;
    case CrystalSystem::tetragonal: return right && x[4] == 90.0 && x[0] == x[1];
    case CrystalSystem::rhombohedral:
    case CrystalSystem::hexagonal: return x[3] == 90.0 && x[4] == 90.0 && x[5] == 120.0 && x[0] == x[1];
    case CrystalSystem::cubic: return right && x[4] == 90.0 && x[0] == x[1] && x[1] == x[2];
  }
  return false;
}

}  // namespace

bool symmetric(const CellCovariance& c) {
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (!(std::fabs(c[i][j] - c[j][i]) <= 1e-9 * std::max(std::fabs(c[i][j]), std::fabs(c[j][i])))) return false;
  return true;
}

std::optional<JudgedCovariance> input_covariance(const Cell& cell, const CellCovariance& covariance) {
  JudgedCovariance out;
  out.covariance = covariance;
  for (std::size_t i = 0; i < 6; ++i) {
    double& v = out.covariance[i][i];
    if (!(v >= 0.0)) return std::nullopt;
    if (v != 0.0) continue;
    const double s = rounding_su(cell[i]);
    v = s * s;
  }
  // The metric's covariance is positive definite where the values' is: the
  // Jacobian of a cell within the limits is invertible.
  const std::optional<InputMetric> metric = input_metric(cell, out.covariance);
  if (!metric) return std::nullopt;
  out.metric = *metric;
  return out;
}

void judge_candidates(Analysis& analysis, const InputMetric* input) {
  std::vector<Candidate>& candidates = analysis.candidates;
  if (input != nullptr) {
    for (Candidate& c : candidates) {
      c.fit.reset();
      if (!conditions_hold(c)) continue;
      c.fit = fit_metric(*input, metric_map(c.from_input), c.system, c.lattice());
    }
  } else {
    for (Candidate& c : candidates) c.fit.reset();
  }

  // The most symmetric metrical candidate; of equal holohedry the larger p
  // or the smaller max_delta, then the first.
  const bool by_su = input != nullptr;
  const Settings& s = analysis.settings;
  // As for the chain: in double precision a delta of rounding counts as zero.
  const double metrical_limit =
      s.precision == Precision::double_precision ? std::max(s.metr, Numerics<double>::zero_fom) : s.metr;
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    const bool triclinic = c.system == CrystalSystem::triclinic;
    const bool metrical = triclinic || (by_su ? c.fit && c.fit->p >= s.alpha : c.max_delta <= metrical_limit);
    if (!metrical) continue;
    if (best == nullptr) {
      best = &c;
      continue;
    }
    const int order = holohedry_order(c.system), best_order = holohedry_order(best->system);
    if (order != best_order) {
      if (order > best_order) best = &c;
      continue;
    }
    const bool better = by_su ? (c.fit ? c.fit->p : 1.0) > (best->fit ? best->fit->p : 1.0)
                              : c.max_delta < best->max_delta;
    if (better) best = &c;
  }
  if (best == nullptr) {
    analysis.verdict.reset();
    return;
  }
  Verdict v;
  v.by = by_su ? VerdictRule::uncertainties : VerdictRule::tolerance;
  v.system = best->system;
  v.centring = best->centring;
  v.from_input = best->from_input;
  v.to_input = best->to_input;
  v.max_delta = best->max_delta;
  if (by_su && best->fit) {
    v.fit = best->fit;
    v.cell = best->fit->cell;
    v.volume = best->fit->volume;
  } else {
    v.cell = best->ideal_cell;
    v.volume = best->ideal_volume;
  }
  analysis.verdict = std::move(v);
}

}  // namespace kernel

}  // namespace korvex
