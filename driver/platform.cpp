/*
 * Defines SystemPlatform's clock and pid; each throws std::logic_error when called.
 */
#include "driver/platform.h"

#include <stdexcept>

namespace kx {
LocalTime SystemPlatform::now() const { throw std::logic_error("not built yet"); }
std::int64_t SystemPlatform::pid() const { throw std::logic_error("not built yet"); }
}  // namespace kx
