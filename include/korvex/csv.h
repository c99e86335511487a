// Results as comma-separated values: a header row and one row per solution
// of a summary file or per line of a list of cells.  Reals are written in
// full.
#pragma once

#include <string>

#include "korvex/analysis.h"

namespace korvex {

// The header row, with its end of line; the first column is the number of
// the entry, named `numbered` ("solution" or "line").
std::string csv_header(std::string_view numbered = "solution");
// number, status, input letter and cell, reduced cell, result lattice, FOM,
// conventional cell, number of candidates, the verdict's lattice, its rule
// ("uncertainties" or "tolerance") and p; empty fields for what the
// analysis did not reach.
void append_csv_row(std::string& out, int number, const Analysis& analysis);
void append_csv_unreadable(std::string& out, int number);

}  // namespace korvex
