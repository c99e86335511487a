#include "search/search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "classify/classify.h"
#include "search/reduce.h"

namespace kx {

namespace {

void cell_items(Items& it, const Cell& cell) {
  for (float v : cell) it << v;
}

// The primitive and reduced cells of the search on both units.
void write_cell_line(Run& run, const Format& fmt, char letter, const Cell& cell) {
  Items it;
  it << letter;
  cell_items(it, cell);
  write67(run, fmt, it);
}

// Lengths of the candidate rows in ascending order for the listing; rows of
// equal length keep their table order.
void sort_rows_by_length(AnalysisState& st) {
  // The row numbers are sorted as whole numbers beside their lengths and
  // stored back as reals; the exchanges are those of the sort on the table.
  int row[kCandidateRows + 1];
  float len[kCandidateRows + 1];
  for (int k = 1; k <= kCandidateRows; ++k) {
    row[k] = nint(st.rg(k, 11));
    len[k] = st.rg(row[k], 10);
  }
  bool ordered = true;
  for (int k = 1; k <= kCandidateRows; ++k) ordered = ordered && !std::isnan(len[k]);
  if (ordered) {
    // Without a not-a-number the exchanges of neighbours end in the one
    // stable order: by length, equal lengths (zeros of either sign among
    // them) by place.  Each key holds the length as an ordered whole number
    // above the place.
    std::uint64_t key[kCandidateRows];
    for (int k = 1; k <= kCandidateRows; ++k) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(len[k] + 0.0f);  // -0 as +0
      const std::uint32_t order = (bits >> 31) ? ~bits : bits | 0x80000000u;
      key[k - 1] = (std::uint64_t{order} << 32) | static_cast<std::uint32_t>(k);
    }
    std::sort(key, key + kCandidateRows);
    int sorted[kCandidateRows + 1];
    for (int k = 1; k <= kCandidateRows; ++k) sorted[k] = row[static_cast<std::uint32_t>(key[k - 1])];
    for (int k = 1; k <= kCandidateRows; ++k) row[k] = sorted[k];
  } else {
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (int k = 1; k <= kCandidateRows - 1; ++k) {
        if (len[k] > len[k + 1]) {
          std::swap(row[k], row[k + 1]);
          std::swap(len[k], len[k + 1]);
          exchanged = true;
        }
      }
    }
  }
  for (int k = 1; k <= kCandidateRows; ++k) st.rg(k, 11) = static_cast<float>(row[k]);
}

void write_sorted_rows(Run& run) {
  static const Format kHeading{"(/'   SORTED AXIAL LENGTH OF THE REDUCED CELL'/3X, 39(1H-)/ )"};
  static const Format kRows{"(3(2X, I2, 2X, 3(I3), 2X, F7.3, 3X))"};
  static const Format kLast{"(56X, I2, 2X, 3(I3), 2X, F7.3)"};
  AnalysisState& st = run.state;
  write(*run.tapes.msg, kHeading, {});
  auto place_items = [&st](Items& it, int place) {
    const int row = nint(st.rg(place, 11));
    const auto& r = CandidateRows[static_cast<std::size_t>(row - 1)];
    it << place << r[0] << r[1] << r[2] << st.rg(row, 10);
  };
  for (int i = 1; i <= 12; ++i) {
    Items it;
    place_items(it, i);
    place_items(it, i + 12);
    place_items(it, i + 24);
    write(*run.tapes.lst, kRows, it);
  }
  Items last;
  place_items(last, 37);
  write(*run.tapes.lst, kLast, last);
}

