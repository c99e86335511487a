// A change of axes as text: the rows of a matrix from the input axes as
// combinations of a, b and c, e.g. "a+b,-a+b,2c" or "1/2a+1/2b,-1/2a+1/2b,c".
#pragma once

#include <string>
#include <string_view>

#include "korvex/analysis.h"

namespace korvex {

// The rows of `m` (new axis i in terms of the old axes a, b, c), separated
// by commas.  A coefficient is written as a whole number ("2a", "-a"), as a
// fraction of denominator up to basis_max_denominator ("1/2a", "-2/3c") when
// it is one within basis_fraction_tolerance (so that a matrix of the
// single-precision analysis, whose thirds are 0.333333, reads as thirds),
// and otherwise in the shortest decimal form that reads back to it
// ("0.123a").  Coefficients of zero are left out; a row of zeros is "0".
// Throws std::invalid_argument for a coefficient that is not finite.
std::string basis_text(const Matrix& m);

inline constexpr int basis_max_denominator = 48;
inline constexpr double basis_fraction_tolerance = 1e-5;  // relative to the coefficient, at least absolute

// The matrix of a basis text: three rows separated by commas, each a sum
// of terms [sign][number]letter with the letter a, b or c (each at most once
// in a row), the number whole, a fraction p/q or decimal; or a row "0".
// Blanks between the parts are allowed.  Throws std::invalid_argument,
// naming the place and what was expected, for any other text.
Matrix basis_matrix(std::string_view text);

}  // namespace korvex
