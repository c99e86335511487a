// AnalysisState: the one record of the analysis, in member groups.  Every
// procedure of the analysis receives it (or the Run that holds it) by
// reference; nothing of the analysis lives in globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "geometry/geometry.h"

namespace kx {

struct Settings {
  std::int32_t PRINT = 0;
  std::int32_t SUB = 0;
  std::int32_t SUPER = 0;
  std::int32_t MORE = 0;
  std::int32_t NOSCREEN = 0;
  float DegToRad = 0.017453292f;
  float CRIT = 2.5f;
  float METR = 0.01f;
  std::int32_t MatrixCurrent = 16;
  std::int32_t IDET = 1;
};

// The letter record: lattice letters by centring number and the letters of
// the input, reduced and conventional cells.
struct Chars {
  std::array<char, 8> LetterTable = {'P', 'I', 'R', 'F', 'A', 'B', 'C', 'X'};
  char InputLetter = '\0';
  char ReducedLetter = '\0';
  char ConvLetter = '\0';
  std::array<char, 12> spare = {};  // positions 12..23 of the record, unused
  // 1-based access to LetterTable.
  char& letter(int n) { return LetterTable[static_cast<std::size_t>(n - 1)]; }
};

inline constexpr int kCandidateRows = 37;
inline constexpr int kAxisListRows = 15;
inline constexpr int kAxisListCols = 22;
inline constexpr int kRowGeometryCols = 11;

// The 37 candidate rows [u v w] / (h k l), in table order (1-based via row()).
extern const std::array<std::array<int, 3>, kCandidateRows> CandidateRows;

struct AnalysisState;
// Fill MatrixTable rows 1..16 with their initial values.
void init_matrix_table(AnalysisState& st);

struct AnalysisState {
  AnalysisState() { init_matrix_table(*this); }
  Settings settings;
  Cell InputCell = {};
  std::array<Mat3, 8> MatrixBackup = {};  // rows 1..8 of MatrixTable, initial values
  bool backup_filled = false;
  Chars chars;

  // MatrixTable rows 1..16; index 0 unused so that table(n) reads as the text.
  std::array<Mat3, 17> MatrixTable = {};
  Mat3& table(int n) { return MatrixTable[static_cast<std::size_t>(n)]; }
  // convmat occupies row 1 of the matrix table.
  Mat3& convmat() { return MatrixTable[1]; }

  Mat3 CellTransform = Mat3::identity();
  Mat3 CellTransformScratch = {};

  // Axis search.
  float RowGeometry[kCandidateRows][kRowGeometryCols] = {};
  float TwofoldAxisList[kAxisListRows][kAxisListCols] = {};
  // 1-based access: rg(k, col), axis(e, col).
  float& rg(int k, int col) { return RowGeometry[k - 1][col - 1]; }
  float& axis(int e, int col) { return TwofoldAxisList[e - 1][col - 1]; }

  Cell WorkCell = {};
  Mat3 WorkMetric = {};
  Mat3 InputMetric = {};
  Cell ReducedCell = {};
  Mat3 ReducedTransform = {};
  Mat3 OrthoMatrix = {};
  Mat3 ReciprocalBasis = {};

  // Counters of the search and the relaxation loop.
  std::int32_t itel = 0;
  std::int32_t ntel = 0;
  std::int32_t itelx = 0;
  float maxd = 0.0f;
  float angm = 0.0f;
  float angmn = 0.0f;

  // Classification.
  Vec3 LatticeTestVector = {};   // coefficient vector of korvx07
  std::string syst;              // 12 characters
  char lat0 = ' ';
  std::string syst0;             // 10 characters
  // The centring letter of the conventional cell of the last successful
  // classification pass, which WorkCell then holds; '\0' while no pass of
  // this analysis has succeeded.  A later failed pass resets ConvLetter but
  // leaves WorkCell, so the letter is kept here.
  char last_conv_letter = '\0';

  // Solution analysis.
  std::int32_t nr = 1;
  std::int32_t trs = 1;
  std::int32_t nbcell = 0;
  std::string version = " 20/10/89.";
  char newpage = '\f';
  bool cell_given = false;
  bool analysed = false;  // korvx01 ran its search (not skipped, reduction ended)
};

}  // namespace kx