// Cartesian geometry of the candidate rows in the reduced cell.
void row_geometry(AnalysisState& st) {
  for (int k = 1; k <= kCandidateRows; ++k) {
    const auto& row = CandidateRows[static_cast<std::size_t>(k - 1)];
    const Vec3 v = {static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2])};
    Vec3 r;
    smatvec(st.OrthoMatrix, v, r);
    const float x = r[0], y = r[1], z = r[2];
    st.rg(k, 1) = x;
    st.rg(k, 2) = y;
    st.rg(k, 3) = z;
    float sum = 0.0f;
    st.rg(k, 4) = x * x;
    sum = sum + st.rg(k, 4);
    st.rg(k, 5) = y * y;
    sum = sum + st.rg(k, 5);
    st.rg(k, 6) = z * z;
    sum = sum + st.rg(k, 6);
    st.rg(k, 7) = y * x;
    st.rg(k, 8) = z * x;
    st.rg(k, 9) = z * y;
    st.rg(k, 10) = std::sqrt(std::fabs(sum));
    st.rg(k, 11) = static_cast<float>(k);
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
      const auto& h = CandidateRows[static_cast<std::size_t>(j)];
      for (int m = 0; m < kCandidateRows; ++m) {
        const auto& u = CandidateRows[static_cast<std::size_t>(m)];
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
// squared lengths.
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
std::uint64_t near_rows(const RowBlock& b, std::uint32_t quads, const Vec3& tau, float tt, float thr, float slack) {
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

void search_axes(AnalysisState& st) {
  static const PairTable kPairs;
  const float crit = st.settings.CRIT;
  // Squared tangent of an angle safely above the critical one: a pair whose
  // obliquity exceeds it cannot be accepted, and needs no arc tangent.
  const double far = crit < 45.0f ? std::tan(static_cast<double>(crit) * 1.01 * 0.017453292519943295) : 1e300;
  const double far2 = far * far;
  // A quick look in single precision passes over the pairs far from
  // parallel.  The exact |tau x r|^2 (which the sum below gives to about
  // 1e-15 of |tau|^2 |r|^2) exceeds 4 far^2, and so dot^2 far^2 for either
  // index product, whenever this estimate, off by less than 1e-6 of
  // |tau|^2 |r|^2, exceeds 4 far^2 (rounded up) with 4e-6 of that to spare:
  // such a pair is rejected below as well.
  constexpr float kSlack = 4e-6f;
  float thr = static_cast<float>(4.0 * far2);  // infinite when there is no bound
  if (static_cast<double>(thr) < 4.0 * far2) thr = std::nextafter(thr, std::numeric_limits<float>::infinity());
  RowBlock block;
  // Products of the direct rows' coordinates, the same for every pair.
  double pr[kCandidateRows][6];
  for (int m = 0; m < kCandidateRows; ++m) {
    const float xf = st.RowGeometry[m][0], yf = st.RowGeometry[m][1], zf = st.RowGeometry[m][2];
    block.x[m] = xf;
    block.y[m] = yf;
    block.z[m] = zf;
    block.rr[m] = (xf * xf + yf * yf) + zf * zf;
    const double x = static_cast<double>(st.RowGeometry[m][0]);
    const double y = static_cast<double>(st.RowGeometry[m][1]);
    const double z = static_cast<double>(st.RowGeometry[m][2]);
    pr[m][0] = x * x;
    pr[m][1] = y * y;
    pr[m][2] = z * z;
    pr[m][3] = x * y;
    pr[m][4] = x * z;
    pr[m][5] = y * z;
  }
  st.itel = 0;
  st.maxd = 0.0f;
  for (int j = 1; j <= kCandidateRows; ++j) {
    const auto& hkl = CandidateRows[static_cast<std::size_t>(j - 1)];
    const Vec3 h = {static_cast<float>(hkl[0]), static_cast<float>(hkl[1]), static_cast<float>(hkl[2])};
    Vec3 tau;
    smatvec(st.ReciprocalBasis, h, tau);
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
    const float tt = (tau[0] * tau[0] + tau[1] * tau[1]) + tau[2] * tau[2];
    // The pairs of row j in the order of m.
    for (std::uint64_t left = kPairs.rows[j - 1] & near_rows(block, kPairs.quads[j - 1], tau, tt, thr, kSlack); left != 0;
         left &= left - 1) {
      const int m = std::countr_zero(left) + 1;
      const int dot = kPairs.dot[j - 1][m - 1];
      const auto& uvw = CandidateRows[static_cast<std::size_t>(m - 1)];
      const double* q = pr[m - 1];
      double tand = ((((c1 * q[0] + c2 * q[1]) + c3 * q[2]) + c4 * q[3]) + c5 * q[4]) + c6 * q[5];
      if (dot == 2) tand = tand / 4.0;
      if (std::fabs(tand) > far2) continue;
      // tan(delta) = |tau x r| / dot.
      const float delta =
          static_cast<float>(std::atan(std::sqrt(std::fabs(tand))) / static_cast<double>(DegToRad));
      if (!(delta <= crit)) continue;
      if (st.itel == kAxisListRows) {
        korvx08(st, 8, kAxisListRows);
        korvx08(st, 7, kAxisListRows);
        st.itel = 8;
      }
      st.itel = st.itel + 1;
      const int e = st.itel;
      for (int c = 0; c < 3; ++c) {
        st.axis(e, 1 + c) = static_cast<float>(uvw[static_cast<std::size_t>(c)]);
        st.axis(e, 4 + c) = static_cast<float>(hkl[static_cast<std::size_t>(c)]);
        st.axis(e, 10 + c) = st.rg(m, 1 + c) / st.rg(m, 10);
      }
      st.axis(e, 7) = delta;
      st.axis(e, 8) = st.rg(m, 10);
      st.axis(e, 9) = static_cast<float>(dot);
      if (delta > st.maxd) st.maxd = delta;
    }
  }
  if (st.itel > 9) {
    korvx08(st, 7, st.itel);
    st.itel = 9;
  }
  st.ntel = st.itel;
}

}  // namespace

void write_cell(OutUnit& unit, const Format& fmt, char letter, const Cell& cell) {
  Items it;
  it << letter;
  cell_items(it, cell);
  write(unit, fmt, it);
}

void write_input_cell(OutUnit& unit, char letter, const Cell& cell) {
  static const Format kHeading{
      "(//14X, 'LATT', 4X, 'A', 7X, 'B', 7X, 'C', 7X, 'ALF', 5X,   'BET', 5X, 'GAM', 6X, 'VOL'/1X, 75(1H-))"};
  static const Format kInput{"('   INPUT CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2)"};
  write(unit, kHeading, {});
  write_cell(unit, kInput, letter, cell);
}

bool korvx01_axes(Run& run, int trs, int nr) {
  AnalysisState& st = run.state;
  static const Format kPrim{"('   PRIM. CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2)"};
  static const Format kReduced{
      "('   REDUC CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2),             F9.2////'   TRANFORMATION MATRIX:  INPUT "
      "TO REDUCED CELL', 9X,    'NIGGLI MATRIX'/1X, 75(1H=)/'  (A'')   (', 3(F5.2), ') (A)',      20X, "
      "'(A.A,B.B,C.C/B.C,A.C,A.B)'/'  (B'') = (', 3(F5.2),          ') (B).', 17X, 3(F9.3)/'  (C'')   (', "
      "3(F5.2), ') (C)', 18X,      3(F9.3)//)"};
  static const Format kFailed{"(/' ** CELL REDUCTION FAILED: DEGENERATE CELL - NO ANALYSIS **'/)"};
  static const Format kFound{
      "(///2X, 75(1H=)/8X, '=>  =>  =>', 8X, 'FOUND ---', I2,      ' --- POSSIBLE 2-FOLD AXES'/19X, ' MAX. "
      "DELTA:    ', F5.3/1X,     75(1H=)/)"};

  // 1-2. Fresh reduction matrices; the centring matrix as the transformation.
  for (int n = 1; n <= 8; ++n) st.table(n) = st.MatrixBackup[static_cast<std::size_t>(n - 1)];
  const Mat3& pre = st.table(st.settings.MatrixCurrent);
  const Mat3& centring = st.table(8 + nr);
  for (int j = 1; j <= 3; ++j) {
    for (int k = 1; k <= 3; ++k) {
      float s = 0.0f;
      for (int i = 1; i <= 3; ++i) s = s + pre(j, i) * centring(i, k);
      st.CellTransform(j, k) = s;
    }
  }

  // 3-4. Input cell.
  metric(st.WorkCell, st.WorkMetric);
  st.InputMetric = st.WorkMetric;
  st.WorkCell[6] = volume(st.WorkCell);
  {
    Mirror both(*run.tapes.msg, *run.tapes.lst);
    write_input_cell(*run.tapes.msg, st.chars.letter(nr), st.WorkCell);
    both.done();
  }

  // 5. Primitive cell.
  trmetr(st.WorkMetric, st.CellTransform);
  newcon(st.WorkMetric, st.WorkCell);
  st.WorkCell[6] = volume(st.WorkCell);
  write_cell_line(run, kPrim, st.chars.ReducedLetter, st.WorkCell);

  // 6. Reduced cell; it is handed back to the driver at once.
  if (!reduced(st, trs, st.WorkMetric)) {
    write67(run, kFailed, {});
    return false;
  }
  newcon(st.WorkMetric, st.WorkCell);
  st.WorkCell[6] = volume(st.WorkCell);
  st.ReducedCell = st.WorkCell;
  for (int i = 0; i < 6; ++i)
    run.result.redcel[static_cast<std::size_t>(i)] = st.ReducedCell[static_cast<std::size_t>(i)];
  run.result.redvol = st.ReducedCell[6];

  // 7. Reduced-cell block with the transformation and the Niggli matrix.
  {
    const Mat3& t = st.CellTransform;
    const Mat3& g = st.WorkMetric;
    Items it;
    it << st.chars.ReducedLetter;
    cell_items(it, st.WorkCell);
    it << t(1, 1) << t(1, 2) << t(1, 3) << t(2, 1) << t(2, 2) << t(2, 3);
    it << g(1, 1) << g(2, 2) << g(3, 3);
    it << t(3, 1) << t(3, 2) << t(3, 3);
    it << g(2, 3) << g(1, 3) << g(1, 2);
    write67(run, kReduced, it);
  }

  // 8-10. Reduced frame, reciprocal basis and candidate-row geometry.
  st.ReducedTransform = st.CellTransform;
  orthog(st.WorkCell, st.OrthoMatrix);
  Mat3 transposed;
  strp(st.OrthoMatrix, transposed);
  float det = 0.0f;
  sminv(transposed, st.ReciprocalBasis, det);
  row_geometry(st);

  // 11-12. Sorted axial lengths.
  sort_rows_by_length(st);
  write_sorted_rows(run);

  // 13-15. The search and its result.
  search_axes(st);
  write(*run.tapes.msg, kFound, {st.ntel, st.maxd});
  return true;
}

void korvx01(Run& run, int trs, int nr) {
  // The classification passes from pseudo to metrical symmetry follow the
  // search, unless the cell could not be reduced.
  if (korvx01_axes(run, trs, nr)) relax(run);
}

void korvx05(AnalysisState& st, int n, float& angmn, float& angm) {
  const float crit = st.settings.CRIT;
  angm = 0.0f;
  angmn = 180.0f;
  for (int i = 1; i <= n; ++i) {
    st.axis(i, 13) = 0.0f;
    for (int j = 1; j <= n; ++j) {
      st.axis(i, 13 + j) = 0.0f;
      if (j == i) continue;
      const float c = (st.axis(i, 10) * st.axis(j, 10) + st.axis(i, 11) * st.axis(j, 11)) +
                      st.axis(i, 12) * st.axis(j, 12);
      float angle;
      if (std::fabs(c) < 0.00001f) {
        angle = 90.0f;
      } else if (c >= 1.0f) {
        angle = 0.0f;
      } else {
        angle = std::acos(c) / st.settings.DegToRad;
        if (angle < 90.0f) angle = 180.0f - angle;
      }
      if (angle > angm) angm = angle;
      if (angle < angmn) angmn = angle;
      st.axis(i, 13 + j) = angle;
      if (angle + crit > 90.0f && angle - crit < 90.0f) st.axis(i, 13) = st.axis(i, 13) + 1.0f;
    }
  }
}

void korvx08(AnalysisState& st, int column, int n) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int j = 1; j <= n - 1; ++j) {
      if (st.axis(j, column) > st.axis(j + 1, column)) {
        // Columns 1 to 13 of the two rows change places.
        float* a = &st.axis(j, 1);
        float* b = &st.axis(j + 1, 1);
        float t[13];
        std::memcpy(t, a, sizeof t);
        std::memcpy(a, b, sizeof t);
        std::memcpy(b, t, sizeof t);
        changed = true;
      }
    }
  }
}

