"""The metrical symmetry of a crystal lattice.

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

Functions (numpy needed by analyse_many and group alone; pip install
'korvex[numpy]'):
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
"""

from __future__ import annotations

import os
from typing import (TYPE_CHECKING, Any, Dict, Iterator, List, Literal, Optional, Protocol, Sequence, SupportsFloat,
                    SupportsIndex, Tuple, Union, overload)

from . import _korvex
from ._columns import AnalysisColumns, Grouping, needs_numpy
from ._results import (Analysis, Axis, Candidate, Cell, DerivedLattice, Group, InputCell, LatticeCell,
                       LatticeCharacterMatch, MonoclinicSetting, Pass, PrimitiveCell, ReducedCell, Relation, Verdict)
from ._signature import keywords_named

if TYPE_CHECKING:
    import numpy.typing

SummaryRecord = _korvex.SummaryRecord

__version__: str = _korvex.__version__

__all__ = ["analyse", "analyse_many", "analyse_summary", "read_summary", "group", "lattice_characters",
           "character_distances", "test_lattices", "test", "Analysis", "AnalysisColumns", "Axis", "Candidate",
           "DerivedLattice", "Group", "Grouping", "InputCell", "LatticeCell", "LatticeCharacterMatch",
           "MonoclinicSetting", "Pass", "PrimitiveCell", "ReducedCell", "Relation", "SummaryRecord", "Verdict"]

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Precision = Literal["double", "single"]


class _WithParameters(Protocol):
    """A cell object with its six parameters (gemmi's UnitCell; cctbx's unit_cell has a method)."""
    @property
    def parameters(self) -> Sequence[SupportsFloat]: ...


class _WithCellpar(Protocol):
    """A cell object with cellpar() (ASE's Cell)."""
    def cellpar(self) -> Sequence[SupportsFloat]: ...


CellArg = Union[Sequence[Union[SupportsFloat, str]], _WithParameters, _WithCellpar]
# Six s.u.s of a, b, c, alpha, beta, gamma, or their 6x6 covariance.
SuArg = Union[Sequence[SupportsFloat], Sequence[Sequence[SupportsFloat]], "numpy.typing.ArrayLike"]


@keywords_named
def analyse(cell: Union[CellArg, SummaryRecord], centring: Optional[str] = None, crit: float = 2.5,
            metr: float = 0.01, precision: Precision = "double", candidates: bool = True, supercells: int = 0,
            subcells: int = 0, su: Optional[SuArg] = None, alpha: float = 0.01,
            monoclinic: Literal["best", "C", "I"] = "best") -> Analysis:
    """Analyse one cell, or one record of a summary file.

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
monoclinic  the setting of a centred monoclinic result (double precision):
            'best' (the default: beta nearer 90), 'C' or 'I'.  The lattice
            is mC either way; Analysis.centring names the setting shown.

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
an error.  A SummaryRecord with a centring beside it raises TypeError."""
    return Analysis(_korvex.analyse(cell, centring, crit, metr, precision, candidates, supercells, subcells, su,
                                    alpha, monoclinic))


