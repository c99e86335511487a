// Classification of the reduced lattice by its two-fold axes.  The number of
// axes calls for a crystal system; the arrangement of the axes must bear it
// out, and gives the conventional axes.  The centring follows from the
// determinant of the conventional axes and the lattice test, centred
// monoclinic and orthorhombic cells are put into their C setting, and the
// conventional cell comes from the metric of the input cell.
#include "classify/classify.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>


namespace korvex::kernel {

using korvex::CrystalSystem;

namespace {

template <class Real>
Real dot3(const Vector3<Real>& a, const Vector3<Real>& b) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

template <class Real>
Vector3<Real> as_vector(const korvex::Row& row) {
  return {static_cast<Real>(row[0]), static_cast<Real>(row[1]), static_cast<Real>(row[2])};
}

template <class Real>
void negate(Vector3<Real>& v) {
  for (Real& x : v) x = -x;
}

// Rows from 0.
template <class Real>
void set_row(Matrix3<Real>& m, std::size_t i, const Vector3<Real>& v) {
  m[i] = v;
}

template <class Real>
void negate_row(Matrix3<Real>& m, std::size_t i) {
  for (Real& x : m[i]) x = -x;
}

// The conventional axes chosen for a pass, as rows in the reduced basis.
template <class Real>
struct Choice {
  CrystalSystem system = CrystalSystem::triclinic;
  Matrix3<Real> axes = {};
};

// Triclinic: the reduced axes are the conventional axes.
template <class Real>
bool triclinic(Choice<Real>& c) {
  c.system = CrystalSystem::triclinic;
  c.axes = identity3<Real>();
  return true;
}

// Monoclinic: b' is the last axis of the list; a' and c' are the two
// shortest candidate rows perpendicular to it.
template <class Real>
bool monoclinic(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> axes, Real crit,
                Choice<Real>& c) {
  c.system = CrystalSystem::monoclinic;
  const TwofoldAxisOf<Real>& unique = axes.back();
  const Real ydum = std::cos((Real(90) - crit) * Numerics<Real>::deg_to_rad);

  // The rows perpendicular to the axis: those within the tolerance of a
  // right angle to it, or in double precision the rows of the lattice plane
  // of its reciprocal row, which are perpendicular to it as far as it is an
  // axis.  (In a long cell a row of the tolerance may be far from that
  // plane, and even lie in the plane of the axis and another such row.)
  const auto perpendicular = [&](int k) {
    if constexpr (Numerics<Real>::monoclinic_rows_in_the_plane) {
      const korvex::Row& u = kCandidateRowTable[static_cast<std::size_t>(k)];
      const korvex::Row& h = unique.reciprocal;
      return u[0] * h[0] + u[1] * h[1] + u[2] * h[2] == 0;
    } else {
      const RowVectorOf<Real>& row = lattice.rows[static_cast<std::size_t>(k)];
      return std::fabs(dot3(row.r, unique.unit) / row.length) <= ydum;
    }
  };
  Real d1 = std::numeric_limits<Real>::max(), d2 = d1;
  int k1 = -1, k2 = -1;  // candidate rows in the first and the second slot
  for (int k = 0; k < kCandidateRows; ++k) {
    const RowVectorOf<Real>& row = lattice.rows[static_cast<std::size_t>(k)];
    if (!perpendicular(k)) continue;
    if (row.length < d1) {
      d2 = d1;
      k2 = k1;
      d1 = row.length;
      k1 = k;
    } else if (row.length <= d2) {
      d2 = row.length;
      k2 = k;
    }
  }
  // Without two perpendicular rows there is no monoclinic cell to build.
  if (k1 < 0 || k2 < 0) return false;

  const auto a = static_cast<std::size_t>(k1), b = static_cast<std::size_t>(k2);
  Matrix3<Real>& m = c.axes;
  set_row(m, 0, as_vector<Real>(kCandidateRowTable[a]));
  set_row(m, 1, as_vector<Real>(unique.direct));
  set_row(m, 2, as_vector<Real>(kCandidateRowTable[b]));
  // The monoclinic angle between a' and c' is made obtuse.
  if (dot3(lattice.rows[a].r, lattice.rows[b].r) >= Real(0)) negate_row(m, 2);
  if (determinant(m) <= Real(0)) negate_row(m, 1);
  return true;
}

// Rhombohedral: a' and b' are the first and the third axis, c' runs along
// the three-fold axis; the hexagonal cell is put into the obverse setting.
template <class Real>
bool rhombohedral(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> axes,
                  Choice<Real>& c) {
  Matrix3<Real>& m = c.axes;
  const Vector3<Real> a = as_vector<Real>(axes[0].direct);
  Vector3<Real> b = as_vector<Real>(axes[2].direct);
  const Vector3<Real> u1 = axes[0].unit;
  Vector3<Real> u2 = axes[2].unit;
  if (dot3(u1, u2) >= Real(0)) {
    negate(b);
    negate(u2);
  }
  const Vector3<Real> w = {u1[1] * u2[2] - u1[2] * u2[1], u1[2] * u2[0] - u1[0] * u2[2],
                           u1[0] * u2[1] - u1[1] * u2[0]};
  const Matrix3<Real>& rb = lattice.reciprocal_frame;
  Vector3<Real> three_fold;
  for (std::size_t j = 0; j < 3; ++j) three_fold[j] = (w[0] * rb[0][j] + w[1] * rb[1][j]) + w[2] * rb[2][j];
  set_row(m, 0, a);
  set_row(m, 1, b);
  set_row(m, 2, three_fold);
  // Scale c' so that the hexagonal cell holds three lattice points.
  const Real det = determinant(m);
  for (std::size_t j = 0; j < 3; ++j) m[2][j] = std::round((Real(3) * m[2][j]) / det);

  const Vector3<Real> obverse = {Real(2), Real(1), Real(1)};
  if (centring_test(3, obverse, m) == 0) return true;
  // A half turn about c' turns the reverse setting into the obverse one.
  negate_row(m, 0);
  negate_row(m, 1);
  return centring_test(3, obverse, m) == 0;
}

// Orthorhombic, tetragonal and hexagonal: the unique axis must be
// perpendicular to all other axes, a' and b' must meet at `angle`.
template <class Real>
bool unique_axis_and_base(std::span<const TwofoldAxisOf<Real>> axes, Real crit, Real angle, Choice<Real>& c) {
  const int n = static_cast<int>(axes.size());
  const int n90 = n - 1;
  bool unique_found = false;
  for (const TwofoldAxisOf<Real>& axis : axes) {
    if (axis.perpendicular == n90) unique_found = true;
  }
  if (!unique_found) return false;

  const Real ydum1 = std::cos((angle - crit) * Numerics<Real>::deg_to_rad);
  const Real ydum2 = std::cos((angle + crit) * Numerics<Real>::deg_to_rad);
  Matrix3<Real>& m = c.axes;
  Vector3<Real> ua = {}, ub = {};
  int others = 0;
  for (int i = 1; i <= n; ++i) {
    const TwofoldAxisOf<Real>& axis = axes[static_cast<std::size_t>(i - 1)];
    if (axis.perpendicular < 2) return false;
    int slot = 0;
    if (n < 4) {
      slot = i;
    } else if (axis.perpendicular == n90) {
      slot = 3;
    } else {
      ++others;
      if (others <= 2) slot = others;
    }
    if (slot == 0) continue;
    set_row(m, static_cast<std::size_t>(slot - 1), as_vector<Real>(axis.direct));
    if (slot == 1) ua = axis.unit;
    if (slot == 2) ub = axis.unit;
  }
  // Tetragonal and hexagonal need two axes besides the unique one.
  if (n >= 4 && others < 2) return false;

  Real d = dot3(ua, ub);
  if (d >= Real(0)) {
    negate_row(m, 1);
    d = -d;
  }
  return !(d > ydum1 || d < ydum2);
}

// Cubic: the three axes perpendicular to four others are the four-fold axes.
template <class Real>
bool cubic(std::span<const TwofoldAxisOf<Real>> axes, Choice<Real>& c) {
  c.system = CrystalSystem::cubic;
  int count = 0;
  for (const TwofoldAxisOf<Real>& axis : axes) {
    if (axis.perpendicular != 4) continue;
    ++count;
    if (count <= 3) set_row(c.axes, static_cast<std::size_t>(count - 1), as_vector<Real>(axis.direct));
  }
  return count == 3;
}

// Whether a lattice can have this number of two-fold axes: 4, 6 and 8
// are no lattice's.
bool possible_axis_count(std::size_t n) { return n != 4 && n != 6 && n != 8; }

// The crystal system that the number of axes calls for, with its axes; a
// possible number of axes.
template <class Real>
bool choose_axes(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> axes,
                 AngleRangeOf<Real> range, Real crit, Choice<Real>& c) {
  switch (axes.size()) {
    case 1:
    case 2:
      return monoclinic(lattice, axes, crit, c);
    case 3:
      c.system = CrystalSystem::rhombohedral;
      if (range.max <= Real(120) + crit && range.min >= Real(120) - crit) return rhombohedral(lattice, axes, c);
      c.system = CrystalSystem::orthorhombic;
      return unique_axis_and_base(axes, crit, Real(90), c);
    case 5:
      c.system = CrystalSystem::tetragonal;
      return unique_axis_and_base(axes, crit, Real(90), c);
    case 7:
      c.system = CrystalSystem::hexagonal;
      return unique_axis_and_base(axes, crit, Real(120), c);
    case 9:
      return cubic(axes, c);
    default:
      return triclinic(c);
  }
}

// The centring letter of conventional axes whose determinant is `det`;
// nothing for a determinant of 2 that no centring vector bears out.
template <class Real>
std::optional<korvex::Centring> centring_of(const Matrix3<Real>& axes, int det) {
  using korvex::Centring;
  if (det == 2) {
    struct Vector {
      Centring centring;
      Vector3<Real> x;
    };
    static const Vector kVectors[] = {{Centring::A, {0, 1, 1}},
                                      {Centring::B, {1, 0, 1}},
                                      {Centring::C, {1, 1, 0}},
                                      {Centring::I, {1, 1, 1}}};
    for (const Vector& v : kVectors) {
      if (centring_test(2, v.x, axes) == 0) return v.centring;
    }
    return std::nullopt;
  }
  if (det == 3) return Centring::R;
  if (det == 4) return Centring::F;
  return Centring::P;
}

template <class Real>
korvex::Cell widened(const CellOf<Real>& cell) {
  korvex::Cell out;
  for (std::size_t i = 0; i < 6; ++i) out[i] = static_cast<double>(cell[i]);
  return out;
}

// Right-handed axes, the centring, the standard C setting, the
// transformation from the input cell and the conventional cell; where it
// stops, if it does.
template <class Real>
std::optional<Stopped> conventional_cell(const ReducedLatticeOf<Real>& lattice, std::size_t axis_count,
                                         Matrix3<Real>& m, korvex::Pass& pass) {
  using korvex::Centring;
  const Real det = determinant(m);
  if (det < Real(0)) negate_row(m, 2);
  const std::optional<Centring> found = centring_of(m, nint(std::fabs(det)));
  if (!found) return Stopped{korvex::StopPoint::pass_centring, "STOPPED: \"WRONG DETERMINANT!\""};
  Centring centring = *found;

  // Centred monoclinic and orthorhombic cells in their C setting.
  if (axis_count <= 2 && centring == Centring::A) {
    std::swap(m[0], m[2]);
    negate_row(m, 1);
    centring = Centring::C;
  } else if (axis_count == 3 && centring == Centring::A) {
    std::swap(m[0], m[1]);  // b, a, c
    std::swap(m[1], m[2]);  // b, c, a
    centring = Centring::C;
  } else if (axis_count == 3 && centring == Centring::B) {
    negate_row(m, 0);
    std::swap(m[1], m[2]);
    centring = Centring::C;
  }
  pass.centring = centring;

  // The conventional axes in terms of the input axes, and back.  The
  // conventional axes hold one to four lattice points and the reduction
  // keeps the volume, so the matrix is not singular.
  const Matrix3<Real> from_input = without_negative_zeros(product(m, lattice.reduced_from_input));
  pass.from_input = converted<double>(from_input);
  pass.to_input = converted<double>(inverse(from_input).value_or(Matrix3<Real>{}));

  // The conventional cell from the metric of the input cell.
  CellOf<Real> cell = {};
  cell_from_metric(transform_metric(lattice.input_metric, from_input), cell);
  const VolumeOf<Real> v = volume(cell);
  if (v.fault != VolumeFault::none) return Stopped{korvex::StopPoint::pass_cell, volume_fault_text(v.fault)};
  pass.cell = widened(cell);
  pass.volume = static_cast<double>(v.value);
  return std::nullopt;
}

}  // namespace

template <class Real>
Real metrical_limit(const Tolerances<Real>& tolerances) {
  return std::max(tolerances.metr, Numerics<Real>::zero_fom);
}

template <class Real>
korvex::Axis public_axis(const TwofoldAxisOf<Real>& axis) {
  return {axis.direct, axis.reciprocal, static_cast<double>(axis.length), axis.dot, static_cast<double>(axis.delta)};
}

template <class Real>
int centring_test(int modulus, const Vector3<Real>& x, const Matrix3<Real>& m) {
  int num = 0;
  for (std::size_t j = 0; j < 3; ++j) {
    const Real s = (x[0] * m[0][j] + x[1] * m[1][j]) + x[2] * m[2][j];
    num += nint(std::fabs(s)) % modulus;
  }
  return num;
}

template <class Real>
ClassifiedPass classify_pass(const ReducedLatticeOf<Real>& lattice, std::span<const TwofoldAxisOf<Real>> axes,
                             int axes_found, AngleRangeOf<Real> range, const Tolerances<Real>& tolerances) {
  ClassifiedPass out;
  korvex::Pass& pass = out.pass;
  for (const TwofoldAxisOf<Real>& axis : axes) pass.axes.push_back(public_axis(axis));
  pass.axes_found = axes_found;
  pass.axes_used = static_cast<int>(axes.size());
  Real fom = Real(0);
  for (const TwofoldAxisOf<Real>& axis : axes) {
    if (axis.delta > fom) fom = axis.delta;
  }
  pass.fom = static_cast<double>(fom);
  pass.metrical = !(fom > metrical_limit(tolerances));

  if (!possible_axis_count(axes.size())) {
    out.stop = Stopped{korvex::StopPoint::pass_axes, " WRONG \"ITEL\" NUMBER "};
    return out;
  }
  Choice<Real> choice;
  const bool ok = choose_axes(lattice, axes, range, tolerances.crit, choice);
  pass.system = choice.system;
  if (ok) complete_pass(lattice, choice.axes, axes.size(), out);
  return out;
}

template <class Real>
void complete_pass(const ReducedLatticeOf<Real>& lattice, const Matrix3<Real>& conventional, std::size_t axis_count,
                   ClassifiedPass& out) {
  // A conventional matrix that is singular, or that would make a cell of
  // more than four lattice points, cannot give a conventional cell.
  const std::int32_t points = nint(std::fabs(determinant(conventional)));
  if (points < 1 || points > 4) return;
  Matrix3<Real> m = conventional;
  out.stop = conventional_cell(lattice, axis_count, m, out.pass);
  if (out.stop) return;
  // The axes are whole rows: those of the table, and a rhombohedral c'
  // rounded.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) out.conventional[i][j] = nint(m[i][j]);
  out.pass.succeeded = true;
}

template <class Real>
std::vector<ClassifiedPass> relax_to_metrical(const ReducedLatticeOf<Real>& lattice,
                                              std::span<const TwofoldAxisOf<Real>> found,
                                              const Tolerances<Real>& tolerances, PassObserver<Real>* observer) {
  if (found.size() > static_cast<std::size_t>(kMaxAxes))
    throw std::invalid_argument("more two-fold axes than a lattice has");
  // The passes reorder the axes: a copy of the list.
  std::array<TwofoldAxisOf<Real>, kMaxAxes> list;
  std::copy(found.begin(), found.end(), list.begin());
  const std::span<TwofoldAxisOf<Real>> all(list.data(), found.size());
  std::vector<ClassifiedPass> out;
  std::size_t used = all.size();
  std::size_t drop = 0;
  AngleRangeOf<Real> range;
  const AxisAngleTableOf<Real> angles = angles_between<Real>(all);
  for (;;) {
    // Largest delta last, so that dropping from the end drops it first.
    sort_axes_by_delta(all.first(used));
    used -= drop;
    if (used > 2) {
      // A lattice has an odd number of two-fold axes.
      while (used % 2 == 0) --used;
      sort_axes_by_length(all.first(used));
    }
    if (used != 0) range = axis_angles(all.first(used), angles, tolerances.crit);
    if (observer != nullptr) observer->classified(out.size(), all.first(used));
    out.push_back(classify_pass<Real>(lattice, all.first(used), static_cast<int>(found.size()), range, tolerances));
    const ClassifiedPass& pass = out.back();
    if (pass.stop) break;
    drop = 1;
    if (used == 0) break;
    if constexpr (Numerics<Real>::relaxes_past_failed_passes) {
      if (pass.pass.succeeded && pass.pass.metrical) break;
    } else {
      if (!(pass.pass.fom > static_cast<double>(tolerances.metr))) break;
    }
  }
  return out;
}

#define KX_CLASSIFY(Real)                                                                                          \
  template Real metrical_limit<Real>(const Tolerances<Real>&);                                                     \
  template korvex::Axis public_axis<Real>(const TwofoldAxisOf<Real>&);                                             \
  template int centring_test<Real>(int, const Vector3<Real>&, const Matrix3<Real>&);                              \
  template ClassifiedPass classify_pass<Real>(const ReducedLatticeOf<Real>&, std::span<const TwofoldAxisOf<Real>>, \
                                             int, AngleRangeOf<Real>, const Tolerances<Real>&);                  \
  template void complete_pass<Real>(const ReducedLatticeOf<Real>&, const Matrix3<Real>&, std::size_t,             \
                                    ClassifiedPass&);                                                             \
  template std::vector<ClassifiedPass> relax_to_metrical<Real>(const ReducedLatticeOf<Real>&,                     \
                                                               std::span<const TwofoldAxisOf<Real>>,              \
                                                               const Tolerances<Real>&, PassObserver<Real>*);
KX_CLASSIFY(float)
KX_CLASSIFY(double)
#undef KX_CLASSIFY

}  // namespace korvex::kernel
