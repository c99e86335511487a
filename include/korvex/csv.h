// Results as comma-separated values: a header row and one row per solution
// of a summary file or per line of a list of cells.  Reals are written in
// full.
#pragma once

#include <string>

#include "korvex/analysis.h"
#include "korvex/group.h"

namespace korvex {

// The header row, with its end of line; the first column is the number of
// the entry, named `numbered` ("solution" or "line"), the last its name,
// `named` ("title" of a summary's record, "id" of a list's line).
std::string csv_header(std::string_view numbered = "solution", std::string_view named = "title");
// number, status, input letter and cell, reduced cell, result lattice, FOM,
// conventional cell, number of candidates, the verdict's lattice, its rule
// ("uncertainties" or "tolerance") and p; then, added after those, whether
// the result is metrical ("true" or "false"), its basis from the input axes
// and its volume, the message of an entry not analysed, and the entry's
// name; empty fields for what the analysis did not reach.
void append_csv_row(std::string& out, int number, const Analysis& analysis, std::string_view name = {});
// An entry that could not be read: its number, "unreadable", the reason in
// the message column and its name where it has one.
void append_csv_unreadable(std::string& out, int number, std::string_view why = {}, std::string_view name = {});

// The groups of a summary's solutions: a header row, then one row per
// group: its number, status, lattice and FOM of its first solution, its
// reduced cell and volume (empty where not reached), its solutions parted
// by blanks, and its relations to other groups ("supercell 2 of 1; ...").
std::string csv_group_header();
void append_csv_row(std::string& out, const SolutionGroup& group);

}  // namespace korvex
