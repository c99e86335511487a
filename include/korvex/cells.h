// Plain lists of cells: one cell per line, "a b c alpha beta gamma [letter
// [identifier]]", the values separated by blanks, tabs or commas.  A "#"
// starts a comment; a blank line (or one holding a comment only) has no
// cell.  The identifier of a cell is the text after its letter, else its
// comment: "5.43 5.43 5.43 90 90 90 F Si-std" or "... 90 # Si-std".  A value may
// carry a standard uncertainty in the crystallographic notation, 5.4307(3)
// (see uncertainty.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/uncertainty.h"

namespace korvex {

// What one line of a list holds.
struct CellLine {
  enum class Kind : std::uint8_t { cell, empty, unreadable };
  Kind kind = Kind::empty;
  Cell cell = {};
  char centring = 'P';
  std::string reason;  // why an unreadable line cannot be read
  std::string id;      // the text after the centring letter, else after "#"; may be empty
  WrittenSu su;        // the s.u.s written with the values, and their rounding
};

// The words of a line (without its comment) parted as a list's line is:
// by blanks, tabs or commas, the same throughout; after six words and a
// letter, the rest of the line is the identifier, kept as written.  A
// reason when the line cannot be parted.
struct CellWords {
  std::vector<std::string_view> words;
  std::string_view id;
  std::string reason;
};
CellWords split_cell_line(std::string_view line);

// The line (without its end of line), its numbers read as the precision
// reads them: doubles, or the single-precision numbers the listing programs
// read.  A value written as non-zero that is too small to hold is read as
// outside the limits (NaN, as a value too large is infinite), never as the
// zero that takes a default.  A line whose values are parted by commas in
// some places and by blanks alone in others ("12,5 14,2 25,6") cannot be
// read; the separator before a last letter may be either.  `first`: the
// first line of its file, where a UTF-8 byte-order mark is skipped.
CellLine parse_cell_line(std::string_view line, Precision precision = Precision::double_precision,
                         bool first = false);

}  // namespace korvex
