/*
 * Turns the two-fold axes of an analysed solution into a list of lattice candidates. An axis whose
 * direct and reciprocal rows give an integer half-turn matrix contributes that matrix. axis_groups
 * forms the groups of each single axis, of each pair (as a dihedral group), and of all axes when
 * the axis limit is reached. It keeps those whose count of half turns and group order match a
 * holohedry. list_candidates matches each group with a successful chain pass over the same axes,
 * or runs a fresh pass; it then adds leftover chain passes and the triclinic cell, computes ideal
 * cells by averaging the metric over rotations, and sorts the list.
 */
#include "classify/candidates.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "classify/classify.h"
#include "geometry/stop.h"
#include "search/search.h"

namespace kx {

namespace {

// No rotation of a lattice has an entry this large in a reduced basis; a
// closure that reaches one has met a turn of infinite order.  (Entries up to
// this size also fit the packed keys below.)
constexpr int kEntryLimit = 63;

// The identity; its key is the start of every closure and the test that P^n returned to the
// identity.
constexpr IntMat3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

IntMat3 product(const IntMat3& a, const IntMat3& b) {
  IntMat3 r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

// For a rotation by angle x, the trace is 1 + 2 cos x: 3 for the identity, -1 for a half turn, 0
// for a three-fold.
int trace(const IntMat3& m) { return m[0][0] + m[1][1] + m[2][2]; }

// Keeps products out of entries the packed key cannot hold, and is the sign of an infinite-order
// product.
bool within_limit(const IntMat3& m) {
  for (const auto& row : m)
    for (int v : row)
      if (std::abs(v) > kEntryLimit) return false;
  return true;
}

// A matrix within the entry limit as one number: seven bits per entry.
std::uint64_t key(const IntMat3& m) {
  // Each entry is stored as v + 64, so -63 becomes 1 and 63 becomes 127. Nine entries take 63
  // bits, and no packed matrix has key 0, which frees 0 to mean "no half turn".
  std::uint64_t k = 0;
  for (const auto& row : m)
    for (int v : row) k = (k << 7) | static_cast<std::uint64_t>(v + kEntryLimit + 1);
  return k;
}

// The half turns of the axes, with their keys; an axis without a half turn
// has none.
struct HalfTurns {
  // At most 32 axes are held, matching the 32-bit axis masks used throughout.
  std::array<IntMat3, 32> turns = {};
  std::array<std::uint64_t, 32> keys = {};  // 0 where an axis has no half turn
  int count = 0;
  // Axes past the 32nd are dropped; an axis whose half_turn fails keeps the zeroed matrix and key
  // 0.
  explicit HalfTurns(std::span<const korvex::Axis> axes) {
    count = static_cast<int>(std::min<std::size_t>(axes.size(), turns.size()));
    for (int i = 0; i < count; ++i) {
      if (const std::optional<IntMat3> r = half_turn(axes[i].direct, axes[i].reciprocal)) {
        turns[i] = *r;
        keys[i] = key(*r);
      }
    }
  }
  // Valid only for i below count.
  bool has(int i) const { return keys[i] != 0; }
  // The axis whose half turn has this key; -1 for none.
  int axis_of(std::uint64_t k) const {
    for (int i = 0; i < count; ++i)
      if (keys[i] == k) return i;
    return -1;
  }
};

// Marks the half turns of a finite group in `out`.
void find_twofolds(const HalfTurns& turns, Generated& out) {
  const RotationGroup& g = out.group;
  // Starts at 1 because the identity sits at index 0 and has trace 3.
  for (int e = 1; e < g.order; ++e) {
    if (trace(g.elements[e]) != -1) continue;
    const int i = turns.axis_of(key(g.elements[e]));
    // A half turn that matches none of the listed axes marks the group as foreign, and axis_groups
    // discards such groups.
    if (i < 0)
      out.foreign_twofold = true;
    else
      out.twofold_axes |= 1u << i;
  }
}

void reset(Generated& out) {
  out.finite = false;
  out.group.order = 0;
  out.twofold_axes = 0;
  out.foreign_twofold = false;
}

// Closes the half turns picked by `mask` into a group. `out.finite` stays false if an entry
// exceeds the limit or the group outgrows kMaxGroupOrder.
void closure(const HalfTurns& turns, std::uint32_t mask, Generated& out) {
  reset(out);
  std::array<int, 32> generators = {};
  int ngen = 0;
  // Mask bits of axes without a half turn are ignored.
  for (int i = 0; i < turns.count; ++i)
    if ((mask >> i) & 1u && turns.has(i)) generators[ngen++] = i;

  RotationGroup& g = out.group;
  // Keys parallel to g.elements, so membership is a linear search over numbers rather than over
  // matrices.
  std::array<std::uint64_t, kMaxGroupOrder> keys = {};
  g.elements[0] = kIdentity;
  keys[0] = key(kIdentity);
  g.order = 1;
  const auto holds = [&](std::uint64_t k) {
    return std::find(keys.begin(), keys.begin() + g.order, k) != keys.begin() + g.order;
  };
  // The generators one at a time, each unless the group holds it already;
  // after each, every element times every generator so far.  The
  // generators are involutions, so this reaches every product of them.
  std::array<int, 32> used = {};
  int nused = 0;
  for (int k = 0; k < ngen; ++k) {
    const int a = generators[k];
    // A generator already produced by earlier ones adds nothing and is not used again.
    if (holds(turns.keys[a])) continue;
    used[nused++] = a;
    // The loop bound grows as elements are added, so new elements are also multiplied; restarting
    // e at 0 forms the old elements times the new generator.
    for (int e = 0; e < g.order; ++e) {
      for (int u = 0; u < nused; ++u) {
        const IntMat3 p = product(g.elements[e], turns.turns[used[u]]);
        if (!within_limit(p)) return;
        const std::uint64_t pk = key(p);
        if (holds(pk)) continue;
        // Too many distinct elements for any crystallographic group, so the group is left not
        // finite.
        if (g.order == kMaxGroupOrder) return;
        keys[g.order] = pk;
        g.elements[g.order++] = p;
      }
    }
  }
  out.finite = true;
  find_twofolds(turns, out);
}

// The group of the half turns of axes i and j: with P = R_i R_j of order n
// (2, 3, 4 or 6), the dihedral group of the P^m and R_i P^m, whose half
// turns are the R_i P^m and, for even n, P^(n/2).  Not finite when P has no
// such order.
void dihedral(const HalfTurns& turns, int i, int j, Generated& out) {
  reset(out);
  const IntMat3& r = turns.turns[i];
  // With P = R_i R_j, the group is dihedral of order 2n. Traces -1, 0, 1, 2 give n = 2, 3, 4, 6,
  // and then 4, 6, 8, 12 elements, matching the orthorhombic, rhombohedral, tetragonal and
  // hexagonal rows of holohedry_of.
  const IntMat3 p = product(r, turns.turns[j]);
  // A rotation of finite order has trace 1 + 2 cos(360 / n).
  int n = 0;
  switch (trace(p)) {
    case -1: n = 2; break;
    case 0: n = 3; break;
    case 1: n = 4; break;
    case 2: n = 6; break;
    default: return;
  }
  RotationGroup& g = out.group;
  g.elements[0] = kIdentity;
  g.elements[1] = p;
  // Fills P^0 through P^n; index n is checked against the identity and then overwritten.
  for (int m = 2; m <= n; ++m) {
    if (!within_limit(g.elements[m - 1])) return;
    g.elements[m] = product(g.elements[m - 1], p);
  }
  // The trace only suggests the order; P^n must actually equal the identity.
  if (key(g.elements[n]) != key(kIdentity)) return;
  // Indices n through 2n-1 hold R_i P^m for m = 0 to n-1; index n is R_i itself.
  g.elements[n] = r;
  for (int m = 1; m < n; ++m) {
    g.elements[n + m] = product(r, g.elements[m]);
    if (!within_limit(g.elements[n + m])) return;
  }
  g.order = 2 * n;
  out.finite = true;
  const auto mark = [&](const IntMat3& twofold) {
    const int k = turns.axis_of(key(twofold));
    if (k < 0)
      out.foreign_twofold = true;
    else
      out.twofold_axes |= 1u << k;
  };
  for (int m = 0; m < n; ++m) mark(g.elements[n + m]);
  // For n = 4, P^2 is the half turn about the four-fold axis, giving 4 + 1 = 5 half turns, as the
  // tetragonal row requires.
  if (n % 2 == 0) mark(g.elements[n / 2]);
  return;
}

double deg(double radians) { return radians * (180.0 / std::numbers::pi); }
double rad(double degrees) { return degrees * (std::numbers::pi / 180.0); }

using Mat3d = std::array<std::array<double, 3>, 3>;

Mat3d to_double(const korvex::Matrix& m) {
  Mat3d r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = static_cast<double>(m[i][j]);
  return r;
}

std::optional<Mat3d> inverse(const Mat3d& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // The negated comparison also rejects a NaN determinant.
  if (!(std::fabs(det) > 1e-12)) return std::nullopt;
  Mat3d r = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cyclic indices give each cofactor its sign without a separate term, so r is the adjugate
      // (the transposed cofactors) over det.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return r;
}

Mat3d product(const Mat3d& a, const Mat3d& b) {
  Mat3d r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

}  // namespace

// The half turn about the row t with reciprocal h is 2 t h^T / (t·h) - I. It exists only when t·h
// is ±1 or ±2 and every 2 t_i h_j divides exactly; otherwise there is none.
std::optional<IntMat3> half_turn(const korvex::Row& t, const korvex::Row& h) {
  // For example, t = h = (0,0,1) gives t·h = 1 and diag(-1,-1,1).
  const int th = t[0] * h[0] + t[1] * h[1] + t[2] * h[2];
  if (th != 1 && th != -1 && th != 2 && th != -2) return std::nullopt;
  IntMat3 r = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int twice = 2 * t[i] * h[j];
      if (twice % th != 0) return std::nullopt;
      r[i][j] = twice / th - (i == j ? 1 : 0);
    }
  }
  return r;
}

std::optional<Holohedry> holohedry_of(int twofolds, int order) {
  struct Kind {
    int twofolds, order;
    Holohedry holohedry;
  };
  // Keyed by (number of half turns, group order). Orthorhombic and rhombohedral both have three
  // half turns but differ in order, 4 against 6.
  static constexpr Kind kKinds[] = {
      {1, 2, Holohedry::monoclinic}, {3, 4, Holohedry::orthorhombic}, {3, 6, Holohedry::rhombohedral},
      {5, 8, Holohedry::tetragonal}, {7, 12, Holohedry::hexagonal},   {9, 24, Holohedry::cubic},
  };
  for (const Kind& k : kKinds)
    if (k.twofolds == twofolds && k.order == order) return k.holohedry;
  return std::nullopt;
}

Generated generate(std::span<const korvex::Axis> axes, std::uint32_t mask) {
  Generated out;
  closure(HalfTurns(axes), mask, out);
  return out;
}

// Checks only the first three-fold found. For the cyclic permutation S, I + S + S^2 is the
// all-ones matrix, not divisible by 3, so the result is true. The hexagonal three-fold about c
// gives diag(0,0,3) and false. A group without a three-fold gives false.
bool rhombohedrally_centred(const RotationGroup& group) {
  for (const IntMat3& s : group.rotations()) {
    if (trace(s) != 0) continue;  // the three-fold rotations have trace 0
    const IntMat3 s2 = product(s, s);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if ((kIdentity[i][j] + s[i][j] + s2[i][j]) % 3 != 0) return true;
    return false;
  }
  return false;
}

std::vector<AxisGroup> axis_groups(std::span<const korvex::Axis> axes) {
  // Only the first kMaxGroupAxes axes take part, so every twofold mask indexes `seen` and fits the
  // 16-bit pair_done rows.
  const std::span<const korvex::Axis> used = axes.first(std::min<std::size_t>(axes.size(), kMaxGroupAxes));
  const HalfTurns turns(used);
  const int n = turns.count;
  std::bitset<(1u << kMaxGroupAxes)> seen;
  std::vector<AxisGroup> out;
  out.reserve(24);
  const auto consider = [&](const Generated& g) {
    // A mask is marked seen before the holohedry test, so a set of half turns that fits no
    // holohedry is not examined again.
    if (!g.finite || g.foreign_twofold || seen[g.twofold_axes]) return;
    seen[g.twofold_axes] = true;
    const std::optional<Holohedry> kind = holohedry_of(std::popcount(g.twofold_axes), g.group.order);
    if (!kind) return;
    // A 3-half-turn, order-6 group counts only if its lattice is rhombohedrally centred on these
    // axes.
    if (*kind == Holohedry::rhombohedral && !rhombohedrally_centred(g.group)) return;
    AxisGroup& group = out.emplace_back();
    group.holohedry = *kind;
    group.axes = g.twofold_axes;
    // max_delta is the largest delta over the group's own half-turn axes.
    for (int i = 0; i < n; ++i)
      if ((g.twofold_axes >> i) & 1u) group.max_delta = std::max(group.max_delta, used[i].delta);
    group.group.order = g.group.order;
    std::copy_n(g.group.elements.begin(), g.group.order, group.group.elements.begin());
  };
  // trace(R_i R_j) tells the order of the product, and so which dihedral
  // group the pair generates.  Once a pair has given a group, the other
  // pairs of its half turns whose product has the same trace generate that
  // same group and are passed over.
  std::array<std::array<int, kMaxGroupAxes>, kMaxGroupAxes> product_trace = {};
  // tr(A B) computed directly, without forming the product.
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const IntMat3& a = turns.turns[i];
      const IntMat3& b = turns.turns[j];
      int t = 0;
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) t += a[x][y] * b[y][x];
      product_trace[i][j] = product_trace[j][i] = t;
    }
  }
  // Bit j of entry i is set once pair (i, j) is known to give a group already considered.
  std::array<std::uint16_t, kMaxGroupAxes> pair_done = {};  // bit j of entry i
  Generated scratch;
  for (int i = 0; i < n; ++i) {
    if (!turns.has(i)) continue;
    // Each single half turn with the identity is a group of order 2, a monoclinic candidate.
    reset(scratch);
    scratch.finite = true;
    scratch.group.elements[0] = kIdentity;
    scratch.group.elements[1] = turns.turns[i];
    scratch.group.order = 2;
    scratch.twofold_axes = 1u << i;
    consider(scratch);
    for (int j = i + 1; j < n; ++j) {
      if (!turns.has(j) || ((pair_done[i] >> j) & 1u)) continue;
      dihedral(turns, i, j, scratch);
      consider(scratch);
      // Pairs inside the new group with the same product trace are marked only when the group was
      // finite and free of foreign half turns.
      if (!scratch.finite || scratch.foreign_twofold) continue;
      const std::uint32_t m = scratch.twofold_axes;
      for (int a = 0; a < n; ++a) {
        if (!((m >> a) & 1u)) continue;
        for (int b = a + 1; b < n; ++b)
          if ((m >> b) & 1u && product_trace[a][b] == product_trace[i][j])
            pair_done[a] = static_cast<std::uint16_t>(pair_done[a] | (1u << b));
      }
    }
  }
  // The group of all axes is closed only when the axis limit is reached, which the cubic row (nine
  // half turns) needs.
  if (n == kMaxGroupAxes) {
    closure(turns, (1u << n) - 1u, scratch);
    consider(scratch);
  }
  // Ordered by their axes through a list of places: the groups themselves
  // are large to move.
  std::array<std::pair<std::uint32_t, std::uint32_t>, 64> order = {};
  const std::size_t count = out.size();
  // Each kept group has its own mask, which bounds their number.
  if (count > order.size()) throw std::logic_error("more groups of half turns than nine axes allow");
  for (std::size_t k = 0; k < count; ++k) order[k] = {out[k].axes, static_cast<std::uint32_t>(k)};
  // Masks are unique in `out`, so the order is by mask alone.
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
  std::vector<AxisGroup> sorted;
  sorted.reserve(count);
  for (std::size_t k = 0; k < count; ++k) sorted.push_back(out[order[k].second]);
  return sorted;
}

