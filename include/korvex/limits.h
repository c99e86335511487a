// The settings a caller gives the analysis and the grouping by name, the
// range each takes and the words that refuse a value: one table, from the
// limits themselves, that the korvex command and the Python module both
// refuse by.  A message is the caller's name of the setting, the value as
// the caller shows it, and these words: "--crit: '11' is out of range
// (above 0, at most 10 degrees)", "crit: 11.0 is out of range (...)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvex/analysis.h"
#include "korvex/group.h"
#include "korvex/uncertainty.h"

namespace korvex {

// A setting given by name.
enum class Setting : std::uint8_t {
  crit,         // Settings::crit: above 0, at most limits::max_crit degrees
  metr,         // Settings::metr: at least 0, at most crit
  alpha,        // Settings::alpha: above 0, below 1
  supercells,   // Settings::supercells: 0 to limits::max_derived_index
  subcells,     // Settings::subcells: the same
  group_index,  // GroupSettings::index: 1 to limits::max_derived_index
  length_tol,   // GroupSettings::length_tol: above 0, at most max_length_tol
  angle_tol,    // GroupSettings::angle_tol: above 0, at most max_angle_tol degrees
  default_su,   // DefaultSu: edges relative 0 to max_default_edge_su, angles 0 to max_default_angle_su
};

// Whether `value` is within the range of a setting of one number (every
// setting but default_su); metr's range ends at `crit`.  False for NaN.
bool within_range(Setting setting, double value, double crit = limits::default_crit);

// The range of a setting in words, e.g. "above 0, at most 10 degrees",
// "0 to 8"; metr's names the two-fold tolerance as `crit_name` does
// ("--crit", "crit").
std::string range_text(Setting setting, std::string_view crit_name = "crit");
// "is out of range (" range_text ")".
std::string out_of_range_text(Setting setting, std::string_view crit_name = "crit");
// "is out of range (least to most)": a whole number of another range.
std::string out_of_range_text(int least, int most);

// A value that is no number of the kind the setting takes.
inline constexpr std::string_view kNotANumber = "is not a number";
inline constexpr std::string_view kNotAWholeNumber = "is not a whole number";

// The default metr above a crit given, e.g. "the default 0.01 is above
// --crit '0.005'; give a --metr of at most --crit": the names and the crit
// as the caller shows them.
std::string default_metr_above_text(std::string_view metr_name, std::string_view crit_name,
                                    std::string_view crit_shown);

// Which setting of a grouping is out of its range, the first of index,
// length_tol, angle_tol; none when all are within.
enum class GroupSettingsFault : std::uint8_t { none, index, length_tol, angle_tol };
GroupSettingsFault group_settings_fault(const GroupSettings& settings);

// The centring letters a caller may give, and the words for another text:
// "is not one of P A B C I F R".
inline constexpr std::string_view kCentringLetters = "PABCIFR";

// A cell value outside the limits of the precision:
// "is outside the limits (edges above 0, finite)" (see limits_text).
std::string outside_limits_text(CellPart part, Precision precision);

}  // namespace korvex
