// The equalities of the lattice characters as the distance reads them from
// the table (see korvex/characters.h).
#pragma once

#include <array>
#include <span>

namespace korvex::kernel {

// An equality sum_k c[k] x[k] = 0 over the scalars A B C D E F.
using CharacterEquality = std::array<int, 6>;

// The equalities of character `number` (1 to 44), without its signs.
std::span<const CharacterEquality> character_equalities(int number);

}  // namespace korvex::kernel
