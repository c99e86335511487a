// Words shared by the korvex command's outputs: the names of crystal systems,
// why a classification pass failed, what stopped an analysis, and how far an
// analysis got.
#pragma once

#include <string>
#include <string_view>

#include "korvex/analysis.h"

namespace kx {

// Why a pass found no lattice, e.g. "the axes do not form a hexagonal lattice".
std::string pass_failure(const korvex::Pass& pass);

// What became of an analysis that is not "analysed" (empty for one that is).
std::string status_message(const korvex::Analysis& analysis);

// The parts of an analysis that were computed, by the status and the point
// where it stopped.
struct Reached {
  bool input_volume = false;
  bool primitive = false;
  bool reduced = false;  // with the axes and the passes
};
Reached reached(const korvex::Analysis& analysis);

}  // namespace kx
