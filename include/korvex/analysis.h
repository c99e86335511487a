// The analysis of one cell as data: the settings it takes, the result it
// returns, and the function that computes it.  No input or output happens
// here; the listing programs, the korvex command and the Python module all
// render this same result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// a, b, c in Angstrom; alpha, beta, gamma in degrees.
using Cell = std::array<double, 6>;
// A lattice row [u v w] or (h k l).
using Row = std::array<int, 3>;
// m[i][j]: row i is new axis i as a combination of the old axes.
using Matrix = std::array<std::array<double, 3>, 3>;
// The covariance of the six values of a cell, in their units (Angstrom,
// degrees): c[i][j] between values i and j, the squares of the standard
// uncertainties (s.u.s) on the diagonal (see uncertainty.h).
using CellCovariance = std::array<std::array<double, 6>, 6>;

// The arithmetic of the analysis.  Double precision gives the same lattice
// for a cell in any setting and takes any cell.  Single precision is the
// arithmetic of the listing programs, operation for operation: it
// reproduces their results exactly, and takes only the cells they take
// (edges from 0.01 to 150 Angstrom, angles up to 180 degrees).  Results
// are reported in doubles either way; in single precision each value is a
// single-precision number.
enum class Precision : std::uint8_t { double_precision, single_precision };

namespace limits {
inline constexpr double default_crit = 2.5;  // degrees
inline constexpr double default_metr = 0.01;  // degrees
inline constexpr double max_crit = 10.0;      // degrees; crit must be above 0
// The significance level below which a candidate's fit to the cell's
// uncertainties rejects it (Settings::alpha); alpha is above 0 and below 1.
inline constexpr double default_alpha = 0.01;
// The largest index of the derived lattices (Settings::supercells, subcells).
inline constexpr int max_derived_index = 8;
}  // namespace limits

// Which setting of a centred monoclinic lattice the result shows (see
// monoclinic.h): the one the classification ends in (`best`, whose beta is
// usually the nearer 90 degrees), or the C or the I setting.  Double
// precision only: single precision shows the classification's setting.
enum class MonoclinicChoice : std::uint8_t { best, C, I };

// The two tolerances of the analysis, in degrees, and how it computes.
struct Settings {
  double crit = limits::default_crit;  // largest angle between the direct and reciprocal row of a two-fold axis
  double metr = limits::default_metr;  // largest figure of merit that still counts as metrical symmetry
  Precision precision = Precision::double_precision;
  // List every candidate lattice with its symmetry-exact cell.
  bool candidates = true;
  // Find and analyse the derived lattices: the supercells of every index
  // from 2 to `supercells` and the subcells of every index from 2 to
  // `subcells` (0 or 1: none; at most limits::max_derived_index).
  int supercells = 0;
  int subcells = 0;
  // A candidate is metrical by the cell's uncertainties when the
  // probability of its chi-square is at least this (see Verdict).
  double alpha = limits::default_alpha;
  // Judge the candidates and give Analysis::verdict; with `candidates`
  // false they are listed for the verdict and not kept.
  bool verdict = true;
  // The setting of a centred monoclinic result.
  MonoclinicChoice monoclinic = MonoclinicChoice::best;
  // Give what the renderers show (describe_result): the basis texts, the
  // monoclinic settings and Analysis::outcome.  Off for a caller that shows
  // none of them.
  bool describe = true;
};

