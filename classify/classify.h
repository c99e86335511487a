// Metrical symmetry classification, conventional cell and the relaxation
// loop from pseudo to metrical symmetry.
#pragma once

#include "analysis/run.h"

namespace kx {

// One classification pass over the first itel axes.
void korvx03(Run& run, int itel, int ntel, float angm, float angmn, float& maxd);
// Lattice-vector test: num = sum over columns of nint(|x.m(:,j)|) mod modl.
void korvx07(int modl, const Vec3& x, const Mat3& m, int& num);
// The relaxation loop run at the end of korvx01.
void relax(Run& run);

}  // namespace kx
