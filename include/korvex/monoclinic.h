// The two settings of a centred monoclinic lattice: the C-centred and the
// body-centred (I) cell, both with the unique axis b.  Which of them a
// crystallographer takes is a matter of convention; the one whose beta is
// nearer 90 degrees is usually preferred.
#pragma once

#include <array>
#include <string>

#include "korvex/analysis.h"

namespace korvex {

// MonoclinicSetting and MonoclinicSettings are in analysis.h: the result
// holds the settings of its passes and candidates.

// Whether a lattice has the two settings: a monoclinic cell centred C, A
// or I (mC, mI).
constexpr bool has_monoclinic_settings(CrystalSystem system, Centring centring) {
  return system == CrystalSystem::monoclinic &&
         (centring == Centring::C || centring == Centring::A || centring == Centring::I);
}

// Whether the lattice of a conventional cell has the two settings: a
// centred monoclinic lattice whose cell has a volume, as
// monoclinic_settings needs.  A degenerate cell (a flat one, which single
// precision analyses) has none, and shows none.
bool has_monoclinic_settings(CrystalSystem system, Centring centring, const Cell& conventional);

// The C and the I setting of the centred monoclinic lattice of a
// conventional cell with the unique axis b (`conventional`, its axes
// `from_input` in terms of the input axes, and its centring C, A or I): the
// one whose beta is nearer 90 degrees first, the C setting first when they
// are equally near.  Each setting has the shortest a and c that its
// centring allows (the least a^2 + c^2, then beta nearest 90), beta not
// below 90 degrees, and axes of the same handedness as the given ones.
// Both share the axis b: the same vector, which is the given b or, where
// the C setting needs it for beta and the handedness, -b.  The settings
// depend only on the lattice and that axis, so the settings of either of
// them are the settings themselves.  Throws std::invalid_argument for
// another centring or a cell that is not positive definite.
MonoclinicSettings monoclinic_settings(const Cell& conventional, const Matrix& from_input,
                                                     Centring centring);

}  // namespace korvex
