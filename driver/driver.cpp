#include "driver/driver.h"

#include <stdexcept>

namespace kx {
int run_program(const RunOptions&) { throw std::logic_error("not built yet"); }
int program_main(Revision, int, char**) { throw std::logic_error("not built yet"); }
}  // namespace kx
