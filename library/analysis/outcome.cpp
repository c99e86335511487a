// What the renderers show of an analysis, computed once into the result:
// the texts of the bases, the settings of the centred monoclinic lattices
// and the outcome in the setting the settings ask for.
#include "analysis/outcome.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "classify/ideal_cell.h"

#include "korvex/basis.h"
#include "korvex/monoclinic.h"

namespace korvex {

namespace {

std::optional<MonoclinicSettings> settings_of(CrystalSystem system, Centring centring, const Cell& cell,
                                              const Matrix& from_input) {
  if (!has_monoclinic_settings(system, centring, cell)) return std::nullopt;
  return monoclinic_settings(cell, from_input, centring);
}

// The setting of a centred monoclinic outcome that the settings ask for, in
// place of the classification's.
void choose_monoclinic_setting(Outcome& o, MonoclinicChoice choice) {
  if (choice == MonoclinicChoice::best || !o.monoclinic) return;
  const Centring wanted = choice == MonoclinicChoice::C ? Centring::C : Centring::I;
  if (o.centring == wanted) return;
  for (const MonoclinicSetting& m : *o.monoclinic) {
    if (m.centring != wanted) continue;
    const std::optional<Matrix> to_input = kernel::inverse(m.from_input);
    if (!to_input) return;
    o.centring = m.centring;
    o.cell = m.cell;
    o.volume = m.volume;
    o.from_input = m.from_input;
    o.to_input = *to_input;
    o.basis = m.basis;
  }
}

// Whether a cell is on rhombohedral axes within the two-fold tolerance: the
// three edges equal to `crit` in radians (relative), the three angles equal
// to `crit` degrees and that far from 90 degrees.
bool on_rhombohedral_axes(const Cell& c, double crit) {
  const auto [e_min, e_max] = std::minmax({c[0], c[1], c[2]});
  const auto [a_min, a_max] = std::minmax({c[3], c[4], c[5]});
  return e_max - e_min <= crit * std::numbers::pi / 180.0 * e_max && a_max - a_min <= crit &&
         std::fabs(c[3] - 90.0) > crit;
}

}  // namespace

std::string_view warning_text(Warning warning) {
  switch (warning) {
    case Warning::rhombohedral_axes:
      return "the cell looks like rhombohedral axes (a = b = c, alpha = beta = gamma): the letter R takes it on "
             "hexagonal axes; give P for hR";
  }
  return "unknown warning";
}

void describe_result(Analysis& a) {
  for (Pass& pass : a.passes) {
    pass.basis.clear();
    pass.monoclinic.reset();
    if (!pass.succeeded) continue;
    pass.basis = basis_text(pass.from_input);
    pass.monoclinic = settings_of(pass.system, pass.centring, pass.cell, pass.from_input);
  }
  for (Candidate& c : a.candidates) {
    c.basis = basis_text(c.from_input);
    c.monoclinic = settings_of(c.system, c.centring, c.cell, c.from_input);
  }
  if (a.verdict) a.verdict->basis = basis_text(a.verdict->from_input);
  a.character.basis = a.character.number != 0 ? basis_text(a.character.from_input) : std::string();

  a.warnings.clear();
  if (a.settings.precision == Precision::double_precision && a.letter == 'R' &&
      on_rhombohedral_axes(a.input, a.settings.crit))
    a.warnings.push_back(Warning::rhombohedral_axes);

  a.outcome.reset();
  const Pass* result = reached(a).reduced ? a.result() : nullptr;
  if (result == nullptr) return;
  Outcome& o = a.outcome.emplace();
  o.system = result->system;
  o.centring = result->centring;
  o.metrical = result->metrical;
  o.fom = result->fom;
  o.cell = result->cell;
  o.volume = result->volume;
  o.from_input = result->from_input;
  o.to_input = result->to_input;
  o.basis = result->basis;
  o.monoclinic = result->monoclinic;
  if (a.settings.precision == Precision::double_precision) choose_monoclinic_setting(o, a.settings.monoclinic);
}

}  // namespace korvex
