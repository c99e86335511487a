// The lattice of a nearly cubic cell, with the default tolerances, in the
// library's double precision.
#include <iostream>
#include <korvex/analysis.h>
#include <korvex/json.h>

int main() {
  const korvex::Analysis a = korvex::analyse({5.0, 5.0, 5.0, 90.0, 90.0, 90.5}, 'P');
  const korvex::Pass* result = a.result();
  std::cout << (result ? result->lattice() : "none") << ' ' << (result ? result->fom : 0.0) << '\n';
  std::cout << korvex::to_json(a) << '\n';
  return result ? 0 : 1;
}
