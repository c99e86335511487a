#include "search/search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::kernel {

const std::array<korvex::Row, kCandidateRows> kCandidateRowTable = {{
    {0, 0, 1},  {0, 1, -2},  {0, 1, -1},  {0, 1, 0},   {0, 1, 1},   {0, 1, 2},  {0, 2, -1}, {0, 2, 1},
    {1, -2, -1}, {1, -2, 0}, {1, -2, 1},  {1, -1, -2}, {1, -1, -1}, {1, -1, 0}, {1, -1, 1}, {1, -1, 2},
    {1, 0, -2}, {1, 0, -1},  {1, 0, 0},   {1, 0, 1},   {1, 0, 2},   {1, 1, -2}, {1, 1, -1}, {1, 1, 0},
    {1, 1, 1},  {1, 1, 2},   {1, 2, -1},  {1, 2, 0},   {1, 2, 1},   {2, -1, -1}, {2, -1, 0}, {2, -1, 1},
    {2, 0, -1}, {2, 0, 1},   {2, 1, -1},  {2, 1, 0},   {2, 1, 1},
}};

namespace {

template <class Real>
Vector3<Real> as_vector(const korvex::Row& row) {
  return {static_cast<Real>(row[0]), static_cast<Real>(row[1]), static_cast<Real>(row[2])};
}

// A stable exchange sort on one member: the order of equal keys, and of
// keys that do not compare, is kept as the exchanges leave it.
template <class Real, typename Key>
void exchange_sort(std::span<TwofoldAxisOf<Real>> axes, Key key) {
  const std::size_t n = axes.size();
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      if (key(axes[j]) > key(axes[j + 1])) {
        std::swap(axes[j], axes[j + 1]);
        changed = true;
      }
    }
  }
}

// The pairs of a reciprocal row j and a direct row m whose index product
// |u.h| + |v.k| + |w.l| is 1 or 2, in the order of the search: by j, then m.
// As bits: bit m - 1 of rows[j - 1] for each direct row m of a pair, with
// the index product in dot[j - 1][m - 1].
struct PairTable {
  std::uint64_t rows[kCandidateRows] = {};
  // Bit b set where rows 4b + 1 to 4b + 4 hold a direct row of a pair.
  std::uint32_t quads[kCandidateRows] = {};
  unsigned char dot[kCandidateRows][kCandidateRows] = {};
  PairTable() {
    static_assert(kCandidateRows <= 64);
    for (int j = 0; j < kCandidateRows; ++j) {
      const auto& h = kCandidateRowTable[static_cast<std::size_t>(j)];
      for (int m = 0; m < kCandidateRows; ++m) {
        const auto& u = kCandidateRowTable[static_cast<std::size_t>(m)];
        const int d = std::abs(u[0] * h[0]) + std::abs(u[1] * h[1]) + std::abs(u[2] * h[2]);
        if (d != 1 && d != 2) continue;
        rows[j] |= std::uint64_t{1} << m;
        dot[j][m] = static_cast<unsigned char>(d);
        quads[j] |= 1u << (m / 4);
      }
    }
  }
};

// The direct rows in a padded block of single-precision columns, and their
// squared lengths: the rows themselves in the listing's numerics, the rows
// rounded to single precision in the library's.
constexpr int kBlockRows = (kCandidateRows + 3) / 4 * 4;
struct RowBlock {
  alignas(16) float x[kBlockRows] = {};
  alignas(16) float y[kBlockRows] = {};
  alignas(16) float z[kBlockRows] = {};
  alignas(16) float rr[kBlockRows] = {};
};

