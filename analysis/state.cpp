/*
 * Defines the 37-row candidate table and the starting contents of MatrixTable, which the
 * AnalysisState constructor fills by calling init_matrix_table.
 */
#include "analysis/state.h"

namespace kx {

// Rows run in ascending order of u, then v, then w, and each row's first nonzero index is
// positive, so no row appears together with its negative.
const std::array<std::array<int, 3>, kCandidateRows> CandidateRows = {{
    {0, 0, 1},  {0, 1, -2},  {0, 1, -1},  {0, 1, 0},   {0, 1, 1},   {0, 1, 2},  {0, 2, -1}, {0, 2, 1},
    {1, -2, -1}, {1, -2, 0}, {1, -2, 1},  {1, -1, -2}, {1, -1, -1}, {1, -1, 0}, {1, -1, 1}, {1, -1, 2},
    {1, 0, -2}, {1, 0, -1},  {1, 0, 0},   {1, 0, 1},   {1, 0, 2},   {1, 1, -2}, {1, 1, -1}, {1, 1, 0},
    {1, 1, 1},  {1, 1, 2},   {1, 2, -1},  {1, 2, 0},   {1, 2, 1},   {2, -1, -1}, {2, -1, 0}, {2, -1, 1},
    {2, 0, -1}, {2, 0, 1},   {2, 1, -1},  {2, 1, 0},   {2, 1, 1},
}};

// Row 1 is also convmat; korvex copies rows 1 to 8 into MatrixBackup once for each state, taking
// these values.
void init_matrix_table(AnalysisState& st) {
  // Single-precision approximations of one third and two thirds.
  const float t = 0.333333f, s = 0.666667f;
  st.table(1) = Mat3::rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1});
  st.table(2) = Mat3::rows({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
  st.table(3) = Mat3{};
  st.table(4) = Mat3{};
  st.table(5) = Mat3::identity();
  st.table(6) = Mat3::identity();
  st.table(7) = Mat3::identity();
  st.table(8) = Mat3::rows({1, 0, 0}, {0, 1, 0}, {1, 1, 1});
  st.table(9) = Mat3::identity();
  st.table(10) = Mat3::rows({1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f});
  st.table(11) = Mat3::rows({s, t, t}, {-t, t, t}, {-t, -s, t});
  st.table(12) = Mat3::rows({0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f});
  st.table(13) = Mat3::rows({1, 0, 0}, {0, 1, 0}, {0, 0.5f, 0.5f});
  st.table(14) = Mat3::rows({0.5f, 0, 0.5f}, {0, 1, 0}, {0, 0, 1});
  st.table(15) = Mat3::rows({1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 1});
  st.table(16) = Mat3::identity();
}

}  // namespace kx