@keywords_named
def analyse_many(cells: Union["numpy.typing.ArrayLike", Sequence[CellArg]],
                 centring: Union[str, Sequence[str]] = "P", crit: float = 2.5, metr: float = 0.01,
                 precision: Precision = "double", candidates: bool = False, supercells: int = 0,
                 subcells: int = 0, threads: Optional[SupportsIndex] = None, su: Optional["numpy.typing.ArrayLike"] = None,
                 alpha: float = 0.01) -> AnalysisColumns:
    """Analyse many cells at once, on several threads; the results as columns.

cells       an (N, 6) array-like of a, b, c, alpha, beta, gamma: a numpy
            array (or anything numpy.asarray takes, of numbers, a 2-D
            memoryview too), or a sequence of cells, each six numbers or a
            cell object with `parameters` or `cellpar()`.  The sequence is
            taken as it is when the call begins.  A masked array with
            masked values raises ValueError; one without is its values.
centring    one letter (P A B C I F R) for every cell, or a sequence of N
            letters (a list, or a numpy array of str).
crit, metr, precision  as for analyse().
candidates  list the candidate lattices too: their number per row in the
            column `candidates`, the lattices themselves in result[i].  Off
            by default: they cost several times the analysis.
supercells, subcells  as for analyse(): the derived lattices of each
            row, in result[i].derived.
threads     how many threads analyse the cells: None (the default) for one
            per processor core; any whole number operator.index takes.
su          an (N, 6) array-like of the s.u.s of each cell's values (0: the
            rounding of the value's last digit); the verdict of each row is
            then judged by them.  None (the default): by the tolerance.
alpha       the significance level of the verdict by uncertainties.

Returns an AnalysisColumns: numpy arrays of the status, lattice, fom,
metrical, cell (N, 6), from_input (N, 3, 3), reduced (N, 6), volume,
verdict, p, basis (from_input as text) and message (why the analysis did
not complete, '' where it did) of each row, in the order of the cells, the same for any number of threads.
result[i] is row i as the Analysis that analyse() gives; it agrees with the
columns.  The analyses run without the interpreter lock; Ctrl-C (a signal
whose handler raises) ends them and raises at once.

A cell whose values are outside the limits of the precision (a negative or
NaN edge, an angle of 180 degrees in double precision, an edge of 200
Angstrom in single) is no error: its row has status 'outside-limits', and so
has a number too large even for a float.  What is no cell at all raises
before any analysis, naming the row: TypeError for a row that is not six
numbers or a cell object, or an array that holds no numbers; ValueError for
a row of another count of values, an array of another shape, an unknown
letter, or a sequence of letters of another length; and as analyse() for
the tolerances and the precision.  Needs numpy."""
    needs_numpy("analyse_many")
    columns = _korvex.analyse_many(cells, centring, crit, metr, precision, candidates, supercells, subcells, threads,
                                   su, alpha)
    return AnalysisColumns(columns, dict(crit=crit, metr=metr, precision=precision, candidates=candidates,
                                         supercells=supercells, subcells=subcells, alpha=alpha))


@keywords_named
def read_summary(path: PathArg) -> Iterator[SummaryRecord]:
    """The records of a summary file, in file order.

Returns an iterator of SummaryRecord, each with every field of its line; its
numbers are the decimals of the file read as doubles.  Raises OSError when the file cannot be
opened or read, ValueError for a path with a NUL byte.  A record that cannot
be read raises ValueError naming its line; the iterator goes on with the next
record when asked again."""
    return _korvex.read_summary(path)  # type: ignore[no-any-return]


@keywords_named
def analyse_summary(path: PathArg, crit: float = 2.5, metr: float = 0.01, precision: Precision = "double",
                    candidates: bool = False, supercells: int = 0, subcells: int = 0) -> Iterator[Analysis]:
    """Analyse every solution of a summary file, in file order.

path        a str, bytes or os.PathLike.
crit, metr, precision  as for analyse().
candidates  True to list the candidate lattices of each solution; by
            default they are not (their .candidates and their "candidates"
            member are None), as `korvex sum` writes them only with
            --candidates.
supercells, subcells  as for analyse(): the derived lattices of each
            solution (about half a millisecond a solution for 4 and 4).

Returns an iterator of Analysis, each with its solution number and title,
equal to the lines of `korvex sum --json` with the same options.  The
numbers of each record are read as the precision reads them.  A record that
cannot be read comes as an Analysis with status 'unreadable' and the message
and line; a solution whose cell is outside the limits of the precision
comes with status 'outside-limits', one whose analysis stops with status
'stopped'.  The file is worked through in batches without the interpreter
lock, so threads can analyse several files at once; Ctrl-C raises
KeyboardInterrupt also while the file is waited for (a pipe nothing writes).
Raises OSError when the file cannot be opened or read, ValueError for a tolerance out of range, an
unknown precision or a path with a NUL byte, TypeError for a tolerance that
is not a number or a candidates that is not True or False."""
    return map(Analysis, _korvex.analyse_summary(path, crit, metr, precision, candidates, supercells, subcells))