// Bit k set for each row k + 1 of the block that may lie nearly parallel to
// tau: clear only where |tau|^2 |r|^2 - (tau.r)^2, taken in single
// precision, exceeds `thr` + `slack` |tau|^2 |r|^2.  Only the groups of four
// rows named in `quads` are looked at; the bits of the others stay clear.
// Each lane computes exactly what the plain loop computes.
std::uint64_t near_rows(const RowBlock& b, std::uint32_t quads, const Vector3<float>& tau, float tt, float thr, float slack) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128 t0 = _mm_set1_ps(tau[0]), t1 = _mm_set1_ps(tau[1]), t2 = _mm_set1_ps(tau[2]);
  const __m128 vtt = _mm_set1_ps(tt), vthr = _mm_set1_ps(thr), vslack = _mm_set1_ps(slack);
  for (; quads != 0; quads &= quads - 1) {
    const int k = 4 * std::countr_zero(quads);
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t0, _mm_load_ps(b.x + k)), _mm_mul_ps(t1, _mm_load_ps(b.y + k))),
                                _mm_mul_ps(t2, _mm_load_ps(b.z + k)));
    const __m128 ttrr = _mm_mul_ps(vtt, _mm_load_ps(b.rr + k));
    const __m128 e = _mm_sub_ps(ttrr, _mm_mul_ps(d, d));
    const __m128 lim = _mm_add_ps(vthr, _mm_mul_ps(vslack, ttrr));
    const unsigned far = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(e, lim)));
    bits |= static_cast<std::uint64_t>(~far & 15u) << k;
  }
#else
  for (int k = 0; k < kBlockRows; ++k) {
    if (!((quads >> (k / 4)) & 1u)) continue;
    const float d = (tau[0] * b.x[k] + tau[1] * b.y[k]) + tau[2] * b.z[k];
    const float ttrr = tt * b.rr[k];
    if (!(ttrr - d * d > thr + slack * ttrr)) bits |= std::uint64_t{1} << k;
  }
#endif
  return bits;
}

// Room for the axes accepted while the search goes on; when it is full
// the list is cut back to the eight axes of smallest delta.
constexpr int kAxisSlots = 15;

// A pair within the tolerance, for the search that pairs each row once: the
// rows by their places in the table, from 0.
template <class Real>
struct RowPair {
  Real delta;
  std::uint8_t reciprocal;
  std::uint8_t direct;
  std::uint8_t dot;
};

// Keeps of the pairs, in the order found, those that a greedy matching by
// delta takes: the pair of smallest delta first, then each pair whose
// direct and reciprocal rows are both still free (equal deltas in the order
// found).  The pairs kept, at most one for each row, move to the front in
// the order found; returns how many.
template <class Real>
int pair_each_row_once(std::span<RowPair<Real>> pairs) {
  const std::size_t n = pairs.size();
  std::array<std::uint16_t, kCandidateRows * kCandidateRows> order;
  for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<std::uint16_t>(k);
  // By delta, equal deltas in the order found (no delta is not a number).
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), [&pairs](std::uint16_t x, std::uint16_t y) {
    return pairs[x].delta < pairs[y].delta || (pairs[x].delta == pairs[y].delta && x < y);
  });
  std::uint64_t direct_used = 0, reciprocal_used = 0;
  std::array<std::uint16_t, kCandidateRows> kept;
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const RowPair<Real>& p = pairs[order[k]];
    const std::uint64_t d = std::uint64_t{1} << p.direct, r = std::uint64_t{1} << p.reciprocal;
    if ((direct_used & d) != 0 || (reciprocal_used & r) != 0) continue;
    direct_used |= d;
    reciprocal_used |= r;
    kept[count++] = order[k];
  }
  std::sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::size_t k = 0; k < count; ++k) pairs[k] = pairs[kept[k]];
  return static_cast<int>(count);
}

// The rows of the table in ascending order of length, equal lengths (zeros
// of either sign among them) by place: the one stable order that the
// exchanges of neighbours end in when no length is not a number.
void sort_by_length(const float (&len)[kCandidateRows], int (&row)[kCandidateRows]) {
  // Each key holds the length as an ordered whole number above the place.
  std::uint64_t key[kCandidateRows];
  for (int k = 0; k < kCandidateRows; ++k) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(len[k] + 0.0f);  // -0 as +0
    const std::uint32_t order = (bits >> 31) ? ~bits : bits | 0x80000000u;
    key[k] = (std::uint64_t{order} << 32) | static_cast<std::uint32_t>(k);
  }
  std::sort(key, key + kCandidateRows);
  for (int k = 0; k < kCandidateRows; ++k) row[k] = static_cast<int>(static_cast<std::uint32_t>(key[k]));
}
void sort_by_length(const double (&len)[kCandidateRows], int (&row)[kCandidateRows]) {
  std::stable_sort(row, row + kCandidateRows, [&len](int x, int y) { return len[x] < len[y]; });
}

}  // namespace

