// `korvex test`: the analysis run on the built-in test lattices, one lattice
// character each, with the verdict whether it gave their lattices.
#pragma once

#include <ostream>

#include "korvex/analysis.h"

namespace korvex::command {

// Which lattices: one (1 to 44), all (0), all with their supercells (-1)
// or subcells (-2) of index 2 to `index`.
struct TestRequest {
  int which = 0;
  int index = 2;
  bool json = false;
};

// Runs the test and writes its report; returns the exit status: 0 when
// every lattice agreed, 1 when one did not, 2 when the output failed.
int run_test(const TestRequest& request, korvex::Settings settings, std::ostream& out, std::ostream& err);

}  // namespace korvex::command
