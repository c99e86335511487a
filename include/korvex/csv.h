// Results as comma-separated values: a header row and one row per solution
// of a summary file or per line of a list of cells.  Reals are written in
// full.
#pragma once

#include <string>

#include "korvex/analysis.h"
#include "korvex/group.h"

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

// The groups of a summary's solutions: a header row, then one row per
// group: its number, status, lattice and FOM of its first solution, its
// reduced cell and volume (empty where not reached), its solutions parted
// by blanks, and its relations to other groups ("supercell 2 of 1; ...").
std::string csv_group_header();
void append_csv_row(std::string& out, const SolutionGroup& group);

}  // namespace korvex
