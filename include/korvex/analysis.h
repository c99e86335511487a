// The analysis of one cell as data: the settings it takes, the result it
// returns, and the function that computes it.  No input or output happens
// here; the listing programs, the korvex command and the Python module all
// render this same result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// a, b, c in Angstrom; alpha, beta, gamma in degrees.
using Cell = std::array<float, 6>;
// A lattice row [u v w] or (h k l).
using Row = std::array<int, 3>;
// m[i][j]: row i is new axis i as a combination of the old axes.
using Matrix = std::array<std::array<float, 3>, 3>;

// The two tolerances of the analysis, in degrees.
struct Settings {
  float crit = 2.5f;   // largest angle between the direct and reciprocal row of a two-fold axis
  float metr = 0.01f;  // largest figure of merit that still counts as metrical symmetry
  // List every candidate lattice with its symmetry-exact cell (the listing
  // programs do not show them and leave this off).
  bool candidates = true;
};

// How far the analysis of a cell got.
enum class Status : std::uint8_t {
  analysed,          // reduced, searched and classified
  outside_limits,    // an edge outside 0.01..150 Angstrom, an angle above 180 degrees, or a value not finite
  reduction_failed,  // the cell is degenerate and could not be reduced
  stopped,           // an impossible cell stopped the analysis; see SolutionAnalysis::stop
};

// Where an analysis stopped.
enum class StopPoint : std::uint8_t {
  none,
  input_cell,      // the volume of the input cell
  primitive_cell,  // the volume of the primitive cell
  reduced_cell,    // the volume of the reduced cell
  pass_axes,       // a classification pass with a number of axes no lattice has
  pass_centring,   // a classification pass whose conventional cell has no known centring
  pass_cell,       // the volume of a pass's conventional cell
};

// One candidate row of the reduced cell with its length.
struct RowLength {
  int table_row = 0;  // the row's number in the table of candidate rows, from 1
  Row row = {};
  float length = 0.0f;
};

// A two-fold axis: a direct and a reciprocal row parallel within the tolerance.
struct Axis {
  Row direct = {};
  Row reciprocal = {};
  float length = 0.0f;  // of the direct row, in Angstrom
  int dot = 0;          // |u.h| + |v.k| + |w.l|: 1 or 2
  float delta = 0.0f;   // angle between the two rows, in degrees
};

// An axis as one classification pass uses it: with the number of other axes
// of the pass perpendicular to it and its angles to each of them.
struct PassAxis : Axis {
  int perpendicular = 0;
  // angles[j]: angle to axis j + 1 of the pass (0 for the axis itself).
  std::array<float, 9> angles = {};
};

// What one classification pass established.
struct Pass {
  int axes_found = 0;  // axes the search found
  int axes_used = 0;   // axes this pass classifies
  std::vector<PassAxis> axes;  // in the order the pass lists them
  std::string system;  // "Triclinic", "Monoclinic", "Rhomb.(obv.)", "Orthorhombic", "Tetragonal", "Hexagonal", "Cubic"
  bool succeeded = false;      // false: the axes do not form that lattice ("NOT EVEN PSEUDO")
  // The conventional cell (when succeeded).
  char family = ' ';           // the listing's LAT0: A M O T H C
  char centring = 'P';         // the listing's LATT: P A B C I F R
  Cell cell = {};
  float volume = 0.0f;
  Matrix from_input = {};      // conventional axes in terms of the input axes
  Matrix to_input = {};        // its inverse: input axes in terms of the conventional axes
  float fom = 0.0f;            // the largest delta of the axes used
  bool metrical = false;       // fom within the metrical limit
};

// The two-letter Bravais symbol of a successful pass (aP mP mC mI oP oC oI oF
// tP tI hP hR cP cI cF).
std::string bravais_symbol(char family, char centring);
inline std::string bravais_symbol(const Pass& pass) { return bravais_symbol(pass.family, pass.centring); }

// A lattice whose two-fold axes are all among the axes found.
struct Candidate {
  std::string lattice;        // Bravais symbol
  float max_delta = 0.0f;     // largest delta of its axes (0 for aP)
  std::vector<int> axes;      // its axes: 1-based numbers in SolutionAnalysis::axes
  Cell cell = {};             // conventional cell
  float volume = 0.0f;
  Matrix from_input = {};
  Matrix to_input = {};
  Cell ideal_cell = {};       // the cell of the metric averaged over the lattice's rotations
  float ideal_volume = 0.0f;
};

struct SolutionAnalysis {
  Status status = Status::analysed;
  StopPoint stop = StopPoint::none;
  std::string stop_text;  // e.g. "CELL VOLUME IMAGINARY!"

  // The input as given, and after defaults (b = a, c = b, right angles for zeros).
  char letter = 'P';         // the centring letter as given (the cell lists print it as it is)
  int centring_number = 1;   // 1..7 for P I R F A B C; anything else counts as P
  Cell input = {};
  float input_volume = 0.0f;  // 1000 when the cell is outside the limits

  Cell primitive = {};
  float primitive_volume = 0.0f;

  Cell reduced = {};
  float reduced_volume = 0.0f;
  Matrix reduced_from_input = {};
  // The Niggli matrix: a.a, b.b, c.c / b.c, a.c, a.b of the reduced cell.
  std::array<float, 6> niggli = {};

  std::array<RowLength, 37> rows_by_length = {};

  std::vector<Axis> axes;      // the two-fold axes the search kept
  float max_delta_found = 0.0f;  // the largest delta of every axis accepted

  // The classification passes in order.  After a stop in a pass, the last
  // pass holds what it established before the stop and is not succeeded.
  std::vector<Pass> passes;

  // The cell the closing block shows: the conventional cell of the last
  // successful pass, else the reduced cell, else the primitive cell (when
  // the reduction failed), else the input cell.  Not meaningful after a stop.
  char output_letter = 'P';
  Cell output = {};
  float output_volume = 0.0f;

  std::vector<Candidate> candidates;

  Settings settings;

  // The last successful pass: the result of the analysis; nullptr when none.
  const Pass* result() const;
};

// The cell as the analysis takes it: a zero b or c is the edge before it, a
// zero angle is 90 degrees.
Cell with_defaults(const Cell& cell);
// The place (0..5) of the first value of the cell, after the defaults, that
// is outside the limits of the analysis (edges from 0.01 to 150 Angstrom,
// angles up to 180 degrees, every value finite); -1 when all are within.
// Such a cell is not analysed (Status::outside_limits).
int first_value_outside_limits(const Cell& cell);
// The same for a cell read from text or from wider numbers: `underflowed[k]`
// marks a value written as non-zero that became zero in single precision.
// Such a value is outside the limits; it never takes the default of a zero.
int first_value_outside_limits(const Cell& cell, const std::array<bool, 6>& underflowed);

// Which tolerance is out of range: the two-fold tolerance must be above 0
// and at most 5 degrees, the metrical limit from 0 to the two-fold tolerance.
enum class SettingsFault : std::uint8_t { none, crit, metr };
SettingsFault settings_fault(const Settings& settings);

// The analysis of one cell with its centring letter.  Throws
// std::invalid_argument only for settings out of range.
SolutionAnalysis analyse(const Cell& cell, char centring = 'P', const Settings& settings = {});
// The same into an existing result, whose storage is reused.
void analyse(const Cell& cell, char centring, const Settings& settings, SolutionAnalysis& out);

std::string_view status_name(Status status);  // "analysed", "outside-limits", ...

}  // namespace korvex