// How far the analysis of a cell got.
enum class Status : std::uint8_t {
  analysed,          // reduced, searched and classified
  outside_limits,    // a value outside the limits of the precision (see first_value_outside_limits)
  reduction_failed,  // the cell is degenerate and could not be reduced
  stopped,           // an impossible cell stopped the analysis; see Analysis::stop
  failed,            // the analysis met a fault of its own; see Analysis::failure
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

// The crystal systems of the lattices; rhombohedral is the trigonal system
// of a rhombohedral lattice (hR), hexagonal that of a hexagonal one (hP).
enum class CrystalSystem : std::uint8_t { triclinic, monoclinic, orthorhombic, rhombohedral, tetragonal, hexagonal, cubic };
// "triclinic", "monoclinic", ...
std::string_view system_name(CrystalSystem system);

// The centring of a conventional cell.
enum class Centring : char { P = 'P', A = 'A', B = 'B', C = 'C', I = 'I', F = 'F', R = 'R' };

// The two-letter symbol of a system and a centring: the family letter (a m o
// t h c) and the centring letter, as aP mP mC mI oP oC oI oF tP tI hP hR cP
// cI cF.  A pass at a wide tolerance can end in a combination that is no
// Bravais lattice; its symbol is formed the same way ("hI").
std::string bravais_symbol(CrystalSystem system, Centring centring);

// The Bravais lattice of a system and a centring, whichever setting the
// centring names: a centred monoclinic lattice is mC in its C, A or I
// setting, a one-face-centred orthorhombic one oC in its A, B or C
// setting; any other is its bravais_symbol.
std::string bravais_lattice(CrystalSystem system, Centring centring);
// The lattice symbol the output shows: bravais_lattice in double
// precision; in single precision the symbol of the setting (bravais_symbol),
// as the listing programs show it.
std::string shown_lattice(CrystalSystem system, Centring centring, Precision precision);

// The one rule for a centring letter a user gives, on every surface (the
// korvex command's option and cell lists, the Python module): one of the
// seven upper-case letters P A B C I F R.  Anything else, a lower-case
// letter included, is refused: nothing, and centring_letter_fault says why.
// (The summary files of the listing programs keep a rule of their own,
// that of analyse(): a letter other than I R F A B C is analysed as P.)
std::optional<Centring> parse_centring(char letter);
// The same for a text: exactly one such letter.
std::optional<Centring> parse_centring(std::string_view text);
// Why a centring text is refused: `quoted_text`, the text as the surface
// quotes it, then " is not one of P A B C I F R".
std::string centring_letter_fault(std::string_view quoted_text);

// One setting of a centred monoclinic lattice (see monoclinic.h).
struct MonoclinicSetting {
  Centring centring = Centring::C;  // C or I
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};  // its axes in terms of the input axes
  std::string basis;       // from_input as text (basis_text)
};
// The C and the I setting, the one whose beta is nearer 90 degrees first.
using MonoclinicSettings = std::array<MonoclinicSetting, 2>;

// A two-fold axis: a direct and a reciprocal row of the reduced cell,
// parallel within the tolerance.
struct Axis {
  Row direct = {};
  Row reciprocal = {};
  double length = 0.0;  // of the direct row, in Angstrom
  int dot = 0;          // |u.h| + |v.k| + |w.l|: 1 or 2
  double delta = 0.0;   // angle between the two rows, in degrees
};

// What one classification pass established.
struct Pass {
  int axes_found = 0;      // axes the search found
  int axes_used = 0;       // axes this pass classifies
  std::vector<Axis> axes;  // in the order the pass lists them
  CrystalSystem system = CrystalSystem::triclinic;  // the system the number of axes calls for
  bool succeeded = false;  // false: the axes do not form that lattice
  // The conventional cell (when succeeded).
  Centring centring = Centring::P;
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};  // conventional axes in terms of the input axes
  Matrix to_input = {};    // its inverse: input axes in terms of the conventional axes
  double fom = 0.0;        // the largest delta of the axes used
  bool metrical = false;   // fom within the metrical limit
  std::string lattice() const { return bravais_symbol(system, centring); }
  // from_input as text, e.g. "a+b,-a+b,c" (see basis.h); empty for a pass
  // that did not succeed.
  std::string basis;
  // The C and I settings of a centred monoclinic lattice (mC, mI) whose
  // cell has a volume; nothing for any other.
  std::optional<MonoclinicSettings> monoclinic;
};

// A candidate lattice tested against the uncertainties of the cell.  In the
// candidate's conventional setting its symmetry is a set of `dof` linear
// conditions on the six components of the metric (tetragonal: g11 = g22,
// g23 = g13 = g12 = 0).  The covariance of the cell goes to the metric to
// first order; the constrained cell is the generalised least-squares
// projection of the metric onto the conditions, weighted by the inverse
// covariance; chi2 is its weighted residual, the same in every setting; p
// the probability of a chi-square of `dof` degrees of freedom at least as
// large.  The lattices a lattice contains have no larger chi2.
struct SymmetryFit {
  Cell cell = {};  // the constrained cell, in the candidate's axes
  Cell su = {};    // its standard uncertainties (0 for the values the lattice fixes)
  double volume = 0.0;
  double chi2 = 0.0;
  int dof = 0;     // 0 aP, 2 monoclinic, 3 orthorhombic, 4 tetragonal, rhombohedral and hexagonal, 5 cubic
  double p = 1.0;
};

