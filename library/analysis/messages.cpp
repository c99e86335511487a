// Words about an analysis: why a pass found no lattice, what became of an
// analysis that did not complete, and how far it got.
#include "korvex/analysis.h"

namespace korvex {

std::string pass_failure(const Pass& pass) {
  const std::string_view system = system_name(pass.system);
  // The article comes from the first letter of the name: only a name starting with 'o' takes "an",
  // as in "an orthorhombic lattice".
  const bool vowel = system.front() == 'o';  // orthorhombic
  return std::string("the axes do not form ") + (vowel ? "an " : "a ") + std::string(system) + " lattice";
}

std::string status_message(const Analysis& analysis) {
  switch (analysis.status) {
    case Status::analysed:
      return {};
    case Status::outside_limits:
      if (analysis.settings.precision == Precision::single_precision)
        return "the cell is outside the limits of single precision: edges from 0.01 to 150 Angstrom, angles up "
               "to 180 degrees";
      // A negative result means no single edge or angle is blamed, so the message names the volume
      // instead.
      if (first_value_outside_limits(analysis.input) < 0)
        return "the cell is outside the limits: its volume is not a finite double above 0 " +
               std::string(limits_text(CellPart::volume, Precision::double_precision));
      return "the cell is outside the limits: edges above 0, angles above 0 and below 180 degrees";
    case Status::reduction_failed:
      return "the cell is degenerate and could not be reduced";
    case Status::stopped:
      // An empty stop_text falls back to the plain sentence.
      return analysis.stop_text.empty() ? std::string("the analysis stopped") : analysis.stop_text;
    case Status::failed:
      return "the analysis failed: " + (analysis.failure.empty() ? std::string("an unknown fault") : analysis.failure);
  }
  return {};
}

Reached reached(const Analysis& analysis) {
  Reached r;
  // The stages build on each other: a stop at the reduced cell gives {true, true, false}, and a
  // stop at any pass point gives all three.
  switch (analysis.status) {
    case Status::analysed:
      r = {true, true, true};
      break;
    case Status::outside_limits:
    case Status::failed:
      break;
    case Status::reduction_failed:
      r = {true, true, false};
      break;
    case Status::stopped:
      switch (analysis.stop) {
        // A stop before the primitive cell leaves r as it was constructed.
        case StopPoint::none:
        case StopPoint::input_cell:
          break;
        case StopPoint::primitive_cell:
          r = {true, false, false};
          break;
        case StopPoint::reduced_cell:
          r = {true, true, false};
          break;
        case StopPoint::pass_axes:
        case StopPoint::pass_centring:
        case StopPoint::pass_cell:
          r = {true, true, true};
          break;
      }
      break;
  }
  // Derived lattices count only once the reduced cell is reached and supercells or subcells is
  // above 1. For example, supercells 2 with a reduced cell gives true.
  r.derived = r.reduced && (analysis.settings.supercells > 1 || analysis.settings.subcells > 1);
  return r;
}

}  // namespace korvex
