// An impossible cell met in the middle of the analysis of a solution.  The
// analysis records it in its result; the listing programs then end the
// process with "STOP " and the text.
#pragma once

#include <stdexcept>
#include <string>

namespace korvex::kernel {

struct Stop : std::runtime_error {
  explicit Stop(const std::string& what) : std::runtime_error(what), text(what) {}
  std::string text;
};

}  // namespace korvex::kernel