// A lattice whose two-fold axes are all among the axes found: a group of
// their half turns that is the holohedry of one of the 14 Bravais lattices.
struct Candidate {
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  double max_delta = 0.0;  // largest delta of its axes (0 for aP)
  std::vector<int> axes;   // its axes: 1-based numbers in Analysis::axes
  Cell cell = {};          // conventional cell
  double volume = 0.0;
  Matrix from_input = {};
  Matrix to_input = {};
  Cell ideal_cell = {};    // the cell of the metric averaged over the lattice's rotations
  double ideal_volume = 0.0;
  std::string lattice() const { return bravais_symbol(system, centring); }
  std::string basis;  // from_input as text (see basis.h)
  // The C and I settings of a centred monoclinic candidate; nothing for any
  // other (as Pass::monoclinic).
  std::optional<MonoclinicSettings> monoclinic;
  // The candidate tested against the cell's uncertainties, when it has them
  // (see SymmetryFit); nothing without them.
  std::optional<SymmetryFit> fit;
};

// What the analysis of a cell found, in short.  When `classified` (a pass
// succeeded), the lattice and figure of merit of its result, the last
// successful pass; otherwise, after a stop or for a cell outside the limits
// of the precision, the members after `classified` keep their defaults.
struct Classification {
  Status status = Status::analysed;
  bool classified = false;
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  bool metrical = false;
  double fom = 0.0;
  std::string lattice() const { return bravais_symbol(system, centring); }  // "tI", ...
};

// The derived lattices of a cell: its supercells (the sublattices of n
// times its volume) and subcells (the superlattices of 1/n of its volume)
// for small indices n, each analysed like a cell of its own (see derived.h).
enum class DerivedKind : std::uint8_t {
  supercell,  // a sublattice: index times the volume
  subcell,    // a superlattice: 1/index of the volume
};
std::string_view derived_kind_name(DerivedKind kind);  // "supercell", "subcell"

// A cell with its axes in terms of the input axes.
struct DerivedCell {
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};  // rows: its axes in terms of the input axes (fractions for a subcell)
};

// The derived lattices of one kind and index with one Niggli-reduced cell
// (equal to 1e-6 relative in each of its six values), and the analysis of
// that cell.
struct DerivedLattice {
  DerivedKind kind = DerivedKind::supercell;
  int index = 0;  // 2 to 8: the ratio of the volumes
  int count = 0;  // how many derived lattices of this kind and index have this reduced cell
  std::string basis;  // from_input as text (basis_text), e.g. "a+b,-a+b,2c"
  DerivedCell reduced;  // the primitive reduced cell of the first of them

  // The analysis of the reduced cell at the settings given, and when it is
  // classified its result's conventional cell; else these keep their
  // defaults and `basis` gives the reduced cell's axes.  (A derived lattice
  // whose reduction failed, which has not been seen, has the status
  // reduction_failed, its own cell as `reduced`, and is not analysed.)
  Classification result;
  Cell cell = {};  // the conventional cell
  double volume = 0.0;
  Matrix from_input = {};  // the conventional axes in terms of the input axes
};

// Which rule found the verdict's lattice metrical.
enum class VerdictRule : std::uint8_t {
  uncertainties,  // p >= Settings::alpha, the cell having standard uncertainties
  tolerance,      // max_delta <= Settings::metr, the cell having none
};
std::string_view verdict_rule_name(VerdictRule rule);  // "uncertainties", "tolerance"

// The holohedry order of a crystal system: the number of rotations (proper
// and improper) of its lattices, 2 (triclinic) to 48 (cubic).  The
// verdict's measure of symmetry.
int holohedry_order(CrystalSystem system);

