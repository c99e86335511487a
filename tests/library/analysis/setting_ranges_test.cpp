// The table of the settings' ranges that the command and the module refuse
// by: it must take what the analysis and the grouping take, and nothing
// more, at every edge of every range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/group.h"
#include "korvex/limits.h"

namespace {

// Values at and beside the ends of every range.
std::vector<double> edges() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> out = {-inf, -1.0, -0.0, 0.0, std::numeric_limits<double>::denorm_min(), 0.5, 1.0, 2.0,
                             inf, std::numeric_limits<double>::quiet_NaN()};
  for (const double end : {korvex::limits::max_crit, korvex::limits::default_metr, korvex::limits::default_crit,
                           korvex::GroupSettings::max_length_tol, korvex::GroupSettings::max_angle_tol, 1.0})
    for (const double v : {std::nextafter(end, 0.0), end, std::nextafter(end, inf)}) out.push_back(v);
  for (int n = -1; n <= korvex::limits::max_derived_index + 1; ++n) out.push_back(n);
  return out;
}

// The analysis' own judgement of one setting at `v`, the others at their defaults.
bool analysis_takes(korvex::Setting setting, double v) {
  korvex::Settings s;
  const auto whole = [v] { return std::floor(v) == v ? static_cast<int>(v) : -1; };
  switch (setting) {
    case korvex::Setting::crit:
      s.crit = v;
      s.metr = 0.0;
      return korvex::settings_fault(s) != korvex::SettingsFault::crit;
    case korvex::Setting::metr:
      s.metr = v;
      return korvex::settings_fault(s) == korvex::SettingsFault::none;
    case korvex::Setting::alpha:
      s.alpha = v;
      return korvex::settings_fault(s) == korvex::SettingsFault::none;
    case korvex::Setting::supercells:
      s.supercells = whole();
      return korvex::settings_fault(s) == korvex::SettingsFault::none;
    case korvex::Setting::subcells:
      s.subcells = whole();
      return korvex::settings_fault(s) == korvex::SettingsFault::none;
    default:
      break;
  }
  // The grouping refuses what is out of range by throwing.
  korvex::GroupSettings g;
  if (setting == korvex::Setting::group_index) g.index = whole();
  if (setting == korvex::Setting::length_tol) g.length_tol = v;
  if (setting == korvex::Setting::angle_tol) g.angle_tol = v;
  try {
    korvex::group_solutions({{1, {5, 5, 5, 90, 90, 90}, 'P'}}, g);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

TEST(SettingRanges, TheTableTakesWhatTheAnalysisAndTheGroupingTake) {
  for (const korvex::Setting setting :
       {korvex::Setting::crit, korvex::Setting::metr, korvex::Setting::alpha, korvex::Setting::supercells,
        korvex::Setting::subcells, korvex::Setting::group_index, korvex::Setting::length_tol,
        korvex::Setting::angle_tol}) {
    for (const double v : edges()) {
      const bool whole_setting = setting == korvex::Setting::supercells || setting == korvex::Setting::subcells ||
                                 setting == korvex::Setting::group_index;
      if (whole_setting && !(std::floor(v) == v && std::fabs(v) < 100)) continue;  // no whole number
      SCOPED_TRACE(korvex::range_text(setting) + " at " + std::to_string(v));
      EXPECT_EQ(korvex::within_range(setting, v), analysis_takes(setting, v));
    }
  }
}

// The grouping's fault names the first setting out of range, as the table judges each.
TEST(SettingRanges, AGroupingNamesItsFirstSettingOutOfRange) {
  struct Case {
    korvex::GroupSettings settings;
    korvex::GroupSettingsFault fault;
  };
  const Case cases[] = {
      {{4, 0.002, 0.2}, korvex::GroupSettingsFault::none},
      {{0, 0.5, 20.0}, korvex::GroupSettingsFault::index},
      {{1, 0.0, 20.0}, korvex::GroupSettingsFault::length_tol},
      {{8, 0.1, std::nan("")}, korvex::GroupSettingsFault::angle_tol},
  };
  for (const Case& c : cases) EXPECT_EQ(korvex::group_settings_fault(c.settings), c.fault);
}

}  // namespace