template <class Real>
Matrix3<Real> primitive_from_centred(int centring_number) {
  using Matrix = Matrix3<Real>;
  const Real t = Numerics<Real>::third, s = Numerics<Real>::two_thirds, h = Real(0.5), o = Real(1), z = Real(0);
  static const std::array<Matrix, 7> kCentred = {{
      identity3<Real>(),                        // P
      {{{o, z, z}, {z, o, z}, {h, h, h}}},      // I
      {{{s, t, t}, {-t, t, t}, {-t, -s, t}}},   // R (obverse)
      {{{h, z, h}, {h, h, z}, {z, h, h}}},      // F
      {{{o, z, z}, {z, o, z}, {z, h, h}}},      // A
      {{{h, z, h}, {z, o, z}, {z, z, o}}},      // B
      {{{o, z, z}, {h, h, z}, {z, z, o}}},      // C
  }};
  return kCentred[static_cast<std::size_t>(centring_number - 1)];
}

template <class Real>
void describe_reduced_lattice(ReducedLatticeOf<Real>& lattice) {
  lattice.frame = orthogonal_frame(lattice.reduced);
  const Matrix3<Real> a = transpose(lattice.frame);
  if (const std::optional<Matrix3<Real>> reciprocal = inverse(a)) {
    lattice.reciprocal_frame = *reciprocal;
  } else {
    // A flat cell (which passes in the listing's numerics) has no
    // reciprocal frame; the search takes the minors of the first column
    // there, and zeros besides.
    lattice.reciprocal_frame = {};
    lattice.reciprocal_frame[0][0] = a[1][1] * a[2][2] - a[2][1] * a[1][2];
    lattice.reciprocal_frame[1][0] = a[1][0] * a[2][2] - a[2][0] * a[1][2];
    lattice.reciprocal_frame[2][0] = a[1][0] * a[2][1] - a[2][0] * a[1][1];
  }
  for (int k = 0; k < kCandidateRows; ++k) {
    RowVectorOf<Real>& row = lattice.rows[static_cast<std::size_t>(k)];
    row.r = times_vector(lattice.frame, as_vector<Real>(kCandidateRowTable[static_cast<std::size_t>(k)]));
    const Real x = row.r[0], y = row.r[1], z = row.r[2];
    Real sum = Real(0);
    sum = sum + x * x;
    sum = sum + y * y;
    sum = sum + z * z;
    row.length = std::sqrt(std::fabs(sum));
  }
}

template <class Real>
void sort_rows_by_length(const ReducedLatticeOf<Real>& lattice, std::array<RowLengthOf<Real>, kCandidateRows>& sorted) {
  int row[kCandidateRows];
  Real len[kCandidateRows];
  bool ordered = true;
  for (int k = 0; k < kCandidateRows; ++k) {
    row[k] = k;
    len[k] = lattice.rows[static_cast<std::size_t>(k)].length;
    ordered = ordered && !std::isnan(len[k]);
  }
  if (ordered) {
    sort_by_length(len, row);
  } else {
    // A not-a-number compares with nothing: the neighbours' exchanges decide.
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (int k = 0; k + 1 < kCandidateRows; ++k) {
        if (len[k] > len[k + 1]) {
          std::swap(row[k], row[k + 1]);
          std::swap(len[k], len[k + 1]);
          exchanged = true;
        }
      }
    }
  }
  for (int k = 0; k < kCandidateRows; ++k) {
    const auto place = static_cast<std::size_t>(row[k]);
    sorted[static_cast<std::size_t>(k)] = {row[k] + 1, kCandidateRowTable[place], lattice.rows[place].length};
  }
}

