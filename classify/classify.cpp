// Classification of the reduced lattice by its two-fold axes.  The number of
// axes calls for a crystal system; the arrangement of the axes must bear it
// out, and gives the conventional axes.  The centring follows from the
// determinant of the conventional axes and the lattice test, centred
// monoclinic and orthorhombic cells are put into their C setting, and the
// conventional cell comes from the metric of the input cell.
#include "classify/classify.h"

#include <cmath>
#include <utility>

#include "geometry/stop.h"

namespace kx {

namespace {

float dot3(const Vec3& a, const Vec3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

Vec3 as_vector(const korvex::Row& row) {
  return {static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2])};
}

void negate(Vec3& v) {
  for (float& x : v) x = -x;
}

void set_row(Mat3& m, int i, const Vec3& v) {
  for (int j = 1; j <= 3; ++j) m(i, j) = v[static_cast<std::size_t>(j - 1)];
}

void negate_row(Mat3& m, int i) {
  for (int j = 1; j <= 3; ++j) m(i, j) = -m(i, j);
}

float determinant(const Mat3& m) {
  Mat3 inverse;
  float det = 0.0f;
  invert(m, inverse, det);
  return det;
}

// The conventional axes chosen for a pass, as rows in the reduced basis.
struct Choice {
  const char* system = "";
  char family = ' ';
  Mat3 axes = {};
};

// Triclinic: the reduced axes are the conventional axes.
bool triclinic(Choice& c) {
  c.system = "Triclinic";
  c.family = 'A';
  c.axes = Mat3::identity();
  return true;
}

// Monoclinic: b' is the last axis of the list; a' and c' are the two
// shortest candidate rows perpendicular to it.
bool monoclinic(const ReducedLattice& lattice, std::span<const TwofoldAxis> axes, float crit, Choice& c) {
  c.system = "Monoclinic";
  c.family = 'M';
  const TwofoldAxis& unique = axes.back();
  const float ydum = std::cos((90.0f - crit) * DegToRad);

  float d1 = 999.0f, d2 = 999.0f;
  int k1 = -1, k2 = -1;  // candidate rows in the first and the second slot
  for (int k = 0; k < kCandidateRows; ++k) {
    const RowVector& row = lattice.rows[static_cast<std::size_t>(k)];
    const float cosine = dot3(row.r, unique.unit) / row.length;
    if (!(std::fabs(cosine) <= ydum)) continue;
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
  Mat3& m = c.axes;
  set_row(m, 1, as_vector(kCandidateRowTable[a]));
  set_row(m, 2, as_vector(unique.direct));
  set_row(m, 3, as_vector(kCandidateRowTable[b]));
  // The monoclinic angle between a' and c' is made obtuse.
  if (dot3(lattice.rows[a].r, lattice.rows[b].r) >= 0.0f) negate_row(m, 3);
  if (determinant(m) <= 0.0f) negate_row(m, 2);
  return true;
}

// Rhombohedral: a' and b' are the first and the third axis, c' runs along
// the three-fold axis; the hexagonal cell is put into the obverse setting.
bool rhombohedral(const ReducedLattice& lattice, std::span<const TwofoldAxis> axes, Choice& c) {
  c.family = 'H';
  Mat3& m = c.axes;
  const Vec3 a = as_vector(axes[0].direct);
  Vec3 b = as_vector(axes[2].direct);
  const Vec3 u1 = axes[0].unit;
  Vec3 u2 = axes[2].unit;
  if (dot3(u1, u2) >= 0.0f) {
    negate(b);
    negate(u2);
  }
  const Vec3 w = {u1[1] * u2[2] - u1[2] * u2[1], u1[2] * u2[0] - u1[0] * u2[2], u1[0] * u2[1] - u1[1] * u2[0]};
  const Mat3& rb = lattice.reciprocal_frame;
  Vec3 three_fold;
  for (int j = 1; j <= 3; ++j)
    three_fold[static_cast<std::size_t>(j - 1)] = (w[0] * rb(1, j) + w[1] * rb(2, j)) + w[2] * rb(3, j);
  set_row(m, 1, a);
  set_row(m, 2, b);
  set_row(m, 3, three_fold);
  // Scale c' so that the hexagonal cell holds three lattice points.
  const float det = determinant(m);
  for (int j = 1; j <= 3; ++j) m(3, j) = std::round((3.0f * m(3, j)) / det);

  const Vec3 obverse = {2.0f, 1.0f, 1.0f};
  if (centring_test(3, obverse, m) == 0) return true;
  // A half turn about c' turns the reverse setting into the obverse one.
  negate_row(m, 1);
  negate_row(m, 2);
  return centring_test(3, obverse, m) == 0;
}

// Orthorhombic, tetragonal and hexagonal: the unique axis must be
// perpendicular to all other axes, a' and b' must meet at `angle`.
bool unique_axis_and_base(std::span<const TwofoldAxis> axes, float crit, float angle, Choice& c) {
  const int n = static_cast<int>(axes.size());
  const int n90 = n - 1;
  bool unique_found = false;
  for (const TwofoldAxis& axis : axes) {
    if (axis.perpendicular == n90) unique_found = true;
  }
  if (!unique_found) return false;

  const float ydum1 = std::cos((angle - crit) * DegToRad);
  const float ydum2 = std::cos((angle + crit) * DegToRad);
  Mat3& m = c.axes;
  Vec3 ua = {}, ub = {};
  int others = 0;
  for (int i = 1; i <= n; ++i) {
    const TwofoldAxis& axis = axes[static_cast<std::size_t>(i - 1)];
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
    set_row(m, slot, as_vector(axis.direct));
    if (slot == 1) ua = axis.unit;
    if (slot == 2) ub = axis.unit;
  }
  // Tetragonal and hexagonal need two axes besides the unique one.
  if (n >= 4 && others < 2) return false;

  float d = dot3(ua, ub);
  if (d >= 0.0f) {
    negate_row(m, 2);
    d = -d;
  }
  return !(d > ydum1 || d < ydum2);
}

// Cubic: the three axes perpendicular to four others are the four-fold axes.
bool cubic(std::span<const TwofoldAxis> axes, Choice& c) {
  c.system = "Cubic";
  c.family = 'C';
  int count = 0;
  for (const TwofoldAxis& axis : axes) {
    if (axis.perpendicular != 4) continue;
    ++count;
    if (count <= 3) set_row(c.axes, count, as_vector(axis.direct));
  }
  return count == 3;
}

// The crystal system that the number of axes calls for, with its axes.
bool choose_axes(const ReducedLattice& lattice, std::span<const TwofoldAxis> axes, AngleRange range, float crit,
                 Choice& c) {
  switch (axes.size()) {
    case 1:
    case 2:
      return monoclinic(lattice, axes, crit, c);
    case 3:
      c.system = "Rhomb.(obv.)";
      if (range.max <= 120.0f + crit && range.min >= 120.0f - crit) return rhombohedral(lattice, axes, c);
      c.system = "Orthorhombic";
      c.family = 'O';
      return unique_axis_and_base(axes, crit, 90.0f, c);
    case 5:
      c.system = "Tetragonal";
      c.family = 'T';
      return unique_axis_and_base(axes, crit, 90.0f, c);
    case 7:
      c.system = "Hexagonal";
      c.family = 'H';
      return unique_axis_and_base(axes, crit, 120.0f, c);
    case 9:
      return cubic(axes, c);
    case 4:
    case 6:
    case 8:
      throw Stop(" WRONG \"ITEL\" NUMBER ");
    default:
      return triclinic(c);
  }
}

// The centring letter of conventional axes whose determinant is `det`.
char centring_letter(const Mat3& axes, int det) {
  if (det == 2) {
    struct Centring {
      char letter;
      Vec3 x;
    };
    static const Centring kCentrings[] = {
        {'A', {0.0f, 1.0f, 1.0f}}, {'B', {1.0f, 0.0f, 1.0f}}, {'C', {1.0f, 1.0f, 0.0f}}, {'I', {1.0f, 1.0f, 1.0f}}};
    for (const Centring& c : kCentrings) {
      if (centring_test(2, c.x, axes) == 0) return c.letter;
    }
    throw Stop("STOPPED: \"WRONG DETERMINANT!\"");
  }
  if (det == 3) return 'R';
  if (det == 4) return 'F';
  return 'P';
}

// Right-handed axes, the centring, the standard C setting, the
// transformation from the input cell and the conventional cell.
void conventional_cell(const ReducedLattice& lattice, std::size_t axis_count, Mat3& m, korvex::Pass& pass,
                       korvex::StopPoint& reached) {
  const float det = determinant(m);
  if (det < 0.0f) negate_row(m, 3);
  reached = korvex::StopPoint::pass_centring;
  char centring = centring_letter(m, nint(std::fabs(det)));

  // Centred monoclinic and orthorhombic cells in their C setting.
  const auto swap_rows = [&m](int i, int k) {
    for (int j = 1; j <= 3; ++j) std::swap(m(i, j), m(k, j));
  };
  if (axis_count <= 2 && centring == 'A') {
    swap_rows(1, 3);
    negate_row(m, 2);
    centring = 'C';
  } else if (axis_count == 3 && centring == 'A') {
    swap_rows(1, 2);  // b, a, c
    swap_rows(2, 3);  // b, c, a
    centring = 'C';
  } else if (axis_count == 3 && centring == 'B') {
    negate_row(m, 1);
    swap_rows(2, 3);
    centring = 'C';
  }
  pass.centring = centring;

  // The conventional axes in terms of the input axes, and back.
  const Mat3 from_input = product(m, lattice.reduced_from_input);
  Mat3 to_input = lattice.reduced_from_input;  // what a singular matrix leaves in columns 2 and 3
  float det_t = 0.0f;
  invert(from_input, to_input, det_t);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      pass.from_input[i][j] = from_input.m[i][j];
      pass.to_input[i][j] = to_input.m[i][j];
    }
  }

