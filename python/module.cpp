// The Python module `korvex`: the library's analysis for scripts and
// notebooks.  Its results are those of the korvex command: a result's
// dictionary is the JSON object that `korvex cell --json` and `korvex sum
// --json` print, its attributes the same values.
#include "module.h"

#include "korvex/version.h"

namespace kxpy {

namespace {

// A SummaryRecord is analysed as it comes, as analyse_summary does; its
// letter is its own, so a centring given beside it is refused.
Result analyse_record(const Record& record, const py::object& centring, const korvex::Settings& settings) {
  if (!centring.is_none())
    throw py::type_error(
        "centring: a SummaryRecord brings its own centring letter; give the record alone, or its cell "
        "with a letter");
  py::gil_scoped_release unlocked;
  return record_result(record.fields, record.line, settings);
}

Result analyse_cell(const py::object& cell_value, const py::object& centring, const py::object& crit,
                    const py::object& metr, const py::object& precision_value, const py::object& candidates,
                    const py::object& supercells, const py::object& subcells, const py::object& su,
                    const py::object& alpha) {
  const korvex::Precision precision = precision_argument(precision_value);
  if (py::isinstance<Record>(cell_value)) {
    korvex::Settings settings = settings_argument(crit, metr, precision, candidates, supercells, subcells);
    settings.alpha = alpha_argument(alpha);
    if (!su.is_none())
      throw py::type_error("su: a SummaryRecord carries no s.u.s; give its cell with su= instead");
    return analyse_record(cell_value.cast<const Record&>(), centring, settings);
  }
  const GivenCell given = given_cell_argument(cell_value, precision);
  const char letter = centring_argument("centring: ", centring);
  korvex::Settings settings = settings_argument(crit, metr, precision, candidates, supercells, subcells);
  settings.alpha = alpha_argument(alpha);
  const std::optional<korvex::CellCovariance> covariance = covariance_argument(su, given);
  Result result;
  {
    py::gil_scoped_release unlocked;
    result.analysis.emplace();
    korvex::analyse(given.cell, letter, settings, covariance ? &*covariance : nullptr, *result.analysis);
  }
  // The checks above keep out what the analysis would refuse; should they
  // ever differ, the analysis has the last word.
  if (result.analysis->status == korvex::Status::outside_limits)
    throw py::value_error("cell: " + korvex::status_message(*result.analysis));
  return result;
}

constexpr const char* module_doc = R"(The metrical symmetry of a crystal lattice.

Give a unit cell and its centring letter; korvex makes the cell primitive,
reduces it, searches the lattice for two-fold axes within an angular
tolerance and classifies the Bravais lattice, from pseudo symmetry down to
metrical symmetry.  The results are those of the korvex command: to_dict()
of a result equals the JSON object of `korvex cell --json` (or one line of
`korvex sum --json`) with the same options.

    >>> import korvex
    >>> result = korvex.analyse((5, 5, 5, 90, 90, 90.5))
    >>> result.lattice, result.metrical, [round(x, 4) for x in result.cell]
    ('oC', True, [7.0401, 7.1019, 5.0, 90.0, 90.0, 90.0])

Functions:
    analyse(cell, centring=None, crit=2.5, metr=0.01, precision='double',
            candidates=True, supercells=0, subcells=0, su=None,
            alpha=0.01) -> Analysis
    analyse(record, ...) -> Analysis  (a SummaryRecord, with its own letter)
    analyse_many(cells, centring='P', crit=2.5, metr=0.01, precision='double',
                 candidates=False, threads=None, su=None,
                 alpha=0.01) -> AnalysisColumns
    analyse_summary(path, crit=2.5, metr=0.01, precision='double',
                    candidates=False, supercells=0, subcells=0) -> iterator of Analysis
    group(solutions, centring=None, index=4, length_tol=0.002, angle_tol=0.2,
          crit=2.5, metr=0.01, precision='double') -> Grouping
    read_summary(path) -> iterator of SummaryRecord
    test_lattices() -> list of (number, cell, lattice)
    test(n, crit=2.5, metr=0.01, precision='double', supercells=0,
         subcells=0) -> dict
    lattice_characters() -> list of dict
    character_distances(reduced) -> list of float

A cell is six numbers a, b, c, alpha, beta, gamma (Angstrom and degrees), as
a sequence or as a cell object of another library: one with `parameters`
(gemmi's UnitCell, cctbx's unit_cell) or with `cellpar()` (ASE's Cell).
Results give cells as tuples of six floats and a matrix as a tuple of three
rows, row i giving new axis i in terms of the old axes; analyse_many gives
numpy arrays (it needs numpy).

precision='double' (the default) computes in double precision: the same
lattice for a cell in any setting, and any cell whose edges are above 0 and
finite, whose angles lie strictly between 0 and 180 degrees (a flat cell
stops with "CELL VOLUME ZERO!") and whose volume is a finite double above 0
(about 5e-324 to 1.8e308 cubic Angstrom): the same answer for a cell at any
size.  A fault of the program in one analysis is that Analysis's status
'failed' with the reason, never an exception.  precision='single' computes as the
listing program korvex14, with its limits (edges 0.01 to 150 Angstrom,
angles up to 180 degrees), and reproduces its results exactly; each real of
such a result is the float of the shortest decimal text of its
single-precision number (7.04 rather than 7.039999961853027), as in the
JSON output.
)";

}  // namespace

}  // namespace kxpy

