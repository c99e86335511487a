"""Results in columns: those of analyse_many and of group."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Dict, Iterator, List, Optional, Tuple, Union, overload

from . import _korvex
from ._results import Analysis, Group

if TYPE_CHECKING:
    import numpy
    import pandas  # type: ignore[import]


def needs_numpy(function: str) -> None:
    """ModuleNotFoundError, saying what to install, where numpy is missing."""
    try:
        import numpy  # noqa: F401
    except ImportError as missing:
        raise ModuleNotFoundError(
            f"korvex.{function} needs numpy, which is not installed: pip install 'korvex[numpy]' "
            "(Debian: apt install python3-numpy)", name="numpy") from missing


class AnalysisColumns:
    """The analyses of many cells as columns, one numpy array per value, row i for cell i.

    Where a row's analysis did not reach a result (its status is not
    'analysed', or no pass succeeded), lattice is '', metrical False and the
    reals NaN.  Reals are those of the Analysis of the row (in single
    precision, the floats of their shortest decimals).  result[i] is row i as
    the Analysis that analyse() gives for its cell, letter and settings (a
    cell outside the limits as an Analysis with that status); result[i:j] is
    those rows as columns.  len(result) is the number of rows; the columns are
    read-only.

    Columns: input (N, 6) the cells as given; centring (N,) their letters;
    status (N,) 'analysed', 'outside-limits', 'reduction-failed', 'stopped' or
    'failed'; lattice (N,) the Bravais symbol of the result; fom (N,) its
    figure of merit in degrees; metrical (N,) bool; cell (N, 6) the
    conventional cell; from_input (N, 3, 3) its axes in terms of the input
    axes, row j for axis j; reduced (N, 6) the Niggli reduced cell; volume (N,)
    of the conventional cell; verdict (N,) the Bravais symbol of the most
    symmetric metrical candidate, '' where the analysis did not complete; p
    (N,) the verdict's p where judged by the uncertainties, NaN by the
    tolerance; basis (N,) from_input as text; message (N,) why the analysis
    did not complete, '' where it did; candidates (N,) int32 the number of candidate lattices, -1
    where none were listed, or None unless asked for."""

    __slots__ = ("_columns", "_settings")
    _columns: Dict[str, Any]
    _settings: Dict[str, Any]

    def __init__(self, columns: Dict[str, Any], settings: Dict[str, Any]) -> None:
        object.__setattr__(self, "_columns", columns)
        object.__setattr__(self, "_settings", settings)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("AnalysisColumns is read-only")

    @property
    def input(self) -> numpy.ndarray:
        """(N, 6) float64: the cells as given."""
        return self._columns["input"]  # type: ignore[no-any-return]

    @property
    def centring(self) -> numpy.ndarray:
        """(N,) str: the centring letter of each cell."""
        return self._columns["centring"]  # type: ignore[no-any-return]

    @property
    def status(self) -> numpy.ndarray:
        """(N,) str: the status of each analysis."""
        return self._columns["status"]  # type: ignore[no-any-return]

    @property
    def lattice(self) -> numpy.ndarray:
        """(N,) str: the Bravais symbol of the result; '' where there is none."""
        return self._columns["lattice"]  # type: ignore[no-any-return]

    @property
    def fom(self) -> numpy.ndarray:
        """(N,) float64: the figure of merit of the result in degrees."""
        return self._columns["fom"]  # type: ignore[no-any-return]

    @property
    def metrical(self) -> numpy.ndarray:
        """(N,) bool: True where the result is metrical symmetry."""
        return self._columns["metrical"]  # type: ignore[no-any-return]

    @property
    def cell(self) -> numpy.ndarray:
        """(N, 6) float64: the conventional cell of the result: a, b, c, alpha, beta, gamma."""
        return self._columns["cell"]  # type: ignore[no-any-return]

    @property
    def from_input(self) -> numpy.ndarray:
        """(N, 3, 3) float64: the conventional axes in terms of the input axes, row j for axis j."""
        return self._columns["from_input"]  # type: ignore[no-any-return]

    @property
    def reduced(self) -> numpy.ndarray:
        """(N, 6) float64: the Niggli reduced cell."""
        return self._columns["reduced"]  # type: ignore[no-any-return]

    @property
    def volume(self) -> numpy.ndarray:
        """(N,) float64: the volume of the conventional cell in cubic Angstrom."""
        return self._columns["volume"]  # type: ignore[no-any-return]

    @property
    def verdict(self) -> numpy.ndarray:
        """(N,) str: the Bravais symbol of the verdict; '' where the analysis did not complete."""
        return self._columns["verdict"]  # type: ignore[no-any-return]

    @property
    def p(self) -> numpy.ndarray:
        """(N,) float64: the verdict's p where judged by the uncertainties (su=); NaN by the tolerance."""
        return self._columns["p"]  # type: ignore[no-any-return]

    @property
    def basis(self) -> numpy.ndarray:
        """(N,) str: from_input as text, e.g. 'a+b,-a+b,c'; '' where there is no result."""
        return self._columns["basis"]  # type: ignore[no-any-return]

    @property
    def message(self) -> numpy.ndarray:
        """(N,) str: why the analysis did not complete; '' where it did."""
        return self._columns["message"]  # type: ignore[no-any-return]

    @property
    def candidates(self) -> Optional[numpy.ndarray]:
        """(N,) int32: the number of candidate lattices of each row, -1 where none
        were listed; None unless analyse_many was asked for them (result[i].candidates
        then holds them)."""
        return self._columns["candidates"]  # type: ignore[no-any-return]

    def __len__(self) -> int:
        return len(self._columns["input"])

    @overload
    def __getitem__(self, i: int) -> Analysis: ...
    @overload
    def __getitem__(self, i: slice) -> AnalysisColumns: ...

    def __getitem__(self, i: Union[int, slice]) -> Union[Analysis, AnalysisColumns]:
        if isinstance(i, slice):
            return AnalysisColumns({name: None if column is None else column[i]
                                    for name, column in self._columns.items()}, self._settings)
        n = len(self)
        index = i.__index__()
        row = index + n if index < 0 else index
        if not 0 <= row < n:
            raise IndexError(f"row {index} of {n} rows")
        su = self._columns["su"]
        return Analysis(_korvex.analyse_row(tuple(self.input[row].tolist()), str(self.centring[row]),
                                            None if su is None else tuple(su[row].tolist()), **self._settings))

    def to_dict(self) -> Dict[str, numpy.ndarray]:
        """One column per scalar, by name: the cell given as a b c alpha beta
        gamma, every other cell as NAME_a ... NAME_gamma (cell_a, reduced_a,
        su_a), a matrix as NAME_rc (from_input_00 ... from_input_22), and the
        columns of one value per row as they are."""
        return _scalar_columns(self._columns)

    def to_pandas(self) -> pandas.DataFrame:
        """to_dict() as a pandas DataFrame, one row per cell (needs pandas)."""
        try:
            import pandas
        except ImportError as missing:
            raise ModuleNotFoundError("AnalysisColumns.to_pandas needs pandas, which is not installed: "
                                      "pip install 'korvex[pandas]' (Debian: apt install python3-pandas)",
                                      name="pandas") from missing
        return pandas.DataFrame(self.to_dict())

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, AnalysisColumns):
            return NotImplemented
        return self._settings == other._settings and self._columns.keys() == other._columns.keys() and all(
            (a is None and b is None) or (a is not None and b is not None and a.shape == b.shape and
                                          a.dtype == b.dtype and a.tobytes() == b.tobytes())
            for a, b in zip(self._columns.values(), other._columns.values()))

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> Tuple[type, Tuple[Dict[str, Any], Dict[str, Any]]]:
        return AnalysisColumns, (self._columns, self._settings)

    def __repr__(self) -> str:
        s = self._settings
        return (f"AnalysisColumns({len(self)} cells, crit={float(s['crit'])!r}, metr={float(s['metr'])!r}, "
                f"precision='{s['precision']}', candidates={s['candidates']})")


