// Every lattice whose two-fold axes are all among the axes found: the
// candidates of an analysis, each a group of half turns of the axes with a
// conventional setting of its lattice and its symmetry-exact cell, in the
// order in which they are listed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "classify/classify.h"
#include "classify/half_turns.h"
#include "classify/ideal_cell.h"
#include "korvex/analysis.h"
#include "search/lattice.h"

namespace korvex::kernel {

// The place of a lattice in the listing's order of symmetry, highest first:
// cF cI cP hP hR tI tP oF oI oC oP mC (and mI, the same lattice in another
// setting) mP aP.  A symbol outside this list goes last of its family.
int symmetry_rank(std::string_view symbol);

// Candidates in the listing order: by symmetry, then by max_delta ascending,
// then by their axes; the triclinic cell last.
void order_candidates(std::vector<korvex::Candidate>& candidates);

// The axes a successful pass stands for (bit i: axis i of `axes`): those it
// used, or for a monoclinic pass only its unique axis (the last it used).
// Nothing when a pass axis is not in the list.
std::optional<std::uint32_t> pass_axes(const korvex::Pass& pass, std::span<const korvex::Axis> axes);

// Fills analysis.candidates of an analysed cell whose chain of passes is
// complete (`chain`, the passes of relax_to_metrical): one candidate for
// every group of axis_groups(analysis.axes) that a classification pass
// gives a setting of a Bravais lattice, then the triclinic reduced cell, in
// the listing order.  `found` holds the axes of analysis.axes, in the same
// order, as the search found them.
//
// The pass of a group is the chain's own successful pass on its axes when
// there is one of the group's crystal family (its figure of merit the
// candidate's largest delta), else the group's axes classified in the
// order a pass of the chain would list them, by length, equal lengths by
// delta (a pass that stops counts as failed and leaves the analysis as it
// is; a pass of another family is no candidate of the group).  The
// candidate takes the pass's cell and matrices as they are when the pass's
// conventional axes are a setting of its lattice for the group (is_setting:
// the symbol one of the 14, and the group seen from the axes its lattice
// system's own).  When they are not, the pass is completed on axes chosen
// from the group's rotations instead, and the candidate takes that cell,
// those matrices and that centring: for a monoclinic group
// monoclinic_setting (b' along the two-fold axis, a' and c' a reduced basis
// of the lattice plane perpendicular to it in the averaged metric); for a
// rhombohedral group the pass's a' and b' with c' the lattice row along the
// three-fold axis.  The chain's monoclinic pass takes as a' and c' the two
// shortest rows within the tolerance of a right angle to the axis; for
// about one monoclinic candidate in eighty one of them is not in that
// plane, and the cell is then no monoclinic cell of the lattice (an axis of
// index product 2 calls for a centred cell, such a pass may give a
// primitive one).  A group of
// another system whose pass has no such axes is left out (the pass takes
// its axes along the group's own two- and four-fold axes there, and none
// has been seen).  So is a group without an ideal cell.
//
// A successful chain pass whose axes make no group of its crystal family is
// no candidate: at the edge of the tolerance the chain can take seven axes
// whose half turns generate no finite group, or three whose group is of
// another system, and name a lattice (hI, hA, tB, ...) that no group of
// half turns belongs to: 185 of 378,000 successful chain passes of
// 217,000 random cells, many of them near special metrics and half of
// those at a tolerance of 5 degrees.  The chain's passes themselves are not
// changed.
//
// The ideal cell is the reduced metric (the input metric carried into the
// reduced axes in double precision) averaged over the group, carried into
// the candidate's conventional axes, which every pass gives as whole rows
// of the reduced basis (ideal_cell_in).  For a degenerate cell (no ideal
// cell from the reduced metric) a chain pass's candidate takes the metric of
// its own cell averaged over its conventional rotations instead, and the
// triclinic cell comes from the reduction itself when the triclinic pass
// fails.
template <class Real>
void list_candidates(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> found,
                     std::span<const ClassifiedPass> chain, const Tolerances<Real>& tolerances,
                     korvex::Analysis& analysis);

}  // namespace korvex::kernel