// The most symmetric candidate that is metrical: by the cell's
// uncertainties (fit->p >= alpha) when it has them, else by the tolerance
// (max_delta <= metr).  Of equal holohedry the larger p wins, or without
// uncertainties the smaller max_delta; then the first listed.  The
// triclinic cell is always metrical, so every analysis with candidates has
// a verdict.
struct Verdict {
  VerdictRule by = VerdictRule::tolerance;
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  // The constrained cell (fit->cell, its s.u.s fit->su) by uncertainties,
  // the ideal cell by tolerance; in the candidate's conventional axes.
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};
  Matrix to_input = {};
  double max_delta = 0.0;
  std::optional<SymmetryFit> fit;  // the candidate's fit, by uncertainties; nothing by tolerance
  std::string lattice() const { return bravais_symbol(system, centring); }
  std::string basis;  // from_input as text (see basis.h)
};

// The Niggli lattice character of a reduced cell (see characters.h): the
// most symmetric of the characters that hold within the tolerance of the
// two-fold tolerance, by the order of the candidates, then the smaller
// distance.
struct CharacterMatch {
  int number = 0;  // 1 to 44; 0 where the reduced cell was not reached
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;
  double distance = 0.0;    // its distance from the reduced cell
  Matrix from_input = {};   // its conventional axes in terms of the input axes
  std::vector<int> others;  // the other characters that hold, in the same order
  std::string lattice() const { return bravais_symbol(system, centring); }
  std::string basis;  // from_input as text (see basis.h); empty where number is 0
};

// What the analysis notices about the input that the user may not mean.
enum class Warning : std::uint8_t {
  // The letter R with a cell on rhombohedral axes (a = b = c, alpha = beta
  // = gamma, not 90 degrees, within the two-fold tolerance: the angles to
  // Settings::crit degrees, the edges to crit in radians relative): R takes
  // the cell on hexagonal axes, and P would give hR.
  rhombohedral_axes,
};
// The warning as a sentence, e.g. "the cell looks like rhombohedral axes:
// ...".
std::string_view warning_text(Warning warning);

// The result of the analysis as it is shown first: the last successful
// pass's lattice, in the setting Settings::monoclinic asks for.  For any
// lattice but a centred monoclinic one, and always in single precision, it
// is the pass's conventional cell.
struct Outcome {
  CrystalSystem system = CrystalSystem::triclinic;
  Centring centring = Centring::P;  // of the setting shown
  bool metrical = false;
  double fom = 0.0;
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};
  Matrix to_input = {};
  std::string basis;  // from_input as text (see basis.h)
  std::optional<MonoclinicSettings> monoclinic;  // as the pass's
  std::string lattice() const { return bravais_symbol(system, centring); }  // of the setting: "mI"
};

struct Analysis {
  Status status = Status::analysed;
  StopPoint stop = StopPoint::none;
  std::string stop_text;  // e.g. "CELL VOLUME IMAGINARY!"
  std::string failure;    // with Status::failed: what went wrong

  // The input as given, after defaults (b = a, c = b, right angles for zeros).
  char letter = 'P';  // the centring letter as given; any but I R F A B C is analysed as P
  Cell input = {};
  double input_volume = 0.0;

  Cell primitive = {};
  double primitive_volume = 0.0;

  Cell reduced = {};
  double reduced_volume = 0.0;
  Matrix reduced_from_input = {};

  std::vector<Axis> axes;  // the two-fold axes the search kept

  // The classification passes in order.  After a stop in a pass, the last
  // pass holds what it established before the stop and is not succeeded.
  std::vector<Pass> passes;

  std::vector<Candidate> candidates;

  // The lattice character of the reduced cell (number 0 where it was not
  // reached); its lattice may differ from the result on a noisy cell.
  CharacterMatch character;

  // The derived lattices the settings ask for (Settings::supercells,
  // subcells), in the order of derived.h; empty for an analysis that did
  // not reach the reduced cell.
  std::vector<DerivedLattice> derived;

  Settings settings;

  // The standard uncertainties of the input values the candidates were
  // judged with (the square roots of the covariance's diagonal, after the
  // rounding floor); nothing for a cell given without them.
  std::optional<Cell> input_su;
  // The most symmetric metrical candidate; nothing when the analysis did
  // not reach the candidates or the settings ask for no verdict.
  std::optional<Verdict> verdict;

  // The last successful pass in the setting the settings ask for; nothing
  // when no pass succeeded or the analysis did not reach the passes.
  std::optional<Outcome> outcome;

  // What the analysis noticed about the input (double precision only; none
  // in single precision), in this order.
  std::vector<Warning> warnings;