template <class Real>
void search_twofold_axes(const ReducedLatticeOf<Real>& lattice, Real crit, AxisSearchOf<Real>& search) {
  static const PairTable kPairs;
  // Squared tangent of an angle safely above the critical one: a pair whose
  // obliquity exceeds it cannot be accepted, and needs no arc tangent.
  const double far = crit < Real(45) ? std::tan(static_cast<double>(crit) * 1.01 * 0.017453292519943295) : 1e300;
  const double far2 = far * far;
  // A quick look in single precision passes over the pairs far from
  // parallel.  The exact |tau x r|^2 (which the sum below gives to about
  // 1e-15 of |tau|^2 |r|^2) exceeds 4 far^2, and so dot^2 far^2 for either
  // index product, whenever this estimate, off by less than 1e-6 of
  // |tau|^2 |r|^2, exceeds 4 far^2 (rounded up) with 4e-6 of that to spare:
  // such a pair is rejected below as well.  Rows of the library's numerics
  // rounded to single precision add less than 5e-7 of |tau|^2 |r|^2 to the
  // error of the estimate.
  constexpr float kSlack = 4e-6f;
  float thr = static_cast<float>(4.0 * far2);  // infinite when there is no bound
  if (static_cast<double>(thr) < 4.0 * far2) thr = std::nextafter(thr, std::numeric_limits<float>::infinity());
  RowBlock block;
  for (int m = 0; m < kCandidateRows; ++m) {
    const Vector3<Real>& r = lattice.rows[static_cast<std::size_t>(m)].r;
    const float xf = static_cast<float>(r[0]), yf = static_cast<float>(r[1]), zf = static_cast<float>(r[2]);
    block.x[m] = xf;
    block.y[m] = yf;
    block.z[m] = zf;
    block.rr[m] = (xf * xf + yf * yf) + zf * zf;
  }
  std::array<TwofoldAxisOf<Real>, kAxisSlots> slots;
  int count = 0;
  Real max_delta = Real(0);
  // Every pair within the tolerance, when each row is paired once.
  std::array<RowPair<Real>, Numerics<Real>::pairs_each_row_once ? kCandidateRows * kCandidateRows : 1> pairs;
  int pair_count = 0;
  // The axis of reciprocal row j and direct row m (places from 0).
  const auto set_axis = [&lattice](TwofoldAxisOf<Real>& axis, int j, int m, int dot, Real delta) {
    const RowVectorOf<Real>& direct = lattice.rows[static_cast<std::size_t>(m)];
    axis.direct = kCandidateRowTable[static_cast<std::size_t>(m)];
    axis.reciprocal = kCandidateRowTable[static_cast<std::size_t>(j)];
    for (std::size_t c = 0; c < 3; ++c) axis.unit[c] = direct.r[c] / direct.length;
    axis.delta = delta;
    axis.length = direct.length;
    axis.dot = dot;
  };
  for (int j = 1; j <= kCandidateRows; ++j) {
    const korvex::Row& hkl = kCandidateRowTable[static_cast<std::size_t>(j - 1)];
    const Vector3<Real> tau = times_vector(lattice.reciprocal_frame, as_vector<Real>(hkl));
    const Vector3<float> tau_f = {static_cast<float>(tau[0]), static_cast<float>(tau[1]), static_cast<float>(tau[2])};
    const float tt = (tau_f[0] * tau_f[0] + tau_f[1] * tau_f[1]) + tau_f[2] * tau_f[2];
    // The pairs of row j in the order of m; most rows have none left after
    // the quick look, and need no double-precision work.
    std::uint64_t left = kPairs.rows[j - 1] & near_rows(block, kPairs.quads[j - 1], tau_f, tt, thr, kSlack);
    if (left == 0) continue;
    // The obliquity is summed in double precision: in single precision the
    // sum cancels to about 2^-25 for exactly parallel rows, and exact axes
    // would show a delta of 0.01 degree.
    const double t1 = static_cast<double>(tau[0]);
    const double t2 = static_cast<double>(tau[1]);
    const double t3 = static_cast<double>(tau[2]);
    const double c1 = t3 * t3 + t2 * t2;
    const double c2 = t3 * t3 + t1 * t1;
    const double c3 = t2 * t2 + t1 * t1;
    const double c4 = -((t1 + t1) * t2);
    const double c5 = -((t1 + t1) * t3);
    const double c6 = -((t2 + t2) * t3);
    for (; left != 0; left &= left - 1) {
      const int m = std::countr_zero(left) + 1;
      const int dot = kPairs.dot[j - 1][m - 1];
      // Products of the direct row's coordinates: few pairs get here, so
      // they are taken per pair rather than for every row beforehand.
      const Vector3<Real>& r = lattice.rows[static_cast<std::size_t>(m - 1)].r;
      const double x = static_cast<double>(r[0]);
      const double y = static_cast<double>(r[1]);
      const double z = static_cast<double>(r[2]);
      double tand = ((((c1 * (x * x) + c2 * (y * y)) + c3 * (z * z)) + c4 * (x * y)) + c5 * (x * z)) + c6 * (y * z);
      if (dot == 2) tand = tand / 4.0;
      if (std::fabs(tand) > far2) continue;
      // tan(delta) = |tau x r| / dot.
      const Real delta =
          static_cast<Real>(std::atan(std::sqrt(std::fabs(tand))) / static_cast<double>(Numerics<Real>::deg_to_rad));
      if (!(delta <= crit)) continue;
      if (delta > max_delta) max_delta = delta;
      if constexpr (Numerics<Real>::pairs_each_row_once) {
        pairs[static_cast<std::size_t>(pair_count++)] = {delta, static_cast<std::uint8_t>(j - 1),
                                                         static_cast<std::uint8_t>(m - 1),
                                                         static_cast<std::uint8_t>(dot)};
        continue;
      }
      if (count == kAxisSlots) {
        // Full: keep the eight of smallest delta (equal deltas by length).
        sort_axes_by_length<Real>(slots);
        sort_axes_by_delta<Real>(slots);
        count = 8;
      }
      set_axis(slots[static_cast<std::size_t>(count++)], j - 1, m - 1, dot, delta);
    }
  }
  if constexpr (Numerics<Real>::pairs_each_row_once) {
    // The axes of smallest delta when more are kept than a lattice has, in
    // the order of delta.
    count = pair_each_row_once<Real>({pairs.data(), static_cast<std::size_t>(pair_count)});
    if (count > kMaxAxes) {
      // A stable insertion sort by delta of the few kept.
      for (int k = 1; k < count; ++k) {
        const RowPair<Real> p = pairs[static_cast<std::size_t>(k)];
        int i = k;
        for (; i > 0 && p.delta < pairs[static_cast<std::size_t>(i - 1)].delta; --i)
          pairs[static_cast<std::size_t>(i)] = pairs[static_cast<std::size_t>(i - 1)];
        pairs[static_cast<std::size_t>(i)] = p;
      }
      count = kMaxAxes;
    }
    for (int k = 0; k < count; ++k) {
      const RowPair<Real>& p = pairs[static_cast<std::size_t>(k)];
      set_axis(slots[static_cast<std::size_t>(k)], p.reciprocal, p.direct, p.dot, p.delta);
    }
  }
  if (count > kMaxAxes) {
    sort_axes_by_delta<Real>({slots.data(), static_cast<std::size_t>(count)});
    count = kMaxAxes;
  }
  for (int k = 0; k < count; ++k) slots[static_cast<std::size_t>(k)].place = k;
  std::copy_n(slots.begin(), count, search.axes.begin());
  search.count = count;
  search.max_delta = max_delta;
}

