#include "classify/classify.h"

#include <stdexcept>

namespace kx {
void korvx03(Run&, int, int, float, float, float&) { throw std::logic_error("not built yet"); }
void korvx07(int, const Vec3&, const Mat3&, int&) { throw std::logic_error("not built yet"); }
void relax(Run&) { throw std::logic_error("not built yet"); }
}  // namespace kx