  // The last successful pass: the result of the analysis; nullptr when none.
  const Pass* result() const;
};

// The classification of an analysis: its result in short.
Classification classification(const Analysis& analysis);

// The cell as the analysis takes it: a zero b or c is the edge before it, a
// zero angle is 90 degrees.
Cell with_defaults(const Cell& cell);
// The place (0..5) of the first value of the cell, after the defaults, that
// is outside the limits of the precision; -1 when all are within.  Double
// precision takes edges above 0 and angles above 0 and below 180 degrees,
// single precision edges from 0.01 to 150 Angstrom and angles up to 180
// degrees; every value must be finite.  Such a cell is not analysed, nor
// in double precision one whose volume is not a finite double above 0
// (Status::outside_limits).  For a cell read from text, `underflowed[k]`
// marks a value written as non-zero that became zero as a number: such a
// value is outside the limits, it never takes the default of a zero.
int first_value_outside_limits(const Cell& cell, Precision precision = Precision::double_precision,
                               const std::array<bool, 6>& underflowed = {});

// The limits of a cell's edges, angles or volume in the words of messages,
// e.g. "(edges above 0, finite)".  In double precision a cell whose values
// are within the limits is outside them when its volume is not a finite
// double above 0.
enum class CellPart : std::uint8_t { edge, angle, volume };
std::string_view limits_text(CellPart part, Precision precision);

// Which setting is out of range: the two-fold tolerance must be above 0
// and at most limits::max_crit degrees, the metrical limit from 0 to the
// two-fold tolerance, the largest indices of the derived lattices from 0 to
// limits::max_derived_index, alpha above 0 and below 1.
enum class SettingsFault : std::uint8_t { none, crit, metr, supercells, subcells, alpha };
SettingsFault settings_fault(const Settings& settings);

struct Trace;

// The basis texts and the monoclinic settings of the passes, candidates,
// verdict and lattice character, and the outcome, of an analysis whose
// matrices are all finite: what the renderers show.  analyse() calls it; an
// analysis built by hand calls it before it is rendered.
void describe_result(Analysis& a);

// The analysis of one cell with its centring letter, taken by the rule of
// the summary files: I R F A B C are centred, any other character is P (and
// is kept as given in Analysis::letter).  A letter a user gives is checked
// with parse_centring first.  Throws
// std::invalid_argument only for settings out of range.  Any other fault
// met in the analysis is its result: Status::failed with the reason, and
// nothing else reached; so is a result that could not be shown (a basis
// that is not a finite matrix), so that every analysis returned can be
// written.
Analysis analyse(const Cell& cell, char centring = 'P', const Settings& settings = {});
// The same into an existing result, whose storage is reused; with a trace,
// also the intermediate figures (see trace.h).
void analyse(const Cell& cell, char centring, const Settings& settings, Analysis& out, Trace* trace = nullptr);
// The same with the covariance of the cell's values (see uncertainty.h for
// building one from s.u.s or from their written notation): the candidates
// are then tested against it (Candidate::fit) and the verdict judged by it.
// A value with no variance and no covariance takes the rounding of its
// shortest decimal text (half a unit of its last digit, over sqrt 3).
// Throws std::invalid_argument also for a covariance that is not finite,
// not symmetric, has a negative variance, or is not positive definite.
Analysis analyse(const Cell& cell, char centring, const Settings& settings, const CellCovariance& covariance);
void analyse(const Cell& cell, char centring, const Settings& settings, const CellCovariance* covariance,
             Analysis& out, Trace* trace = nullptr);

std::string_view status_name(Status status);  // "analysed", "outside-limits", ...

// What became of an analysis that is not "analysed" (empty for one that is).
std::string status_message(const Analysis& analysis);
// Why a pass found no lattice, e.g. "the axes do not form a hexagonal lattice".
std::string pass_failure(const Pass& pass);

// The parts of an analysis that were computed, by its status and the point
// where it stopped; the values of the others are not meaningful.
struct Reached {
  bool input_volume = false;
  bool primitive = false;
  bool reduced = false;  // with the axes and the passes
  bool derived = false;  // the derived lattices: asked for, and the reduced cell reached
};
Reached reached(const Analysis& analysis);

}  // namespace korvex