class Grouping:
    """The groups of korvex.group(), and each solution as a member in columns.

    A sequence of Group in the order of their first solutions; the columns
    have a row for each solution in the order given: solution (N,) int64 its
    number; group (N,) int64 its group's number; to_group (N, 3, 3) float64
    its input axes into its group's setting (the conventional cell of the
    group's first solution), NaN where its analysis reached no reduced cell;
    basis (N,) to_group as text, '' where NaN; misfit (N, 2) the largest
    relative difference of an edge and the largest difference of an angle
    (degrees) of its cell in the group's setting from the setting's cell."""

    __slots__ = ("_groups", "_columns")
    _groups: List[Group]
    _columns: Dict[str, Any]

    def __init__(self, groups: List[Group], columns: Dict[str, Any]) -> None:
        object.__setattr__(self, "_groups", groups)
        object.__setattr__(self, "_columns", columns)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("Grouping is read-only")

    @property
    def groups(self) -> List[Group]:
        """The Group objects, a list."""
        return self._groups  # type: ignore[no-any-return]

    @property
    def solution(self) -> numpy.ndarray:
        """(N,) int64: the number of each solution."""
        return self._columns["solution"]  # type: ignore[no-any-return]

    @property
    def group(self) -> numpy.ndarray:
        """(N,) int64: the number of its group."""
        return self._columns["group"]  # type: ignore[no-any-return]

    @property
    def to_group(self) -> numpy.ndarray:
        """(N, 3, 3) float64: its input axes into the group's setting; NaN where not placed."""
        return self._columns["to_group"]  # type: ignore[no-any-return]

    @property
    def basis(self) -> numpy.ndarray:
        """(N,) str: to_group as text; '' where not placed."""
        return self._columns["basis"]  # type: ignore[no-any-return]

    @property
    def misfit(self) -> numpy.ndarray:
        """(N, 2) float64: the largest relative edge and angle (degrees) difference from the setting's cell."""
        return self._columns["misfit"]  # type: ignore[no-any-return]

    def __len__(self) -> int:
        return len(self.groups)

    @overload
    def __getitem__(self, i: int) -> Group: ...
    @overload
    def __getitem__(self, i: slice) -> List[Group]: ...

    def __getitem__(self, i: Union[int, slice]) -> Union[Group, List[Group]]:
        return self.groups[i]

    def __iter__(self) -> Iterator[Group]:
        return iter(self.groups)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Grouping):
            return NotImplemented
        return self.groups == other.groups and all(
            a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()
            for a, b in zip(self._columns.values(), other._columns.values()))

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> Tuple[type, Tuple[List[Group], Dict[str, Any]]]:
        return Grouping, (self._groups, self._columns)

    def __repr__(self) -> str:
        return f"Grouping({len(self.groups)} groups, {len(self.solution)} solutions)"


# The columns of to_dict() and to_pandas(): one per scalar, a cell as its six
# parameters, a matrix as its nine elements.
_CELL_NAMES = ("a", "b", "c", "alpha", "beta", "gamma")


def _scalar_columns(columns: Dict[str, Any]) -> Dict[str, Any]:
    out: Dict[str, Any] = {}
    for name, column in columns.items():
        if column is None:
            continue
        if name == "input":
            out.update({axis: column[:, k] for k, axis in enumerate(_CELL_NAMES)})
        elif column.ndim == 2:
            out.update({f"{name}_{axis}": column[:, k] for k, axis in enumerate(_CELL_NAMES)})
        elif column.ndim == 3:
            out.update({f"{name}_{r}{c}": column[:, r, c] for r in range(3) for c in range(3)})
        else:
            out[name] = column
    return out
