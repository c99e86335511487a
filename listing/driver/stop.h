// An analysis that stopped on an impossible cell ends the run: the driver
// writes "STOP " and the text on the standard error, as the listing programs
// end at such a cell.
#pragma once

#include <stdexcept>
#include <string>

namespace korvex::listing {

struct Stop : std::runtime_error {
  explicit Stop(const std::string& what) : std::runtime_error(what), text(what) {}
  std::string text;
};

}  // namespace korvex::listing
