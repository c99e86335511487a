#include "search/reduce.h"

#include <stdexcept>

namespace kx {
void korvx04(AnalysisState&, int) { throw std::logic_error("not built yet"); }
bool reduced(AnalysisState&, int, Mat3&) { throw std::logic_error("not built yet"); }
}  // namespace kx
