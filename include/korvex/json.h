// Results as JSON: one object per analysis, members as documented in the
// korvex manual page.  Reals are written as the shortest text that reads back
// to the same value (for a result of the single-precision analysis, to the
// same single-precision number).
#pragma once

#include <string>
#include <string_view>

#include "korvex/analysis.h"

namespace korvex {

// Where a solution of a summary file came from (for `korvex sum`).
struct SolutionSource {
  int solution = 0;   // position in the file, from 1
  std::string title;  // the record's description, trailing blanks removed
};

// The JSON object of one analysis (no end of line); with `source`, the form
// of one line of `korvex sum --json`.
std::string to_json(const Analysis& analysis, const SolutionSource* source = nullptr);
// The JSON object of a summary record that could not be read.
std::string unreadable_json(int solution, int line, std::string_view message);

// The text of a record (a title, a centring letter, any field) as valid
// UTF-8, the characters its JSON string holds: a well-formed UTF-8 sequence
// is kept, every other byte is the Latin-1 character of that code.
std::string utf8_text(std::string_view text);

}  // namespace korvex
