// Each candidate lattice tested against the uncertainties of the cell, and
// the most symmetric metrical candidate.
#include "verdict/verdict.h"

#include <algorithm>
#include <cmath>

#include "korvex/basis.h"
#include "korvex/uncertainty.h"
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

std::string Verdict::basis() const { return basis_text(from_input); }

namespace kernel {

namespace {

// Whether the Cholesky factorisation of the covariance scaled to a unit
// diagonal goes through.
bool positive_definite(const CellCovariance& c) {
  Matrix6 s = {};
  for (std::size_t i = 0; i < 6; ++i) {
    if (!(c[i][i] > 0.0)) return false;
    for (std::size_t j = 0; j < 6; ++j) s[i][j] = c[i][j] / std::sqrt(c[i][i] * c[j][j]);
  }
  for (std::size_t j = 0; j < 6; ++j) {
    double d = s[j][j];
    for (std::size_t m = 0; m < j; ++m) d -= s[j][m] * s[j][m];
    if (!(d > 1e-12)) return false;
    s[j][j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < 6; ++i) {
      double v = s[i][j];
      for (std::size_t m = 0; m < j; ++m) v -= s[i][m] * s[j][m];
      s[i][j] = v / s[j][j];
    }
  }
  return true;
}

// Whether the candidate's ideal cell holds its family's conditions: its
// axes are a conventional setting the table applies to.
bool conditions_hold(const Candidate& c) {
  const MetricVector g = metric_vector(c.ideal_cell);
  const double size = std::max({g[0], g[1], g[2]});
  for (const MetricVector& row : metric_conditions(c.system).used()) {
    double r = 0.0;
    for (std::size_t j = 0; j < 6; ++j) r += row[j] * g[j];
    if (!(std::fabs(r) <= 1e-6 * size)) return false;
  }
  return true;
}

}  // namespace

std::optional<CellCovariance> input_covariance(const Cell& cell, const CellCovariance& covariance) {
  CellCovariance c = covariance;
  for (std::size_t i = 0; i < 6; ++i) {
    if (c[i][i] != 0.0) continue;
    const double s = rounding_su(cell[i]);
    c[i][i] = s * s;
  }
  if (!positive_definite(c)) return std::nullopt;
  return c;
}

void judge_candidates(Analysis& analysis, const CellCovariance* covariance) {
  std::vector<Candidate>& candidates = analysis.candidates;
  if (covariance != nullptr) {
    const Cell& input = analysis.input;
    const MetricVector g = metric_vector(input);
    const Matrix6 v = metric_covariance(input, *covariance);
    for (Candidate& c : candidates) {
      c.fit.reset();
      if (!conditions_hold(c)) continue;
      const Matrix6 map = metric_map(c.from_input);
      MetricVector gc = {};
      for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) gc[i] += map[i][j] * g[j];
      c.fit = fit_metric(gc, congruent(map, v), c.system, c.lattice());
    }
  } else {
    for (Candidate& c : candidates) c.fit.reset();
  }

  // The most symmetric metrical candidate; of equal holohedry the larger p
  // or the smaller max_delta, then the first.
  const bool by_su = covariance != nullptr;
  const Settings& s = analysis.settings;
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    const bool triclinic = c.system == CrystalSystem::triclinic;
    const bool metrical = triclinic || (by_su ? c.fit && c.fit->p >= s.alpha : c.max_delta <= s.metr);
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
