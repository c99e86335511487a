// Results as comma-separated values: a header row and one row per solution
// of a summary file.  Reals are written in full.
#pragma once

#include <string>

#include "korvex/analysis.h"

namespace korvex {

// The header row, with its end of line.
std::string csv_header();
// solution, status, input letter and cell, reduced cell, result lattice,
// FOM, conventional cell; empty fields for what the analysis did not reach.
void append_csv_row(std::string& out, int solution, const Analysis& analysis);
void append_csv_unreadable(std::string& out, int solution);

}  // namespace korvex
