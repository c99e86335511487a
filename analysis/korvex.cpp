#include "analysis/korvex.h"

#include <stdexcept>

namespace kx {
void korvex(Run&) { throw std::logic_error("not built yet"); }
}  // namespace kx
