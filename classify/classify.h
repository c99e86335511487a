// Classification of the reduced lattice by its two-fold axes: the crystal
// system and conventional axes that the axes call for, the centring, the
// conventional cell with its transformation from the input cell, and the
// relaxation from pseudo to metrical symmetry with fewer and fewer axes.
#pragma once

#include <cstddef>
#include <span>

#include "korvex/analysis.h"
#include "search/search.h"

namespace kx {

// One classification pass over `axes`, in the pass's order, with their
// angles and perpendicular counts filled in (`range` is the smallest and
// largest angle between them).  `reached` follows the pass so that a stop
// can tell where it happened.  Throws Stop for a number of axes that no
// lattice has, for a conventional cell without a known centring and for an
// impossible conventional cell.
void classify_pass(const ReducedLattice& lattice, std::span<const TwofoldAxis> axes, int axes_found,
                   AngleRange range, const korvex::Settings& settings, korvex::Pass& pass,
                   korvex::StopPoint& reached);

// The rest of a pass whose conventional axes are chosen (`conventional`,
// rows in the reduced basis; `family` the listing's LAT0; `axis_count` the
// axes of the pass, which decides the C setting of centred monoclinic and
// orthorhombic cells): right-handed axes, the centring, the C setting, the
// matrices and the conventional cell, and `pass` then succeeds.  Nothing
// happens for a matrix of no or more than four lattice points.  Throws Stop
// for a centring that is not known or an impossible cell.
void complete_pass(const ReducedLattice& lattice, const Mat3& conventional, char family, std::size_t axis_count,
                   korvex::Pass& pass, korvex::StopPoint& reached);

// The passes from all axes found down to the first metrical result (or the
// pass with no axes), each dropping the axes of largest delta.  The passes
// go to out.passes from index 0 on, whose elements are reused; `passes`
// counts them, also when a pass stops.
void relax_to_metrical(const ReducedLattice& lattice, AxisSearch& search, const korvex::Settings& settings,
                       std::vector<korvex::Pass>& out, std::size_t& passes, korvex::StopPoint& reached);

// The number of centring vectors that fail the lattice test: the sum over
// the columns j of m of nint(|x.m(:,j)|) mod `modulus`.
int centring_test(int modulus, const Vec3& x, const Mat3& m);

}  // namespace kx