  // The conventional cell from the metric of the input cell.
  reached = korvex::StopPoint::pass_cell;
  Mat3 g = lattice.input_metric;
  transform_metric(g, from_input);
  Cell cell = {};
  cell_from_metric(g, cell);
  const float v = volume(cell);
  for (std::size_t i = 0; i < 6; ++i) pass.cell[i] = cell[i];
  pass.volume = v;
}

}  // namespace

int centring_test(int modulus, const Vec3& x, const Mat3& m) {
  int num = 0;
  for (int j = 1; j <= 3; ++j) {
    const float s = (x[0] * m(1, j) + x[1] * m(2, j)) + x[2] * m(3, j);
    num += nint(std::fabs(s)) % modulus;
  }
  return num;
}

void classify_pass(const ReducedLattice& lattice, std::span<const TwofoldAxis> axes, int axes_found,
                   AngleRange range, const korvex::Settings& settings, korvex::Pass& pass,
                   korvex::StopPoint& reached) {
  // A fresh record; the storage of its axis list is kept.
  std::vector<korvex::PassAxis> listed = std::move(pass.axes);
  pass = korvex::Pass{};
  listed.assign(axes.begin(), axes.end());
  pass.axes = std::move(listed);
  pass.axes_found = axes_found;
  pass.axes_used = static_cast<int>(axes.size());
  float fom = 0.0f;
  for (const TwofoldAxis& axis : axes) {
    if (axis.delta > fom) fom = axis.delta;
  }
  pass.fom = fom;
  pass.metrical = !(fom > settings.metr);

  reached = korvex::StopPoint::pass_axes;
  Choice choice;
  const bool ok = choose_axes(lattice, axes, range, settings.crit, choice);
  pass.system = choice.system;
  if (ok) complete_pass(lattice, choice.axes, choice.family, axes.size(), pass, reached);
}

