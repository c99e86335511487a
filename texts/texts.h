// The front page of the listing and its date and time stamps.
#pragma once

#include <string>
#include <string_view>

#include "analysis/run.h"
#include "driver/platform.h"

namespace kx {

std::string datenow(const LocalTime& t);  // 7 characters, e.g. 05Mar26
std::string timenow(const LocalTime& t);  // 8 characters, e.g. 07:04:09
// The banner and help texts, once per run, on `unit`.
void korvx02(Run& run, OutUnit& unit, std::string_view version);

}  // namespace kx
