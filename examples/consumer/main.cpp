// The lattice of a nearly cubic cell, with the default tolerances, in the
// library's double precision; its supercells of index 2, and two settings of
// one lattice grouped as one.
#include <iostream>
#include <korvex/analysis.h>
#include <korvex/basis.h>
#include <korvex/cells.h>
#include <korvex/csv.h>
#include <korvex/derived.h>
#include <korvex/group.h>
#include <korvex/json.h>
#include <korvex/lines.h>
#include <korvex/monoclinic.h>
#include <korvex/summary.h>
#include <korvex/trace.h>
#include <korvex/version.h>
#include <string>

int main() {
  korvex::Settings settings;
  settings.supercells = 2;
  const korvex::Analysis a = korvex::analyse({5.0, 5.0, 5.0, 90.0, 90.0, 90.5}, 'P', settings);
  const korvex::Pass* result = a.result();
  std::cout << (result ? result->lattice() : "none") << ' ' << (result ? result->fom : 0.0) << ' '
            << (result ? result->basis : "") << ", " << a.derived.size() << " supercells\n";
  std::cout << korvex::to_json(a) << '\n';
  const std::vector<korvex::SolutionCell> cells = {{1, {4.1, 4.1, 5.8, 90, 90, 90}, 'P'},
                                                   {2, {4.1, 5.8, 4.1, 90, 90, 90}, 'P'}};
  const std::vector<korvex::SolutionGroup> groups = korvex::group_solutions(cells);
  std::cout << groups.size() << " group: " << korvex::to_json(groups.front()) << '\n';
  // The headers and the linked library are of one version.
  std::cout << "korvex " << korvex::version() << " (headers " << KORVEX_VERSION_MAJOR << '.' << KORVEX_VERSION_MINOR
            << '.' << KORVEX_VERSION_PATCH << ")\n";
  const bool same_version = std::string(korvex::version()) == KORVEX_VERSION_STRING;
  return result && groups.size() == 1 && same_version ? 0 : 1;
}