// Averages R^T G R over the rotations. The result is invariant under the group, because the sum
// over a group is unchanged by one more rotation.
Metric averaged_metric(const Metric& g, std::span<const IntMat3> rotations) {
  Metric sum = {};
  for (const IntMat3& r : rotations) {
    // (R^T G R)_ij = sum over k, l of R_ki G_kl R_lj.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) s += static_cast<double>(r[k][i] * r[l][j]) * g[k][l];
        sum[i][j] += s;
      }
    }
  }
  // Divides by the number of rotations.
  const double n = static_cast<double>(rotations.size());
  for (auto& row : sum)
    for (double& v : row) v /= n;
  // Exactly symmetric.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) sum[i][j] = sum[j][i] = 0.5 * (sum[i][j] + sum[j][i]);
  return sum;
}

// Returns T G T^T: the metric in the basis whose rows are T's rows in terms of G's basis.
Metric transformed_metric(const Metric& g, const std::array<std::array<double, 3>, 3>& t) {
  Metric r = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s += t[i][k] * g[k][l] * t[j][l];
      r[i][j] = s;
    }
  }
  return r;
}

// Standard metric: G_ij = a_i a_j cos of the angle between them, with gamma between a and b.
Metric metric_of(const korvex::Cell& cell) {
  const auto d = [&cell](int i) { return static_cast<double>(cell[static_cast<std::size_t>(i)]); };
  const double a = d(0), b = d(1), c = d(2);
  const double ca = std::cos(rad(d(3))), cb = std::cos(rad(d(4))), cg = std::cos(rad(d(5)));
  return {{{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}}};
}

