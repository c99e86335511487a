// A cell brought to about unit volume by a power of two.  Such a scaling is
// exact, and so is the scaling back; the computations that do not depend on
// the size of a cell (the analysis in double precision, the monoclinic
// settings) work on the cell at unit volume, where their products of
// lengths never leave the range of the numbers.
#pragma once

#include <cmath>

#include "korvex/analysis.h"

namespace korvex::kernel {

// The power of two of about the cube root of the volume: of the product of
// the edges' binary orders, a third, rounded.  An edge that is zero or not
// finite has no order and counts as 1.
inline int unit_volume_exponent(const korvex::Cell& cell) {
  int sum = 0;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::isfinite(cell[i]) && cell[i] != 0.0) sum += std::ilogb(cell[i]);
  return static_cast<int>(std::lround(static_cast<double>(sum) / 3.0));
}

// The cell with its edges 2^exponent times as long.
inline korvex::Cell with_edges_scaled(korvex::Cell cell, int exponent) {
  for (std::size_t i = 0; i < 3; ++i) cell[i] = std::ldexp(cell[i], exponent);
  return cell;
}

}  // namespace korvex::kernel
