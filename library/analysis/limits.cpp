// The ranges of the settings a caller gives, and their words.
#include "korvex/limits.h"

#include <charconv>

namespace korvex {

namespace {

// A limit as the messages write it: its shortest decimal ("10", "0.1").
std::string number_text(double value) {
  // Without a format, to_chars writes the shortest decimal that reads back as the same double, and
  // ptr marks where the writing ended, so the string holds only the written characters.
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// Both bounds are printed as whole numbers: least 1 and most 3 give "1 to 3".
std::string whole_range_text(int least, int most) { return std::to_string(least) + " to " + std::to_string(most); }

// The unit is appended directly, so it carries its own leading space, as " degrees", or is empty:
// most 0.1 with unit "" gives "above 0, at most 0.1".
std::string above_zero_at_most(double most, std::string_view unit) {
  return "above 0, at most " + number_text(most) + std::string(unit);
}

}  // namespace

// The bounds here match the words of range_text case by case. The crit argument is read only for
// metr, whose upper bound is the crit the caller passes: metr 2 with crit 1.5 is out of range.
bool within_range(Setting setting, double value, double crit) {
  switch (setting) {
    case Setting::crit:
      return value > 0.0 && value <= limits::max_crit;
    case Setting::metr:
      return value >= 0.0 && value <= crit;
    case Setting::alpha:
      return value > 0.0 && value < 1.0;
    case Setting::supercells:
    case Setting::subcells:
      return value >= 0.0 && value <= limits::max_derived_index;
    case Setting::group_index:
      return value >= 1.0 && value <= limits::max_derived_index;
    case Setting::length_tol:
      return value > 0.0 && value <= GroupSettings::max_length_tol;
    case Setting::angle_tol:
      return value > 0.0 && value <= GroupSettings::max_angle_tol;
    // default_su has two ranges, one for edges and one for angles, so no single value fits it, and
    // this function returns false for it.
    case Setting::default_su:
      break;
  }
  return false;
}

// The words go inside the parentheses of out_of_range_text; crit_name is used only for metr, whose
// upper bound is that setting.
std::string range_text(Setting setting, std::string_view crit_name) {
  switch (setting) {
    case Setting::crit:
      return above_zero_at_most(limits::max_crit, " degrees");
    case Setting::metr:
      return "at least 0, at most " + std::string(crit_name);
    case Setting::alpha:
      return "above 0, below 1";
    case Setting::supercells:
    case Setting::subcells:
      return whole_range_text(0, limits::max_derived_index);
    case Setting::group_index:
      return whole_range_text(1, limits::max_derived_index);
    case Setting::length_tol:
      return above_zero_at_most(GroupSettings::max_length_tol, "");
    case Setting::angle_tol:
      return above_zero_at_most(GroupSettings::max_angle_tol, " degrees");
    case Setting::default_su:
      return "edges relative 0 to " + number_text(limits::max_default_edge_su) + ", angles 0 to " +
             number_text(limits::max_default_angle_su) + " degrees";
  }
  return {};
}

std::string out_of_range_text(Setting setting, std::string_view crit_name) {
  return "is out of range (" + range_text(setting, crit_name) + ")";
}

std::string out_of_range_text(int least, int most) {
  return "is out of range (" + whole_range_text(least, most) + ")";
}

// The text names the crit twice, once with its shown value and once as the bound on metr.
std::string default_metr_above_text(std::string_view metr_name, std::string_view crit_name,
                                    std::string_view crit_shown) {
  const std::string crit(crit_name);
  return "the default " + number_text(limits::default_metr) + " is above " + crit + " " + std::string(crit_shown) +
         "; give a " + std::string(metr_name) + " of at most " + crit;
}

// The checks run in this order and return at the first failure, so only one fault is reported even
// when several settings are out of range.
GroupSettingsFault group_settings_fault(const GroupSettings& g) {
  if (!within_range(Setting::group_index, g.index)) return GroupSettingsFault::index;
  if (!within_range(Setting::length_tol, g.length_tol)) return GroupSettingsFault::length_tol;
  if (!within_range(Setting::angle_tol, g.angle_tol)) return GroupSettingsFault::angle_tol;
  return GroupSettingsFault::none;
}


std::string outside_limits_text(CellPart part, Precision precision) {
  return "is outside the limits " + std::string(limits_text(part, precision));
}

}  // namespace korvex