void complete_pass(const ReducedLattice& lattice, const Mat3& conventional, char family, std::size_t axis_count,
                   korvex::Pass& pass, korvex::StopPoint& reached) {
  // A conventional matrix that is singular, or that would make a cell of
  // more than four lattice points, cannot give a conventional cell.
  const std::int32_t points = nint(std::fabs(determinant(conventional)));
  if (points < 1 || points > 4) return;
  Mat3 m = conventional;
  pass.family = family;
  conventional_cell(lattice, axis_count, m, pass, reached);
  pass.succeeded = true;
}

void relax_to_metrical(const ReducedLattice& lattice, AxisSearch& search, const korvex::Settings& settings,
                       std::vector<korvex::Pass>& out, std::size_t& passes, korvex::StopPoint& reached) {
  const std::span<TwofoldAxis> all = search.found();
  std::size_t used = all.size();
  std::size_t drop = 0;
  AngleRange range;
  const AxisAngleTable angles = angles_between(all);
  for (;;) {
    // Largest delta last, so that dropping from the end drops it first.
    sort_axes_by_delta(all.first(used));
    used -= drop;
    if (used > 2) {
      // A lattice has an odd number of two-fold axes.
      while (used % 2 == 0) --used;
      sort_axes_by_length(all.first(used));
    }
    if (used != 0) range = axis_angles(all.first(used), angles, settings.crit);
    if (out.size() <= passes) out.emplace_back();
    korvex::Pass& pass = out[passes++];
    classify_pass(lattice, all.first(used), search.count, range, settings, pass, reached);
    drop = 1;
    if (!(used > 0 && pass.fom > settings.metr)) break;
  }
}

}  // namespace kx