// The first letter of the symbol picks the constraints; 'a', an empty symbol or an unknown letter
// keeps the metric's own cell. Equal edges use the root of the mean squared length.
IdealCell symmetric_cell(const Metric& g, std::string_view symbol) {
  double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  double ca = g[1][2] / (b * c), cb = g[0][2] / (a * c), cg = g[0][1] / (a * b);
  const char family = symbol.empty() ? 'a' : symbol[0];
  switch (family) {
    // b unique: alpha and gamma become 90.
    case 'm':
      ca = cg = 0.0;
      break;
    case 'o':
      ca = cb = cg = 0.0;
      break;
    case 't':
      a = b = std::sqrt(0.5 * (g[0][0] + g[1][1]));
      ca = cb = cg = 0.0;
      break;
    case 'h':
      // gamma is set to 120 through cosine -0.5, which angle() returns exactly.
      a = b = std::sqrt(0.5 * (g[0][0] + g[1][1]));
      ca = cb = 0.0;
      cg = -0.5;
      break;
    case 'c':
      a = b = c = std::sqrt((g[0][0] + g[1][1] + g[2][2]) / 3.0);
      ca = cb = cg = 0.0;
      break;
    default:
      break;
  }
  const auto angle = [](double cosine) {
    // The angles a lattice system fixes come out exact.
    if (cosine == 0.0) return 90.0f;
    if (cosine == -0.5) return 120.0f;
    return static_cast<float>(deg(std::acos(std::clamp(cosine, -1.0, 1.0))));
  };
  IdealCell out;
  out.cell = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
              angle(ca), angle(cb), angle(cg)};
  // Volume = abc sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos
  // gamma). For hexagonal, v2 = 1 - 0.25 = 0.75 and volume = a^2 c × 0.866. A negative v2 from
  // rounding is clamped to 0.
  const double v2 = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  out.volume = static_cast<float>(a * b * c * std::sqrt(std::max(v2, 0.0)));
  return out;
}