namespace {

// The angle between two axes, as the listing shows it: 90 degrees where the
// cosine is nearly zero, otherwise obtuse.  The cosine is the same for
// either order of the two, and so is the angle.
template <class Real>
Real angle_between(const Vector3<Real>& u, const Vector3<Real>& v) {
  const Real c = (u[0] * v[0] + u[1] * v[1]) + u[2] * v[2];
  if (std::fabs(c) < Real(0.00001f)) return Real(90);
  if (c >= Real(1)) return Real(0);
  const Real angle = std::acos(c) / Numerics<Real>::deg_to_rad;
  return angle < Real(90) ? Real(180) - angle : angle;
}

// The angles of axes[i] to the others by `angle(i, j)`, its count of
// perpendicular axes, and the range of all of them.
template <class Real, typename Angle>
AngleRangeOf<Real> fill_angles(std::span<TwofoldAxisOf<Real>> axes, Real crit, Angle angle_of) {
  AngleRangeOf<Real> range;
  const std::size_t n = axes.size();
  for (std::size_t i = 0; i < n; ++i) {
    TwofoldAxisOf<Real>& a = axes[i];
    a.perpendicular = 0;
    for (std::size_t j = 0; j < n; ++j) {
      a.angles[j] = Real(0);
      if (j == i) continue;
      const Real angle = angle_of(i, j);
      if (angle > range.max) range.max = angle;
      if (angle < range.min) range.min = angle;
      a.angles[j] = angle;
      if (angle + crit > Real(90) && angle - crit < Real(90)) ++a.perpendicular;
    }
  }
  return range;
}

}  // namespace