void korvx06(Run& run, int n) {
  static const Format kHeading{
      "(///31X, 'POSSIBLE 2-FOLD AXES'/31X, 20(1H-)/29X, 'ROWS',   16X, 'PRODUCTS'/' NR', 5X, 'D', 7X, 'N', "
      "5X, "
      "'DIRECT', 6X,        'RECIPROCAL', 4X, 'DOT  DELTA', 9X, 'ANGLE BETWEEN TWO ',         'DIRECT AXES "
      "'/1X, "
      "125(1H-))"};
  static const Format kLine{
      "(1X, I2, 2X, F7.3, 3X, I2, 1X, 3I4, 2X, 3I4, 4X, I2, 4X,    F5.3, 3X, 9(1X, F6.1))"};
  AnalysisState& st = run.state;
  OutUnit& table = *run.tapes.msg;
  Mirror both(table, *run.tapes.lst);
  write(table, kHeading, {});
  for (int i = 1; i <= n; ++i) {
    Items it;
    it << i << st.axis(i, 8) << nint(st.axis(i, 13));
    for (int c = 1; c <= 6; ++c) it << nint(st.axis(i, c));
    it << nint(st.axis(i, 9)) << st.axis(i, 7);
    for (int j = 1; j <= n; ++j) it << st.axis(i, 13 + j);
    write(table, kLine, it);
  }
  both.done();
}

}  // namespace kx