@keywords_named
def group(solutions: Union[PathArg, "numpy.typing.ArrayLike", Sequence[Union[CellArg, SummaryRecord]]],
          centring: Union[None, str, Sequence[str]] = None, index: int = 4, length_tol: float = 0.002,
          angle_tol: float = 0.2, crit: float = 2.5, metr: float = 0.01,
          precision: Precision = "double") -> Grouping:
    """Group solutions by lattice, with the supercells and subcells among the groups.

solutions   the path of a summary file (str, bytes or os.PathLike), whose
            solutions are numbered by their lines; an (N, 6) array of cells
            as analyse_many() takes them, numbered from 1 in order; or an
            iterable of cells (six numbers, or cell objects as analyse()
            takes them), numbered from 1 in order, and SummaryRecords of
            read_summary(), numbered by their lines.
centring    for cells: one letter of P A B C I F R for all, a sequence of
            letters, one per item, or None (the default: P).  A summary
            file and its records bring their own.
index       seek relations of index 2 up to this, from 1 (none) to 8.
length_tol  two solutions are one lattice when an integer matrix of
            determinant 1 carries one's reduced cell onto the other's with
            the edges within this, relative (above 0, at most 0.1) ...
angle_tol   ... and the angles within this, in degrees (above 0, at most
            10).  Lattices are compared, not parameter lists: two reduced
            cells of one lattice on either side of a boundary of the
            reduction are one lattice.
crit, metr, precision  the analysis of each solution, as for analyse().

Returns a Grouping: a sequence of Group (len, index, iterate), in the order
of their first solutions, equal to the lines of `korvex group --json` for
the same file and options, and each solution as a member in numpy columns,
row i for the i-th solution given: solution and group (N,) numbers,
to_group (N, 3, 3), basis (N,) and misfit (N, 2), the lines of `korvex
group --members`.  A solution
joins the first group whose first solution it is one lattice with; a group
is a supercell of index n of another when a sublattice of index n of the
other's first solution is one lattice with its own, and both list the
relation.  A record of the file that cannot be read is a UserWarning naming
its line, and the others are grouped.  Raises OSError when the file cannot be
read, ValueError for settings out of range, a cell outside the limits of the
precision or a number given twice, TypeError for what is no cell."""
    needs_numpy("group")
    groups, columns = _korvex.group(solutions, centring, index, length_tol, angle_tol, crit, metr, precision)
    return Grouping([Group(text) for text in groups], columns)


@keywords_named
def lattice_characters() -> List[Dict[str, Any]]:
    """The 44 lattice characters of Niggli's classification of reduced cells.

A list of dictionaries in the order of their numbers: number, type ('I': D,
E, F all above 0; 'II': none above 0), edges (the equalities of A B C: 'A=B=C',
'A=B', 'B=C' or ''), scalars (D E F as the printed tables give them, e.g.
'D -A/2 0'), extra (a further condition or ''), lattice (the Bravais
lattice) and basis (the conventional axes in terms of the reduced axes).
A = a.a, B = b.b, C = c.c, D = b.c, E = a.c, F = a.b of the reduced cell."""
    return _korvex.lattice_characters()  # type: ignore[no-any-return]


@keywords_named
def character_distances(reduced: CellArg) -> List[float]:
    """The distance of a Niggli reduced cell from each of the 44 lattice characters.

A list of 44 floats in the order of the numbers: the largest relative misfit
of each character's equalities and signs (see the korvex manual page); 0 for
the characters an exact cell satisfies.  A character holds at the tolerance
crit (degrees) when its distance is within crit in radians."""
    return _korvex.character_distances(reduced)  # type: ignore[no-any-return]


@keywords_named
def test_lattices() -> List[Tuple[int, Cell, str]]:
    """The built-in test lattices: one exact reduced cell of each lattice character.

A list of (number, cell, lattice): the character's number, the cell (a, b, c,
alpha, beta, gamma) and the Bravais lattice it must give."""
    return _korvex.test_lattices()  # type: ignore[no-any-return]


@keywords_named
def test(n: int, crit: float = 2.5, metr: float = 0.01, precision: Precision = "double", supercells: int = 0,
         subcells: int = 0) -> Dict[str, Any]:
    """Analyse test lattice n (1 to 44) and check the result, as `korvex test n` does.

Returns the dictionary of one line of `korvex test --json`: test, expected
{lattice, character}, lattice and character (of the analysis), passed,
derived_checked, disagreements (the derived lattices whose analysis is not
the lattice of their own character) and analysis, here an Analysis.  With
supercells or subcells (up to 8) the derived lattices of index 2 to that are
checked as well.  passed is True when the analysis gave the lattice and the
character of the test lattice and every derived lattice agreed.  In
single precision (the arithmetic of korvex14) not every case is expected to
pass.  ValueError for another n or settings out of range."""
    outcome: Dict[str, Any] = _korvex.test(n, crit, metr, precision, supercells, subcells)
    outcome["analysis"] = Analysis(outcome["analysis"])
    return outcome
