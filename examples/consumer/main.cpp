// The lattice of a nearly cubic cell, with the default tolerances.
#include <iostream>
#include <korvex/analysis.h>
#include <korvex/json.h>

int main() {
  const korvex::SolutionAnalysis a = korvex::analyse({5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.5f}, 'P');
  const korvex::Pass* result = a.result();
  std::cout << (result ? korvex::bravais_symbol(*result) : "none") << ' ' << (result ? result->fom : 0.0f) << '\n';
  std::cout << korvex::to_json(a) << '\n';
  return result ? 0 : 1;
}
