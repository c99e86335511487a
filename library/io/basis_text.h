// A change of axes as text, written into a buffer (see korvex/basis.h).
#pragma once

#include <cstddef>

#include "korvex/analysis.h"

namespace korvex {

// Room for a term: at most 26 characters (a sign, the shortest text of a
// real and the letter), and the 32 the general conversion of a real is
// given.
inline constexpr std::size_t kTermRoom = 40;
inline constexpr std::size_t kBasisTextRoom = 9 * kTermRoom + 3;

// Writes basis_text(m) at `p`, which has room for kBasisTextRoom
// characters, and returns its end.  The text is printable ASCII without
// quotes or backslashes.  Throws std::invalid_argument for a coefficient
// that is not finite.
char* write_basis_text(char* p, const Matrix& m);

}  // namespace korvex
