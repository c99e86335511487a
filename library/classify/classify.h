// Classification of the reduced lattice by its two-fold axes: the crystal
// system and conventional axes that the axes call for, the centring, the
// conventional cell with its transformation from the input cell, and the
// relaxation from pseudo to metrical symmetry with fewer and fewer axes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvex/analysis.h"
#include "search/search.h"

namespace korvex::kernel {

// The tolerances as the kernel of one numerics takes them.
template <class Real>
struct Tolerances {
  Real crit = Real(2.5f);
  Real metr = Real(0.01f);
};

// The largest figure of merit that counts as metrical: the metrical limit,
// and in double precision at least the figure of merit of rounding alone.
template <class Real>
Real metrical_limit(const Tolerances<Real>& tolerances);

// The public record of an axis of the kernel.
template <class Real>
korvex::Axis public_axis(const TwofoldAxisOf<Real>& axis);

// Where an analysis stopped, and the text it stops with.
struct Stopped {
  korvex::StopPoint point = korvex::StopPoint::none;
  std::string_view text;
};

// A classification pass: its public record and, when it succeeded, its
// conventional axes as whole rows in the reduced basis; when it stopped
// (a number of axes that no lattice has, a conventional cell without a
// known centring, an impossible conventional cell), where and why.  A
// pass that stopped did not succeed.
struct ClassifiedPass {
  korvex::Pass pass;
  Matrix3<int> conventional = {};
  std::optional<Stopped> stop;
};

// One classification pass over `axes`, in the pass's order, with their
// angles and perpendicular counts filled in (`range` is the smallest and
// largest angle between them).
template <class Real>
ClassifiedPass classify_pass(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> axes,
                             int axes_found, AngleRangeOf<Real> range, const Tolerances<Real>& tolerances);

// The rest of a pass whose conventional axes are chosen (`conventional`,
// rows in the reduced basis; `axis_count` the axes of the pass, which
// decides the C setting of centred monoclinic and orthorhombic cells; the
// pass's system set): right-handed axes, the centring, the C setting, the
// matrices and the conventional cell, and the pass then succeeds.  Nothing
// happens for a matrix of no or more than four lattice points.
template <class Real>
void complete_pass(const ReducedLatticeOf<Real>& lattice, const Matrix3<Real>& conventional, std::size_t axis_count,
                   ClassifiedPass& out);

// Receives each pass of the relaxation with the axes it classified, in its
// order, with their angles to each other.
template <class Real>
struct PassObserver {
  virtual void classified(std::size_t pass, std::span<const TwofoldAxisOf<Real>> axes) = 0;

 protected:
  ~PassObserver() = default;
};

// The passes from all axes found (`found`, as the search returned them)
// down to the first metrical result (or the pass with no axes), each
// dropping the axes of largest delta.  The last pass may have stopped, and
// the chain then ends with it.
template <class Real>
std::vector<ClassifiedPass> relax_to_metrical(const ReducedLatticeOf<Real>& lattice,
                                              std::span<const TwofoldAxisOf<Real>> found,
                                              const Tolerances<Real>& tolerances,
                                              PassObserver<Real>* observer = nullptr);

// The number of centring vectors that fail the lattice test: the sum over
// the columns j of m of nint(|x.m(:,j)|) mod `modulus`.
template <class Real>
int centring_test(int modulus, const Vector3<Real>& x, const Matrix3<Real>& m);

}  // namespace korvex::kernel