// Closes the family's generators into the conventional rotation group: 2 for 'm', 4 for 'o', 8 for
// 't', 6 for "hR", 12 for other 'h' symbols, 24 for 'c'. Any other letter gives only the identity.
RotationGroup conventional_group(std::string_view symbol) {
  const char family = symbol.empty() ? 'a' : symbol[0];
  // Generators, acting on coordinate columns (column j: the image of axis j).
  static constexpr IntMat3 kTwofoldA = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  static constexpr IntMat3 kTwofoldB = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  static constexpr IntMat3 kFourfoldC = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  static constexpr IntMat3 kSixfoldC = {{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  static constexpr IntMat3 kThreefoldC = {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}};
  static constexpr IntMat3 kHexTwofoldA = {{{1, -1, 0}, {0, -1, 0}, {0, 0, -1}}};
  static constexpr IntMat3 kThreefoldBody = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
  std::vector<IntMat3> generators;
  switch (family) {
    case 'm': generators = {kTwofoldB}; break;
    case 'o': generators = {kTwofoldA, kTwofoldB}; break;
    case 't': generators = {kFourfoldC, kTwofoldA}; break;
    case 'h':
      generators = {symbol == "hR" ? kThreefoldC : kSixfoldC, kHexTwofoldA};
      break;
    case 'c': generators = {kFourfoldC, kThreefoldBody}; break;
    default: break;
  }
  RotationGroup g;
  g.elements[0] = kIdentity;
  g.order = 1;
  // Right multiplication of every element by every generator; as g.order grows, new elements are
  // multiplied too.
  for (int e = 0; e < g.order; ++e) {
    for (const IntMat3& r : generators) {
      const IntMat3 p = product(g.elements[e], r);
      if (std::find(g.elements.begin(), g.elements.begin() + g.order, p) == g.elements.begin() + g.order)
        g.elements[g.order++] = p;
    }
  }
  return g;
}

std::optional<IntMat3> conventional_from_reduced(const korvex::SolutionAnalysis& analysis,
                                                 const korvex::Matrix& from_input) {
  // The integer change from reduced to conventional axes is from_input × reduced_from_input⁻¹.
  const std::optional<Mat3d> back = inverse(to_double(analysis.reduced_from_input));
  if (!back) return std::nullopt;
  const Mat3d conv = product(to_double(from_input), *back);
  IntMat3 out = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double whole = std::round(conv[i][j]);
      // An entry more than 1e-3 from an integer, or larger than 1000, means no usable integer
      // matrix.
      if (!(std::fabs(conv[i][j] - whole) < 1e-3) || std::fabs(whole) > 1000.0) return std::nullopt;
      out[i][j] = static_cast<int>(whole);
    }
  }
  return out;
}

