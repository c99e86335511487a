// Classification of the reduced lattice by its two-fold axes: choice of the
// crystal system and the conventional axes (first half of korvx03), the
// conventional cell with its centring and transformation (second half), and
// the relaxation loop that repeats the classification with fewer axes until
// the result is metrical.
#include "classify/classify.h"

#include <cmath>

#include "search/reduce.h"
#include "search/search.h"

namespace kx {

namespace {

// Axis-list columns.
constexpr int kColDelta = 7;
constexpr int kColLength = 8;
constexpr int kColN = 13;
constexpr int kColUnit = 10;  // 10..12: unit vector along the direct row

const char* const kTriclinic = "Triclinic   ";
const char* const kMonoclinic = "Monoclinic  ";
const char* const kRhombohedral = "Rhomb.(obv.)";
const char* const kOrthorhombic = "Orthorhombic";
const char* const kTetragonal = "Tetragonal  ";
const char* const kHexagonal = "Hexagonal   ";
const char* const kCubic = "Cubic       ";

float dot3(const Vec3& a, const Vec3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

void negate(Vec3& v) {
  for (float& x : v) x = -x;
}

void set_row(Mat3& m, int i, const Vec3& v) {
  for (int j = 1; j <= 3; ++j) m(i, j) = v[static_cast<std::size_t>(j - 1)];
}

void negate_row(Mat3& m, int i) {
  for (int j = 1; j <= 3; ++j) m(i, j) = -m(i, j);
}

Vec3 direct_row(AnalysisState& st, int e) { return {st.axis(e, 1), st.axis(e, 2), st.axis(e, 3)}; }

Vec3 unit_vector(AnalysisState& st, int e) {
  return {st.axis(e, kColUnit), st.axis(e, kColUnit + 1), st.axis(e, kColUnit + 2)};
}

int perpendicular_count(AnalysisState& st, int e) { return nint(st.axis(e, kColN)); }

float determinant(AnalysisState& st) {
  Mat3 inverse;
  float det = 0.0f;
  sminv(st.convmat(), inverse, det);
  return det;
}

// Lattice-vector test with the coefficients held in the state's scratch vector.
int lattice_test(AnalysisState& st, int modl, const Vec3& x) {
  st.LatticeTestVector = x;
  int num = 0;
  korvx07(modl, st.LatticeTestVector, st.convmat(), num);
  return num;
}

// Triclinic: the reduced axes are the conventional axes.
bool triclinic(AnalysisState& st) {
  st.syst = kTriclinic;
  st.lat0 = 'A';
  st.convmat() = Mat3::identity();
  return true;
}

// Monoclinic: b' is the last axis of the list; a' and c' are the two
// shortest candidate rows perpendicular to it.
bool monoclinic(AnalysisState& st, int itel) {
  st.syst = kMonoclinic;
  st.lat0 = 'M';
  const Settings& s = st.settings;
  const Vec3 b = direct_row(st, itel);
  const Vec3 u = unit_vector(st, itel);
  const float ydum = std::cos((90.0f - s.CRIT) * s.DegToRad);

  float d1 = 999.0f, d2 = 999.0f;
  int k1 = 0, k2 = 0;  // candidate rows in the first and the second slot
  for (int k = 1; k <= kCandidateRows; ++k) {
    const Vec3 r = {st.rg(k, 1), st.rg(k, 2), st.rg(k, 3)};
    const float len = st.rg(k, 10);
    const float c = dot3(r, u) / len;
    if (!(std::fabs(c) <= ydum)) continue;
    if (len < d1) {
      d2 = d1;
      k2 = k1;
      d1 = len;
      k1 = k;
    } else if (len <= d2) {
      d2 = len;
      k2 = k;
    }
  }
  // Without two perpendicular rows there is no monoclinic cell to build.
  if (k1 == 0 || k2 == 0) return false;

  const auto row_of = [](int k) {
    const auto& r = CandidateRows[static_cast<std::size_t>(k - 1)];
    return Vec3{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
  };
  const Vec3 ra = {st.rg(k1, 1), st.rg(k1, 2), st.rg(k1, 3)};
  const Vec3 rc = {st.rg(k2, 1), st.rg(k2, 2), st.rg(k2, 3)};
  Mat3& cm = st.convmat();
  set_row(cm, 1, row_of(k1));
  set_row(cm, 2, b);
  set_row(cm, 3, row_of(k2));
  // The monoclinic angle between a' and c' is made obtuse.
  if (dot3(ra, rc) >= 0.0f) negate_row(cm, 3);
  if (determinant(st) <= 0.0f) negate_row(cm, 2);
  return true;
}

// Rhombohedral: a' and b' are axes 1 and 3, c' runs along the three-fold
// axis; the hexagonal cell is put into the obverse setting.
bool rhombohedral(AnalysisState& st) {
  st.lat0 = 'H';
  Mat3& cm = st.convmat();
  const Vec3 a = direct_row(st, 1);
  Vec3 b = direct_row(st, 3);
  const Vec3 u1 = unit_vector(st, 1);
  Vec3 u2 = unit_vector(st, 3);
  if (dot3(u1, u2) >= 0.0f) {
    negate(b);
    negate(u2);
  }
  const Vec3 w = {u1[1] * u2[2] - u1[2] * u2[1], u1[2] * u2[0] - u1[0] * u2[2], u1[0] * u2[1] - u1[1] * u2[0]};
  const Mat3& rb = st.ReciprocalBasis;
  Vec3 c;
  for (int j = 1; j <= 3; ++j) c[static_cast<std::size_t>(j - 1)] = (w[0] * rb(1, j) + w[1] * rb(2, j)) + w[2] * rb(3, j);
  set_row(cm, 1, a);
  set_row(cm, 2, b);
  set_row(cm, 3, c);
  // Scale c' so that the hexagonal cell holds three lattice points.
  const float det = determinant(st);
  for (int j = 1; j <= 3; ++j) cm(3, j) = std::round((3.0f * cm(3, j)) / det);

  const Vec3 obverse = {2.0f, 1.0f, 1.0f};
  if (lattice_test(st, 3, obverse) == 0) return true;
  // A half turn about c' turns the reverse setting into the obverse one.
  negate_row(cm, 1);
  negate_row(cm, 2);
  return lattice_test(st, 3, obverse) == 0;
}

// Orthorhombic, tetragonal and hexagonal: the unique axis must be
// perpendicular to all other axes, a' and b' must meet at zang.
bool common_test(AnalysisState& st, int itel, float zang) {
  const Settings& s = st.settings;
  const int n90 = itel - 1;
  bool unique_found = false;
  for (int i = 1; i <= itel; ++i) {
    if (perpendicular_count(st, i) == n90) unique_found = true;
  }
  if (!unique_found) return false;

  const float ydum1 = std::cos((zang - s.CRIT) * s.DegToRad);
  const float ydum2 = std::cos((zang + s.CRIT) * s.DegToRad);
  Mat3& cm = st.convmat();
  Vec3 ua = {}, ub = {};
  int others = 0;
  for (int i = 1; i <= itel; ++i) {
    const int n = perpendicular_count(st, i);
    if (n < 2) return false;
    int slot = 0;
    if (itel < 4) {
      slot = i;
    } else if (n == n90) {
      slot = 3;
    } else {
      ++others;
      if (others <= 2) slot = others;
    }
    if (slot == 0) continue;
    set_row(cm, slot, direct_row(st, i));
    if (slot == 1) ua = unit_vector(st, i);
    if (slot == 2) ub = unit_vector(st, i);
  }
  // Tetragonal and hexagonal need two axes besides the unique one.
  if (itel >= 4 && others < 2) return false;

  float d = dot3(ua, ub);
  if (d >= 0.0f) {
    negate_row(cm, 2);
    d = -d;
  }
  return !(d > ydum1 || d < ydum2);
}

// Cubic: the three axes perpendicular to four others are the four-fold axes.
bool cubic(AnalysisState& st, int itel) {
  st.syst = kCubic;
  st.lat0 = 'C';
  int count = 0;
  for (int i = 1; i <= itel; ++i) {
    if (perpendicular_count(st, i) != 4) continue;
    ++count;
    if (count <= 3) set_row(st.convmat(), count, direct_row(st, i));
  }
  return count == 3;
}

// The crystal system that the number of axes calls for, with its axes.
bool choose_axes(AnalysisState& st, int itel, float angm, float angmn) {
  const float crit = st.settings.CRIT;
  switch (itel) {
    case 1:
    case 2:
      return monoclinic(st, itel);
    case 3:
      st.syst = kRhombohedral;
      if (angm <= 120.0f + crit && angmn >= 120.0f - crit) return rhombohedral(st);
      st.syst = kOrthorhombic;
      st.lat0 = 'O';
      return common_test(st, itel, 90.0f);
    case 5:
      st.syst = kTetragonal;
      st.lat0 = 'T';
      return common_test(st, itel, 15.0f * static_cast<float>(itel + 1));
    case 7:
      st.syst = kHexagonal;
      st.lat0 = 'H';
      return common_test(st, itel, 15.0f * static_cast<float>(itel + 1));
    case 9:
      return cubic(st, itel);
    case 4:
    case 6:
    case 8:
      throw Stop{" WRONG \"ITEL\" NUMBER "};
    default:
      return triclinic(st);
  }
}

// The report of a pass whose axes do not form the lattice type tried.
void failure_report(Run& run, int itel, int ntel) {
  static const Format kNoneDropped{"(/11X, '=>  =>  =>  NOT EVEN PSEUDO ', A12/)"};
  static const Format kOneDropped{
      "(/'  AFTER DELETING THE LAGERST DELTA:', 2X, '=>  =>',      '  NOT EVEN PSEUDO ', A12/)"};
  static const Format kTwoDropped{
      "(/'  AFTER DELETING THE TWO LAGERST DELTAS:', 2X, '=>  =',  '>  NOT EVEN PSEUDO ', A12/)"};
  if (itel > 0) korvx06(run, itel);
  const std::string_view syst = run.state.syst;
  if (itel == ntel) {
    write67(run, kNoneDropped, {syst});
  } else if (itel == ntel - 1) {
    write67(run, kOneDropped, {syst});
  } else {
    write67(run, kTwoDropped, {syst});
  }
}

// Right-handed axes, centring, the standard C setting, the transformation
// from the input cell and the conventional cell with its report.
void conventional_cell(Run& run, int itel, float maxd) {
  AnalysisState& st = run.state;
  Chars& ch = st.chars;
  Mat3& cm = st.convmat();

  const float det = determinant(st);
  if (det < 0.0f) negate_row(cm, 3);
  st.settings.IDET = nint(std::fabs(det));

  if (st.settings.IDET == 2) {
    static const Format kWrong{"(//' THERE IS SOMETHING WRONG IN TYPE ANALYSIS')"};
    struct Centring {
      char letter;
      Vec3 x;
    };
    static const Centring kCentrings[] = {
        {'A', {0.0f, 1.0f, 1.0f}}, {'B', {1.0f, 0.0f, 1.0f}}, {'C', {1.0f, 1.0f, 0.0f}}, {'I', {1.0f, 1.0f, 1.0f}}};
    bool found = false;
    for (const Centring& c : kCentrings) {
      if (lattice_test(st, 2, c.x) == 0) {
        ch.ConvLetter = c.letter;
        found = true;
        break;
      }
    }
    if (!found) {
      write(*run.tapes.lst, kWrong, {});
      throw Stop{"STOPPED: \"WRONG DETERMINANT!\""};
    }
  } else if (st.settings.IDET == 3) {
    ch.ConvLetter = 'R';
  } else if (st.settings.IDET == 4) {
    ch.ConvLetter = 'F';
  }

  // Centred monoclinic and orthorhombic cells in their C setting.
  const auto swap_rows = [&cm](int i, int k) {
    for (int j = 1; j <= 3; ++j) rev(cm(i, j), cm(k, j));
  };
  if (itel <= 2 && ch.ConvLetter == 'A') {
    swap_rows(1, 3);
    negate_row(cm, 2);
    ch.ConvLetter = 'C';
  } else if (itel == 3 && ch.ConvLetter == 'A') {
    swap_rows(1, 2);  // b, a, c
    swap_rows(2, 3);  // b, c, a
    ch.ConvLetter = 'C';
  } else if (itel == 3 && ch.ConvLetter == 'B') {
    negate_row(cm, 1);
    swap_rows(2, 3);
    ch.ConvLetter = 'C';
  }

  if (itel > 0) korvx06(run, itel);
  korvx04(st, 1);
  float det_t = 0.0f;
  sminv(st.CellTransform, st.CellTransformScratch, det_t);
  st.syst0 = maxd > st.settings.METR ? "PSEUDO    " : "METRICALLY";

  static const Format kHead{
      "(//' === TRANSFORMATION MATRIX: INPUT (A,B,C) TO CON',      'VENTIONAL CELL(A'', B'', C'') === '/1X, "
      "77(1H=))"};
  static const Format kRowA{"('  (A'')   (', 3(F5.2), ') (A)   (X'')   (', 3(F5.2),      ') (X)   ', 10(A))"};
  static const Format kRowB{"('  (B'') = (', 3(F5.2), ') (B).  (Y'') = (', 3(F5.2),      ') (Y).  ', 21(A))"};
  static const Format kRowC{"('  (C'')   (', 3(F5.2), ') (C)   (Z'')   (', 3(F5.2),      ') (Z)   FOM: ', F5.3/)"};
  const Mat3& t = st.CellTransform;
  const Mat3& inv = st.CellTransformScratch;
  const auto matrix_line = [&](const Format& fmt, int i, std::string_view tail) {
    write67(run, fmt, {t(i, 1), t(i, 2), t(i, 3), inv(1, i), inv(2, i), inv(3, i), tail});
  };
  write67(run, kHead, {});
  matrix_line(kRowA, 1, st.syst0);
  matrix_line(kRowB, 2, st.syst);
  write67(run, kRowC,
          {t(3, 1), t(3, 2), t(3, 3), inv(1, 3), inv(2, 3), inv(3, 3), maxd});

  // The conventional cell from the metric of the input cell.
  st.WorkMetric = st.InputMetric;
  trmetr(st.WorkMetric, st.CellTransform);
  newcon(st.WorkMetric, st.WorkCell);
  st.WorkCell[6] = volume(st.WorkCell);

  static const Format kTableHead{
      "(/13X, 'LAT0', 1X, 'LATT', 3X, 'A', 7X, 'B', 7X, 'C', 7X,   'ALFA', 4X, 'BET', 5X, 'GAM', 7X, 'VOL'/1X, "
      "79(1H-))"};
  static const Format kInputReduced{
      "('  INPUT CELL   ', 5X, 1A1, 3(1X, F7.3), 3(2X, F6.2), 1X,  F9.2/1X, ' REDUC CELL   ', 5X, 1A1, 3(1X, "
      "F7.3), 3(2X, F6.2),     1X, F9.2)"};
  static const Format kConv{"('  CONV. CELL   ', 1A, 4X, 1A, 3(1X, F7.3), 3(2X, F6.2),   1X, F9.2/1X, 79(1H-))"};
  static const Format kClose{"(1X, 79(1H=)/)"};
  write67(run, kTableHead, {});
  Items cells;
  cells << ch.InputLetter;
  for (float v : st.InputCell) cells << v;
  cells << ch.ReducedLetter;
  for (float v : st.ReducedCell) cells << v;
  write67(run, kInputReduced, cells);
  Items conv;
  conv << st.lat0 << ch.ConvLetter;
  for (float v : st.WorkCell) conv << v;
  write67(run, kConv, conv);
  if (st.syst0[0] == 'M') write67(run, kClose, {});

  // WorkCell now holds a conventional cell whose letter is ConvLetter.
  st.last_conv_letter = ch.ConvLetter;
}

}  // namespace

void korvx07(int modl, const Vec3& x, const Mat3& m, int& num) {
  num = 0;
  for (int j = 1; j <= 3; ++j) {
    const float s = (x[0] * m(1, j) + x[1] * m(2, j)) + x[2] * m(3, j);
    num += nint(std::fabs(s)) % modl;
  }
}

void korvx03(Run& run, int itel, int ntel, float angm, float angmn, float& maxd) {
  AnalysisState& st = run.state;
  st.chars.ConvLetter = 'P';
  float fom = 0.0f;
  for (int i = 1; i <= itel; ++i) {
    if (st.axis(i, kColDelta) > fom) fom = st.axis(i, kColDelta);
  }
  maxd = fom;

  bool ok = choose_axes(st, itel, angm, angmn);
  if (ok) {
    // A conventional matrix that is singular, or that would make a cell of
    // more than four lattice points, cannot give a conventional cell.
    const std::int32_t idet = nint(std::fabs(determinant(st)));
    ok = idet >= 1 && idet <= 4;
  }
  if (!ok) {
    failure_report(run, itel, ntel);
    return;
  }
  conventional_cell(run, itel, fom);
}

void relax(Run& run) {
  AnalysisState& st = run.state;
  st.itelx = 0;
  st.itel = st.ntel;
  for (;;) {
    // Largest DELTA last, so that dropping from the end drops it first.
    korvx08(st, kColDelta, st.itel);
    st.CellTransform = st.ReducedTransform;
    st.itel -= st.itelx;
    if (st.itel > 2) {
      // A lattice has an odd number of two-fold axes.
      while (st.itel % 2 == 0) --st.itel;
      korvx08(st, kColLength, st.itel);
    }
    if (st.itel != 0) korvx05(st, st.itel, st.angmn, st.angm);
    korvx03(run, st.itel, st.ntel, st.angm, st.angmn, st.maxd);
    st.itelx = 1;
    if (!(st.itel > 0 && st.maxd > st.settings.METR)) break;
  }
}

}  // namespace kx
