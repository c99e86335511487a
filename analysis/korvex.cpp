#include "analysis/korvex.h"

namespace kx {

// The analysis body arrives with the axis search; for now a solution leaves
// ResultCell as it is.
void korvex(Run&) {}

}  // namespace kx