Metric reduced_metric(const korvex::SolutionAnalysis& analysis) {
  return transformed_metric(metric_of(analysis.input), to_double(analysis.reduced_from_input));
}

// Given rotations in the reduced basis, averages before changing to conventional axes. Otherwise,
// changes basis first and averages over the symbol's own conventional group. Empty when the change
// of axes is not an integer matrix.
std::optional<IdealCell> ideal_cell(const korvex::SolutionAnalysis& analysis, const korvex::Matrix& from_input,
                                    std::optional<std::span<const IntMat3>> rotations, std::string_view symbol) {
  const std::optional<IntMat3> conv = conventional_from_reduced(analysis, from_input);
  if (!conv) return std::nullopt;
  Mat3d t = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = (*conv)[i][j];
  const Metric reduced = reduced_metric(analysis);
  if (rotations) return symmetric_cell(transformed_metric(averaged_metric(reduced, *rotations), t), symbol);
  const RotationGroup own = conventional_group(symbol);
  return symmetric_cell(averaged_metric(transformed_metric(reduced, t), own.rotations()), symbol);
}

// Computes (1 + 16/3 t^2 (1 + t^2))^1.5 with t = tan(max_delta): 1 at 0 degrees, about 39.9 at 45
// degrees.
double ideal_volume_ratio_bound(double max_delta) {
  const double t2 = std::pow(std::tan(rad(max_delta)), 2);
  return std::pow(1.0 + 16.0 / 3.0 * t2 * (1.0 + t2), 1.5);
}

