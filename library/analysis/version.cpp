/*
 * Returns the version string that the KORVEX_VERSION_STRING macro fixes at compile time.
 */
#include "korvex/version.h"

namespace korvex {

const char* version() { return KORVEX_VERSION_STRING; }

}  // namespace korvex