template <class Real>
AngleRangeOf<Real> axis_angles(std::span<TwofoldAxisOf<Real>> axes, Real crit) {
  return fill_angles<Real>(axes, crit, [axes](std::size_t i, std::size_t j) { return angle_between(axes[i].unit, axes[j].unit); });
}

template <class Real>
AxisAngleTableOf<Real> angles_between(std::span<const TwofoldAxisOf<Real>> found) {
  AxisAngleTableOf<Real> table;
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (std::size_t j = i + 1; j < found.size(); ++j) {
      const Real angle = angle_between(found[i].unit, found[j].unit);
      table.degrees[i][j] = angle;
      table.degrees[j][i] = angle;
    }
  }
  return table;
}

template <class Real>
AngleRangeOf<Real> axis_angles(std::span<TwofoldAxisOf<Real>> axes, const AxisAngleTableOf<Real>& table, Real crit) {
  return fill_angles<Real>(axes, crit, [axes, &table](std::size_t i, std::size_t j) {
    return table.degrees[static_cast<std::size_t>(axes[i].place)][static_cast<std::size_t>(axes[j].place)];
  });
}

template <class Real>
void sort_axes_by_delta(std::span<TwofoldAxisOf<Real>> axes) {
  exchange_sort<Real>(axes, [](const TwofoldAxisOf<Real>& a) { return a.delta; });
}

template <class Real>
void sort_axes_by_length(std::span<TwofoldAxisOf<Real>> axes) {
  exchange_sort<Real>(axes, [](const TwofoldAxisOf<Real>& a) { return a.length; });
}

#define KX_SEARCH(Real)                                                                                       \
  template Matrix3<Real> primitive_from_centred<Real>(int);                                                   \
  template void describe_reduced_lattice<Real>(ReducedLatticeOf<Real>&);                                      \
  template void sort_rows_by_length<Real>(const ReducedLatticeOf<Real>&,                                      \
                                          std::array<RowLengthOf<Real>, kCandidateRows>&);                    \
  template void search_twofold_axes<Real>(const ReducedLatticeOf<Real>&, Real, AxisSearchOf<Real>&);          \
  template AngleRangeOf<Real> axis_angles<Real>(std::span<TwofoldAxisOf<Real>>, Real);                        \
  template AxisAngleTableOf<Real> angles_between<Real>(std::span<const TwofoldAxisOf<Real>>);                 \
  template AngleRangeOf<Real> axis_angles<Real>(std::span<TwofoldAxisOf<Real>>, const AxisAngleTableOf<Real>&, \
                                                Real);                                                        \
  template void sort_axes_by_delta<Real>(std::span<TwofoldAxisOf<Real>>);                                     \
  template void sort_axes_by_length<Real>(std::span<TwofoldAxisOf<Real>>);
KX_SEARCH(float)
KX_SEARCH(double)
#undef KX_SEARCH

}  // namespace korvex::kernel