// Lower rank means higher symmetry. A known symbol at index i gets 2i. Another symbol gets 2i+1
// after the last of its family, or 2·13 = 26 if its family is not listed. "aP" gets 27. For
// example, "oA" gets 21, between oP (20) and mC (22).
int symmetry_rank(std::string_view symbol) {
  static constexpr std::string_view kOrder[] = {"cF", "cI", "cP", "hP", "hR", "tI", "tP",
                                                "oF", "oI", "oC", "oP", "mC", "mP"};
  constexpr int kKnown = static_cast<int>(std::size(kOrder));
  // The triclinic cell after everything else.
  if (symbol == "aP") return 2 * kKnown + 1;
  if (symbol == "mI") symbol = "mC";
  int last_of_family = -1;
  for (int i = 0; i < kKnown; ++i) {
    if (kOrder[i] == symbol) return 2 * i;
    if (!symbol.empty() && kOrder[i][0] == symbol[0]) last_of_family = i;
  }
  return last_of_family >= 0 ? 2 * last_of_family + 1 : 2 * kKnown;
}

void order_candidates(std::vector<korvex::Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const korvex::Candidate& x, const korvex::Candidate& y) {
                     const int rx = symmetry_rank(x.lattice), ry = symmetry_rank(y.lattice);
                     // Ties in rank are broken by the larger delta and then by the axis numbers in
                     // lexicographic order; the stable sort keeps the input order among exact
                     // ties.
                     return std::tie(rx, x.max_delta, x.axes) < std::tie(ry, y.max_delta, y.axes);
                   });
}

}  // namespace kx

