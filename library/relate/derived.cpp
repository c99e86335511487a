// The derived lattices of a cell (see korvex/derived.h): the sublattices and
// superlattices of small index of its primitive reduced lattice, reduced,
// merged where their reduced cells are one, and analysed.
#include "korvex/derived.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "classify/candidates.h"
#include "classify/ideal_cell.h"
#include "geometry/geometry.h"
#include "korvex/basis.h"
#include "relate/sublattices.h"

namespace korvex {

namespace {

// Two reduced cells are one when each of their six values agree to this,
// relative.
constexpr double kSameReducedCell = 1e-6;

bool same_reduced_cell(const Cell& x, const Cell& y) {
  for (std::size_t i = 0; i < 6; ++i)
    if (!(std::fabs(x[i] - y[i]) <= kSameReducedCell * std::fmax(std::fabs(x[i]), std::fabs(y[i])))) return false;
  return true;
}

void check_index(int n, const char* what) {
  if (n < 0 || n > limits::max_derived_index)
    throw std::invalid_argument(std::string("the largest index of the ") + what + " must be from 0 to " +
                                std::to_string(limits::max_derived_index));
}

// The result of the analysis of the entry's reduced cell, into the entry:
// the conventional cell is that of its axes in the input metric (`metric`,
// in the reduced axes of the input; `reduced_axes` are the entry's reduced
// axes in those), to the last digit what from_input gives.
void classify(DerivedLattice& entry, const Analysis& analysis, const Matrix& metric, const Matrix& reduced_axes) {
  entry.result = classification(analysis);
  const Pass* result = entry.result.classified ? analysis.result() : nullptr;
  if (result == nullptr) {
    entry.basis = basis_text(entry.reduced.from_input);
    return;
  }
  const Matrix conventional = kernel::transform_metric_termwise(metric, kernel::product(result->from_input, reduced_axes));
  entry.cell = kernel::cell_of_metric(conventional);
  entry.volume = kernel::volume_of_metric(conventional);
  entry.from_input = kernel::product(result->from_input, entry.reduced.from_input);
  entry.basis = basis_text(entry.from_input);
}

}  // namespace

Classification classification(const Analysis& analysis) {
  Classification out;
  out.status = analysis.status;
  const Pass* result = reached(analysis).reduced ? analysis.result() : nullptr;
  if (result == nullptr) return out;
  out.classified = true;
  out.system = result->system;
  out.centring = result->centring;
  out.metrical = result->metrical;
  out.fom = result->fom;
  return out;
}

std::string_view derived_kind_name(DerivedKind kind) {
  switch (kind) {
    case DerivedKind::supercell: return "supercell";
    case DerivedKind::subcell: return "subcell";
  }
  return "unknown";
}

std::vector<DerivedLattice> derived_lattices(const Analysis& analysis, int supercells, int subcells) {
  check_index(supercells, "supercells");
  check_index(subcells, "subcells");
  std::vector<DerivedLattice> out;
  if (!reached(analysis).reduced) return out;
  const Matrix metric = kernel::reduced_metric(analysis);

  // The distinct reduced cells of each kind and index, with their counts.
  // A derived lattice whose reduction fails (none has been seen) keeps its
  // own cell, and is not analysed.
  std::vector<Matrix> reduced_axes;  // of each entry, in the reduced axes of the input
  for (const DerivedKind kind : {DerivedKind::supercell, DerivedKind::subcell}) {
    const int largest = kind == DerivedKind::supercell ? supercells : subcells;
    for (int n = 2; n <= largest; ++n) {
      const std::size_t first = out.size();
      for (const Matrix& axes : kernel::derived_axes(kind, n)) {
        std::optional<DerivedCell> reduced = kernel::reduced_lattice(metric, axes);
        const bool ok = reduced.has_value();
        if (!ok) {
          const Matrix g = kernel::transform_metric_termwise(metric, axes);
          reduced = DerivedCell{kernel::cell_of_metric(g), kernel::volume_of_metric(g), axes};
        }
        const Matrix in_reduced_axes = reduced->from_input;
        reduced->from_input = kernel::product(reduced->from_input, analysis.reduced_from_input);
        const auto same =
            std::find_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                         [&](const DerivedLattice& e) { return same_reduced_cell(e.reduced.cell, reduced->cell); });
        if (same != out.end()) {
          ++same->count;
          continue;
        }
        DerivedLattice& entry = out.emplace_back();
        entry.kind = kind;
        entry.index = n;
        entry.count = 1;
        entry.reduced = *reduced;
        if (!ok) {
          entry.result.status = Status::reduction_failed;
          entry.basis = basis_text(entry.reduced.from_input);
        }
        reduced_axes.push_back(in_reduced_axes);
      }
    }
  }

  // Each reduced cell analysed as a primitive cell, into one reused result.
  Settings settings = analysis.settings;
  settings.candidates = false;
  settings.verdict = false;
  settings.supercells = 0;
  settings.subcells = 0;
  Analysis scratch;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].result.status == Status::reduction_failed) continue;
    analyse(out[i].reduced.cell, 'P', settings, scratch);
    classify(out[i], scratch, metric, reduced_axes[i]);
  }

  const auto rank = [](const DerivedLattice& e) {
    return e.result.classified ? kernel::symmetry_rank(e.result.lattice()) : INT_MAX;
  };
  std::stable_sort(out.begin(), out.end(), [&](const DerivedLattice& x, const DerivedLattice& y) {
    return std::tuple(rank(x), x.index, x.result.fom, x.kind) < std::tuple(rank(y), y.index, y.result.fom, y.kind);
  });
  return out;
}

bool more_symmetric(const Classification& x, const Classification& y) {
  if (!x.classified) return false;
  if (!y.classified) return true;
  return kernel::symmetry_rank(x.lattice()) < kernel::symmetry_rank(y.lattice());
}

}  // namespace korvex
