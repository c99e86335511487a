// Results as JSON: one object per analysis, members as documented in the
// korvex manual page.  Reals are written as the shortest text that reads back
// to the same value (for a result of the single-precision analysis, to the
// same single-precision number).
#pragma once

#include <string>
#include <string_view>

#include "korvex/analysis.h"
#include "korvex/group.h"

namespace korvex {

// Where a cell came from: a solution of a summary file (`korvex sum`), or a
// line of a plain list of cells (`korvex cells`).
struct SolutionSource {
  int solution = 0;   // position in a summary file, from 1; 0 for none
  std::string title = {};  // the record's description, trailing blanks removed
  int line = 0;       // the line of a list of cells, from 1; 0 for none
  std::string id = {};     // the identifier written on that line; empty for none
};

// How the writer writes: by default as the korvex command does.  With
// `whole_reals_with_point`, a real whose shortest text is a whole number
// gets ".0" (90.0, not 90), so that a reader tells reals from integers by
// their text alone (Python's json.loads makes every real a float).
struct JsonOptions {
  bool whole_reals_with_point = false;
};

// The JSON object of one analysis (no end of line); with `source`, the form
// of one line of `korvex sum --json` (solution and title first) or of
// `korvex cells --json` (line first).
std::string to_json(const Analysis& analysis, const SolutionSource* source = nullptr, JsonOptions options = {});
// The same appended to `out`.
void append_json(std::string& out, const Analysis& analysis, const SolutionSource* source = nullptr,
                 JsonOptions options = {});
// The JSON object of a group of solutions (one line of `korvex group
// --json`): {group, solutions, status, lattice, fom, reduced {cell,
// volume}, related [{group, relation, index}]}; status is that of the
// analysis of its first solution, lattice, fom and reduced are null where
// that analysis did not get so far.  Reals as in the analysis' JSON, single
// precision ones as the shortest text of their single-precision number.
std::string to_json(const SolutionGroup& group, JsonOptions options = {});
void append_json(std::string& out, const SolutionGroup& group, JsonOptions options = {});
// The JSON object of a member of a group (one line of `korvex group
// --members`): {solution, group, to_group, basis, misfit {edge, angle},
// monoclinic}; monoclinic the C and I settings of a centred monoclinic
// group's setting as the member's axes give them ([{centring, cell,
// from_input, basis}], null for any other), and all four null for a
// solution not placed.
std::string to_json(const GroupMember& member, const SolutionGroup& group);
void append_json(std::string& out, const GroupMember& member, const SolutionGroup& group);

// The JSON object of a summary record or a line that could not be read; a
// solution of 0 is left out (a line of a list of cells), and so is an
// empty identifier.
std::string unreadable_json(int solution, int line, std::string_view message, std::string_view id = {});

// The text of a record (a title, a centring letter, any field) as valid
// UTF-8, the characters its JSON string holds: a well-formed UTF-8 sequence
// is kept, every other byte is the Latin-1 character of that code.
std::string utf8_text(std::string_view text);

}  // namespace korvex
