/*
 * Defines the date stamp, time stamp and banner functions from the header; each currently throws
 * std::logic_error when called.
 */
#include "texts/texts.h"

#include <stdexcept>

namespace kx {
std::string datenow(const LocalTime&) { throw std::logic_error("not built yet"); }
std::string timenow(const LocalTime&) { throw std::logic_error("not built yet"); }
void korvx02(Run&, OutUnit&, std::string_view) { throw std::logic_error("not built yet"); }
}  // namespace kx
