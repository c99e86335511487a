// The korvex command's output for people: the whole analysis of one cell,
// and one aligned line per solution of a summary file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/group.h"

namespace korvex::command {

// Cells, two-fold axes, the chain of passes and the result of one analysis.
std::string cell_report(const korvex::Analysis& analysis);

// The 44 lattice characters, one line each: conditions, lattice, distance
// from the analysis' reduced cell and conventional axes in terms of the
// input axes; empty where the reduced cell was not reached.
std::string characters_table(const korvex::Analysis& analysis);

// The two heading lines over the solution lines.
std::string sum_heading(std::string_view numbered = "solution", bool candidates = true);
// One line: number, input letter and cell, reduced cell, chain, result,
// and last the identifier `id` of a list's line, where it has one.
void append_sum_line(std::string& out, int solution, const korvex::Analysis& analysis, std::string_view id = {});
// The line of a record that could not be read (`line` 0: an entry that is a
// line itself), with its identifier where it has one.
void append_sum_unreadable(std::string& out, int solution, int line, std::string_view message,
                           std::string_view id = {});

// The groups of a summary's solutions: for each its lattice, figure of
// merit, reduced cell and solutions, and its relations to other groups.
std::string group_report(const std::vector<korvex::SolutionGroup>& groups, std::size_t solutions,
                         const korvex::GroupSettings& grouping);

// "cP 0.500 > oC 0.000": the successful passes with their figures of merit.
std::string chain_text(const korvex::Analysis& analysis);

}  // namespace korvex::command
