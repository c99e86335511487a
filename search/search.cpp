#include "search/search.h"

#include <stdexcept>

namespace kx {
void korvx01(Run&, int, int) { throw std::logic_error("not built yet"); }
void korvx05(AnalysisState&, int, float&, float&) { throw std::logic_error("not built yet"); }
void korvx08(AnalysisState&, int, int) { throw std::logic_error("not built yet"); }
void korvx06(Run&, int) { throw std::logic_error("not built yet"); }
}  // namespace kx
