// The analysis of one solution, from the summary record to the closing block.
#pragma once

#include "analysis/run.h"

namespace kx {

void korvex(Run& run);

}  // namespace kx
