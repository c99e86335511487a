/*
 * Turns a korvex analysis result into report wording: a lowercase crystal-system name from a
 * listing, the sentence for a failed pass, the message for a status other than analysed, and which
 * computed parts exist. pass_failure builds on system_name; status_message and reached both switch
 * on the status.
 */
#include "report/analysis_text.h"

#include <cctype>

namespace kx {

std::string system_name(std::string_view listing_system) {
  // Any name starting with "Rhomb" becomes "rhombohedral" whole, before the first-word rule.
  if (listing_system.rfind("Rhomb", 0) == 0) return "rhombohedral";
  std::string name;
  // Keeps only the first word, lowercased: "Hexagonal P" gives "hexagonal"; a leading blank gives
  // "".
  for (const char c : listing_system) {
    if (c == ' ') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

std::string pass_failure(const korvex::Pass& pass) {
  const std::string system = system_name(pass.system);
  if (system.empty()) return "the axes form no lattice";
  // Only 'o' picks "an", so "orthorhombic" reads "an orthorhombic"; every other system gets "a".
  const bool vowel = system.front() == 'o';  // orthorhombic
  return std::string("the axes do not form ") + (vowel ? "an " : "a ") + system + " lattice";
}

std::string status_message(const korvex::SolutionAnalysis& analysis) {
  using korvex::Status;
  switch (analysis.status) {
    case Status::analysed:
      return {};
    case Status::outside_limits:
      return "the cell is outside the limits: edges from 0.01 to 150 Angstrom, angles up to 180 degrees";
    case Status::reduction_failed:
      return "the cell is degenerate and could not be reduced";
    case Status::stopped:
      return analysis.stop_text.empty() ? std::string("the analysis stopped") : analysis.stop_text;
  }
  return {};
}

Reached reached(const korvex::SolutionAnalysis& analysis) {
  using korvex::Status;
  using korvex::StopPoint;
  Reached r;
  // A default Reached is all false, so outside_limits and stops at none or input_cell report
  // nothing computed.
  switch (analysis.status) {
    case Status::analysed:
      r = {true, true, true};
      break;
    case Status::outside_limits:
      break;
    case Status::reduction_failed:
      r = {true, true, false};
      break;
    case Status::stopped:
      switch (analysis.stop) {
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
  return r;
}

}  // namespace kx