PYBIND11_MODULE(korvex, m) {
  using namespace kxpy;
  m.doc() = module_doc;
  m.attr("__version__") = korvex::version();

  bind_results(m);
  bind_summary(m);
  bind_batch(m);
  bind_group(m);
  bind_characters(m);

  m.def("analyse", &analyse_cell, py::arg("cell"), py::arg("centring") = py::none(), py::arg("crit") = 2.5,
        py::arg("metr") = 0.01, py::arg("precision") = "double", py::arg("candidates") = true,
        py::arg("supercells") = 0, py::arg("subcells") = 0, py::arg("su") = py::none(),
        py::arg("alpha") = 0.01,
        R"(Analyse one cell, or one record of a summary file.

cell        a, b, c (Angstrom), alpha, beta, gamma (degrees): a sequence of
            six numbers, or a cell object with `parameters` (gemmi's
            UnitCell, cctbx's unit_cell) or `cellpar()` (ASE's Cell).  A
            zero b or c takes the edge before it, a zero angle is 90.  Or a
            SummaryRecord of read_summary(), analysed as it comes.  A value
            may be text with its standard uncertainty (s.u.) in brackets,
            '5.4307(3)' (s.u. 0.0003), '93.25(12)' (s.u. 0.12).
centring    the centring letter of a cell: one of P A B C I F R; None (the
            default) is P.  A SummaryRecord brings its own.
crit        the largest angle in degrees between the direct and reciprocal
            row of a two-fold axis, above 0 and at most 10.
metr        the largest figure of merit in degrees that still counts as
            metrical symmetry, from 0 up to crit.
precision   'double' (the default) or 'single' (the arithmetic and limits of
            korvex14, whose results it reproduces).
candidates  list every candidate lattice with its symmetry-exact cell (the
            default); False leaves them out (.candidates is None), which
            makes the analysis several times faster.
supercells  find and analyse the supercells of index 2 to this (up to 8)
            of the cell: the sublattices with n times its volume, one per
            Hermite normal form (7 of index 2, 13 of 3, 35 of 4, ...),
            those with one reduced cell merged with their count.  0 (the
            default) or 1: none.  See Analysis.derived.
subcells    likewise the subcells (superlattices of 1/n of the volume).
su          the standard uncertainties of the cell: six s.u.s of a, b, c
            (Angstrom), alpha, beta, gamma (degrees), or their 6x6
            covariance.  An s.u. of 0, or one written '90.0000(0)', is
            the rounding of the value's last digit (half a unit over
            sqrt 3); a number's last digit is that of its shortest text
            (90.0: '90').  None (the default): the s.u.s written in the
            cell's text values, if any.  With s.u.s each candidate is
            tested against them (Candidate.chi2, .dof, .p, the constrained
            cell) and the verdict is the most symmetric candidate with
            p >= alpha; without, the most symmetric with max_delta <= metr.
alpha       the significance level of the verdict by uncertainties, above
            0 and below 1 (default 0.01).

Returns an Analysis (its verdict: Analysis.verdict).  Raises ValueError
for an s.u. below 0, a covariance that is not symmetric and positive
definite, an alpha out of range, a text value that is no number, or a cell
outside the limits of the
precision (double: edges above 0 and finite, angles strictly between 0 and
180 degrees; single: edges 0.01 to 150 Angstrom, angles up to 180 degrees),
an unknown letter or precision, or a tolerance out of range; TypeError for a
cell that is not six numbers, a tolerance that is not a number (True and
False are none, nor are complex numbers), a candidates that is not True or
False, or supercells or subcells that are not whole numbers (ValueError
outside 0 to 8); numpy's booleans and integers count as Python's.  A masked
array with masked values raises ValueError; the error of a cell object's
`parameters` is raised as it is.  An impossible cell gives an Analysis with
status 'stopped' (a flat one: "CELL VOLUME ZERO!").

A SummaryRecord gives exactly the Analysis that analyse_summary() gives for
its line with the same options, solution number and title included: a letter
other than P A B C I F R (lower case, blank, X) counts as P, and a cell
outside the limits is an Analysis with status 'outside-limits' rather than
an error.  A SummaryRecord with a centring beside it raises TypeError.)");
}