namespace kx {

// Bit positions of `subset`, ordered by axis length, then delta, then index. Two stable sorts,
// with the last sort giving the primary key.
std::vector<int> chain_order(std::span<const korvex::Axis> axes, std::uint32_t subset) {
  std::vector<int> out;
  for (std::size_t i = 0; i < axes.size() && i < 32; ++i)
    if ((subset >> i) & 1u) out.push_back(static_cast<int>(i));
  const auto at = [&axes](int i) -> const korvex::Axis& { return axes[static_cast<std::size_t>(i)]; };
  std::stable_sort(out.begin(), out.end(), [&](int x, int y) { return at(x).delta < at(y).delta; });
  std::stable_sort(out.begin(), out.end(), [&](int x, int y) { return at(x).length < at(y).length; });
  return out;
}

// The mask of the axes a pass stood on, using positions in `axes` matched by both direct and
// reciprocal rows. 0 when the pass used no axes; empty if an axis is not found.
std::optional<std::uint32_t> pass_axes(const korvex::Pass& pass, std::span<const korvex::Axis> axes) {
  const auto index_of = [&axes](const korvex::Axis& a) -> int {
    for (std::size_t i = 0; i < axes.size() && i < 32; ++i)
      if (axes[i].direct == a.direct && axes[i].reciprocal == a.reciprocal) return static_cast<int>(i);
    return -1;
  };
  // A negative axes_used counts as none.
  const std::size_t used = std::min(pass.axes.size(), static_cast<std::size_t>(std::max(pass.axes_used, 0)));
  if (used == 0) return 0u;
  // A monoclinic pass stands on its last axis alone.
  const std::size_t first = used <= 2 ? used - 1 : 0;
  std::uint32_t mask = 0;
  for (std::size_t k = first; k < used; ++k) {
    const int i = index_of(pass.axes[k]);
    if (i < 0) return std::nullopt;
    mask |= 1u << i;
  }
  return mask;
}

namespace {

korvex::Candidate candidate_of(const korvex::Pass& pass, std::uint32_t axes, float max_delta) {
  korvex::Candidate c;
  c.lattice = korvex::bravais_symbol(pass);
  c.max_delta = max_delta;
  // Axis numbers in the candidate are 1-based.
  for (int i = 0; i < 32; ++i)
    if ((axes >> i) & 1u) c.axes.push_back(i + 1);
  c.cell = pass.cell;
  c.volume = pass.volume;
  c.from_input = pass.from_input;
  c.to_input = pass.to_input;
  return c;
}

// The crystal family letter of a lattice system's symbol.
char family_of(Holohedry h) {
  // Rhombohedral maps to 'h' because its lattice symbol is "hR".
  switch (h) {
    case Holohedry::monoclinic: return 'm';
    case Holohedry::orthorhombic: return 'o';
    case Holohedry::rhombohedral: return 'h';
    case Holohedry::tetragonal: return 't';
    case Holohedry::hexagonal: return 'h';
    case Holohedry::cubic: return 'c';
  }
  return 'a';
}

}  // namespace

// Fills analysis.candidates, which is cleared first and stays empty unless the solution was
// analysed.
void list_candidates(const ReducedLattice& lattice, std::span<const TwofoldAxis> found,
                     const korvex::Settings& settings, korvex::SolutionAnalysis& analysis) {
  std::vector<korvex::Candidate>& out = analysis.candidates;
  out.clear();
  if (analysis.status != korvex::Status::analysed) return;
  const std::span<const korvex::Axis> axes(analysis.axes);

  // A pass over some of the axes in the given order, as the chain makes one.
  const auto classify = [&](std::span<const int> order) {
    // The positions chain_order takes from analysis.axes index `found`, capped at kMaxAxes.
    std::array<TwofoldAxis, kMaxAxes> chosen;
    const std::size_t n = std::min(order.size(), chosen.size());
    for (std::size_t k = 0; k < n; ++k) chosen[k] = found[static_cast<std::size_t>(order[k])];
    const std::span<TwofoldAxis> list(chosen.data(), n);
    AngleRange range;
    // With no axes the range keeps its default.
    if (n != 0) range = axis_angles(list, settings.crit);
    korvex::Pass pass;
    korvex::StopPoint reached = korvex::StopPoint::none;
    try {
      classify_pass(lattice, list, static_cast<int>(found.size()), range, settings, pass, reached);
    } catch (const Stop&) {
      // A Stop thrown during the pass turns it into a failed pass rather than ending the listing.
      pass.succeeded = false;
    }
    return pass;
  };

  // The successful passes of the chain and the axes they stand for.
  struct ChainPass {
    // The mask of axes returned by pass_axes.
    std::uint32_t axes;
    const korvex::Pass* pass;
    bool listed;
  };
  std::vector<ChainPass> chain;
  // The pointers refer to analysis.passes, which this function does not resize.
  for (const korvex::Pass& p : analysis.passes) {
    if (!p.succeeded) continue;
    if (const std::optional<std::uint32_t> m = pass_axes(p, axes)) chain.push_back({*m, &p, false});
  }
  const auto chain_pass = [&chain](std::uint32_t m) -> ChainPass* {
    for (ChainPass& c : chain)
      if (c.axes == m) return &c;
    return nullptr;
  };

  for (const AxisGroup& group : axis_groups(axes)) {
    korvex::Pass own;
    const korvex::Pass* pass = nullptr;
    float max_delta = group.max_delta;
    // A chain pass over exactly these axes is reused, and its largest delta becomes the
    // candidate's max_delta.
    if (ChainPass* c = chain_pass(group.axes)) {
      pass = c->pass;
      max_delta = pass->fom;
      c->listed = true;
    } else {
      // Otherwise a fresh pass runs with the group's axes in chain order; a failed pass yields no
      // candidate.
      own = classify(chain_order(axes, group.axes));
      if (!own.succeeded) continue;
      pass = &own;
    }
    // Discarded when the pass's lattice symbol is missing or of a family other than the group's.
    korvex::Candidate c = candidate_of(*pass, group.axes, max_delta);
    // A pass of another crystal family than the group's is no candidate of it.
    if (c.lattice.empty() || c.lattice[0] != family_of(group.holohedry)) continue;
    const std::optional<IdealCell> ideal = ideal_cell(analysis, pass->from_input, group.group.rotations(), c.lattice);
    // No integer conventional change means no candidate.
    if (!ideal) continue;
    c.ideal_cell = ideal->cell;
    c.ideal_volume = ideal->volume;
    out.push_back(std::move(c));
  }

  // Successful passes of the chain that no group stands for.
  for (ChainPass& c : chain) {
    // Mask 0 is the triclinic pass, which is listed separately below.
    if (c.listed || c.axes == 0) continue;
    korvex::Candidate cand = candidate_of(*c.pass, c.axes, c.pass->fom);
    // With no group, the ideal cell is averaged over the symbol's conventional group; when that
    // fails, the pass's own cell is the ideal cell.
    const std::optional<IdealCell> ideal = ideal_cell(analysis, c.pass->from_input, std::nullopt, cand.lattice);
    if (ideal) {
      cand.ideal_cell = ideal->cell;
      cand.ideal_volume = ideal->volume;
    } else {
      cand.ideal_cell = cand.cell;
      cand.ideal_volume = cand.volume;
    }
    out.push_back(std::move(cand));
  }

  // The triclinic reduced cell, its own ideal cell.
  korvex::Pass own;
  const korvex::Pass* triclinic = nullptr;
  // A chain pass that stood on no axes is the triclinic pass; otherwise a pass with no axes is
  // run.
  if (ChainPass* c = chain_pass(0u)) {
    triclinic = c->pass;
  } else {
    own = classify(std::span<const int>{});
    if (own.succeeded) triclinic = &own;
  }
  if (triclinic) {
    // No axes and delta 0, so the triclinic cell ranks last in its tie order.
    korvex::Candidate c = candidate_of(*triclinic, 0u, 0.0f);
    c.ideal_cell = c.cell;
    c.ideal_volume = c.volume;
    out.push_back(std::move(c));
  }
  // Sorted by symmetry rank, so cubic comes first and triclinic last.
  order_candidates(out);
}

}  // namespace kx
