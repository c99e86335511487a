"""The results of korvex as values.  An Analysis holds the library's result
itself and reads its headline (status, lattice, cell, ...) from it; its parts
and its dictionary come from its data, the JSON text of the korvex command
with every whole real written with its point (90.0), the one schema of a
result, read by the engine: a float wherever a real is.  Every result is
immutable, compares and hashes by value, and pickles and copies through its
data."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, ClassVar, Dict, Literal, Optional, Tuple, Union

from . import _korvex

Cell = Tuple[float, float, float, float, float, float]
Row = Tuple[int, int, int]
Matrix = Tuple[Tuple[float, float, float], Tuple[float, float, float], Tuple[float, float, float]]


def _frozen(value: Any) -> Any:
    """A JSON array as a tuple, an array of arrays as a tuple of tuples."""
    return tuple(_frozen(item) for item in value) if isinstance(value, list) else value


def _shown(name: str, values: Tuple[Tuple[str, Any], ...]) -> str:
    """'Name(a=1, b='x')', leaving out what is None."""
    return f"{name}(" + ", ".join(f"{k}={v!r}" for k, v in values if v is not None) + ")"


class _Part:
    """A part of a result: made from its JSON object; the members named in
    _parts are parts of their own (an object, or an array of objects)."""
    _parts: ClassVar[Dict[str, type]] = {}
    _shown: ClassVar[Tuple[str, ...]] = ()

    @classmethod
    def _from(cls, members: Dict[str, Any]) -> Any:
        return cls(*(_value(cls._parts.get(f), members.get(f)) for f in cls.__dataclass_fields__))  # type: ignore

    def __repr__(self) -> str:
        return _shown(type(self).__name__, tuple((f, getattr(self, f)) for f in self._shown))


def _value(part: Optional[type], value: Any) -> Any:
    """The attribute of a member: a part, a tuple of parts, a tuple for an array."""
    if value is None or part is None:
        return _frozen(value)
    if isinstance(value, list):
        return tuple(part._from(item) for item in value)  # type: ignore[attr-defined]
    return part._from(value)  # type: ignore[attr-defined]


@dataclass(frozen=True, repr=False)
class InputCell(_Part):
    """The input cell of an analysis, with its centring letter.

    centring  the centring letter the cell was given with.
    cell      the cell as analysed (zeros replaced by their defaults).
    volume    its volume in cubic Angstrom; None when the analysis stopped before it.
    su        the standard uncertainties the candidates were judged with (the
              rounding of a value's last digit where it had none); None for a
              cell given without them."""
    centring: str
    cell: Cell
    volume: Optional[float]
    su: Optional[Cell]
    _shown = ("centring", "cell", "volume")


@dataclass(frozen=True, repr=False)
class _CellWithVolume(_Part):
    cell: Cell
    volume: float
    _shown = ("cell", "volume")


class PrimitiveCell(_CellWithVolume):
    """The primitive cell made from the input cell: cell and volume."""


@dataclass(frozen=True, repr=False)
class ReducedCell(_Part):
    """The Niggli reduced cell and the matrix that makes it from the input.

    cell        the Niggli reduced cell: a, b, c, alpha, beta, gamma.
    volume      its volume in cubic Angstrom.
    from_input  the reduced axes in terms of the input axes: three rows, one per new axis
                (for a subcell's, fractions)."""
    cell: Cell
    volume: float
    from_input: Matrix
    _shown = ("cell", "volume")


@dataclass(frozen=True, repr=False)
class Axis(_Part):
    """A two-fold axis of the reduced lattice: a direct and a reciprocal row
    parallel within the tolerance.

    direct      the direct lattice row [u v w] of the axis, in the reduced cell.
    reciprocal  the reciprocal lattice row (h k l) parallel to it.
    length      the length of the direct row in Angstrom.
    dot         |u.h| + |v.k| + |w.l|: 1 or 2.
    delta       the angle between the two rows in degrees."""
    direct: Row
    reciprocal: Row
    length: float
    dot: int
    delta: float
    _shown = ("direct", "reciprocal", "length", "dot", "delta")


@dataclass(frozen=True, repr=False)
class Pass(_Part):
    """One classification pass: the lattice a number of axes form, or why they form none.

    The passes of an analysis run from all axes found down to fewer, dropping
    the two largest deltas each time, until the figure of merit is within the
    metrical limit.

    axes        how many two-fold axes the pass classified.
    system      the crystal system the pass found (None when it found none).
    lattice     the Bravais symbol the pass found, or None.
    metrical    True when the figure of merit is within the metrical limit.
    fom         the figure of merit: the largest delta of the axes used, in degrees.
    cell, volume, from_input, to_input, basis  the conventional cell, its
                volume, its axes in terms of the input axes and back, and
                from_input as text ('a+b,-a+b,c').
    failed      why the pass found no lattice; None when it found one."""
    axes: int
    system: Optional[str]
    lattice: Optional[str]
    metrical: Optional[bool]
    fom: Optional[float]
    centring: Optional[str]
    cell: Optional[Cell]
    volume: Optional[float]
    from_input: Optional[Matrix]
    to_input: Optional[Matrix]
    basis: Optional[str]
    failed: Optional[str]
    _shown = ("axes", "system", "lattice", "metrical", "fom", "failed")


@dataclass(frozen=True, repr=False)
class MonoclinicSetting(_Part):
    """The C or I setting of a centred monoclinic lattice, with the unique axis b.

    centring    'C' or 'I'.
    cell        the cell in this setting, beta not below 90 degrees.
    from_input  its axes in terms of the input axes; basis the same as text."""
    centring: str
    cell: Cell
    from_input: Matrix
    basis: str
    _shown = ("centring", "cell", "basis")


@dataclass(frozen=True, repr=False)
class Candidate(_Part):
    """A lattice whose two-fold axes are all among the axes found, with its symmetry-exact cell.

    lattice     the Bravais symbol.   max_delta  the largest delta of its axes (0 for aP).
    axes        the numbers of its axes in Analysis.axes, from 1.
    cell, volume, from_input, to_input, basis  its conventional cell.
    ideal_cell  the symmetry-exact cell: the metric averaged over the lattice's rotations.
    monoclinic  for mC and mI its C and I settings (beta nearer 90 first); None otherwise.
    constrained_cell, constrained_su, chi2, dof, p  with s.u.s, the
                least-squares projection of the metric onto the lattice's
                conditions, its s.u.s, the weighted residual, the number of
                conditions and the probability of a chi2 at least as large;
                None without s.u.s."""
    lattice: str
    max_delta: float
    axes: Tuple[int, ...]
    centring: Optional[str]
    cell: Cell
    volume: float
    from_input: Matrix
    to_input: Matrix
    basis: str
    ideal_cell: Cell
    monoclinic: Optional[Tuple[MonoclinicSetting, MonoclinicSetting]]
    constrained_cell: Optional[Cell]
    constrained_su: Optional[Cell]
    chi2: Optional[float]
    dof: Optional[int]
    p: Optional[float]
    _parts = {"monoclinic": MonoclinicSetting}
    _shown = ("lattice", "max_delta", "axes", "cell", "p")


@dataclass(frozen=True, repr=False)
class Verdict(_Part):
    """The most symmetric candidate that is metrical: by the cell's uncertainties
    (p >= alpha) when it has them, else by the tolerance (max_delta <= metr).
    Of equal holohedry the larger p, or the smaller max_delta, wins.

    by    'uncertainties' or 'tolerance'.
    cell  the constrained cell by uncertainties (su its s.u.s), the ideal cell by tolerance.
    chi2, dof, p  by uncertainties, those of the candidate; None by tolerance."""
    lattice: str
    system: str
    by: Literal["uncertainties", "tolerance"]
    centring: Optional[str]
    cell: Cell
    su: Optional[Cell]
    volume: float
    from_input: Matrix
    to_input: Matrix
    basis: str
    max_delta: float
    chi2: Optional[float]
    dof: Optional[int]
    p: Optional[float]
    _shown = ("lattice", "by", "cell", "p")


@dataclass(frozen=True, repr=False)
class DerivedLattice(_Part):
    """A supercell or subcell of small index of the input lattice, reduced and analysed.

    Supercells of index n are the sublattices with n times the volume,
    subcells the superlattices with 1/n of it.

    kind     'supercell' or 'subcell'.   index  the ratio of the volumes, 2 to 8.
    count    how many derived lattices of this kind and index have this reduced cell.
    basis    from_input as text; that of the reduced cell where there is no lattice.
    reduced  the primitive reduced cell of the first of them: a ReducedCell.
    lattice, metrical, fom, cell, volume, from_input  its analysis; None
             where it could not be analysed."""
    kind: Literal["supercell", "subcell"]
    index: int
    count: int
    basis: str
    reduced: ReducedCell
    lattice: Optional[str]
    metrical: Optional[bool]
    fom: Optional[float]
    centring: Optional[str]
    cell: Optional[Cell]
    volume: Optional[float]
    from_input: Optional[Matrix]
    _parts = {"reduced": ReducedCell}
    _shown = ("kind", "index", "count", "basis", "lattice", "fom")


@dataclass(frozen=True, repr=False)
class LatticeCharacterMatch(_Part):
    """The Niggli lattice character of the reduced cell: the most symmetric of
    the 44 characters whose equalities hold within the tolerance, and the
    others that hold (most symmetric first).  distance is the largest
    relative misfit of its equalities."""
    number: int
    lattice: str
    basis: str
    distance: float
    others: Tuple[int, ...]
    _shown = ("number", "lattice", "basis", "distance")


class LatticeCell(_CellWithVolume):
    """A primitive reduced cell with its volume."""


@dataclass(frozen=True, repr=False)
class Relation(_Part):
    """How a group's lattice relates to another group's: 'supercell' (this
    group's lattice has index times the other's volume) or 'subcell'."""
    group: int
    relation: Literal["supercell", "subcell"]
    index: int
    _shown = ("group", "relation", "index")


class _FromData:
    """A result held as its data (the JSON text with every whole real written
    with its point): equal, hashed, pickled and copied by its JSON; its
    members read from the data on first use."""
    __slots__ = ("_text", "_members")
    _text: Optional[str]
    _members: Optional[Dict[str, Any]]
    _parts: ClassVar[Dict[str, type]] = {}

    def __init__(self, data: str) -> None:
        if not isinstance(data, str):
            raise TypeError(f"{type(self).__name__}: made by the functions of korvex, or from its data")
        object.__setattr__(self, "_text", data)
        object.__setattr__(self, "_members", None)

    def _data(self) -> str:
        return self._text  # type: ignore[return-value]

    def _member(self, name: str) -> Any:
        members = self._members
        if members is None:
            members = _korvex.members(self._data())
            object.__setattr__(self, "_members", members)
        return _value(self._parts.get(name), members.get(name))

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self.to_json() == other.to_json()  # type: ignore[attr-defined]

    def __hash__(self) -> int:
        return hash(self.to_json())

    def __reduce__(self) -> Tuple[type, Tuple[str]]:
        return type(self), (self._data(),)

    def to_json(self) -> str:
        """The JSON text of the korvex command (one line, no end of line)."""
        return _korvex.json_of_data(self._data())  # type: ignore[no-any-return]

    def to_dict(self) -> Dict[str, Any]:
        """The JSON object of the korvex command: equal to json.loads(to_json()),
        with every real a float (json.loads reads a whole number such as 90 as an int)."""
        return _korvex.members(self._data())  # type: ignore[no-any-return]


class Analysis(_FromData):
    """The analysis of one cell.

    Its attributes are the members of its JSON object (to_dict()), with
    tuples for lists and objects for the parts; a member the object does not
    have is None.  The result of the analysis is the last successful pass:
    lattice, metrical, fom, cell, volume, from_input."""
    __slots__ = ("_result",)
    _result: Any

    def __init__(self, made: Union[str, Any]) -> None:
        if isinstance(made, str):
            super().__init__(made)
            object.__setattr__(self, "_result", None)
        else:
            object.__setattr__(self, "_text", None)
            object.__setattr__(self, "_members", None)
            object.__setattr__(self, "_result", made)

    def _data(self) -> str:
        result = self._result
        return self._text if result is None else result.data()  # type: ignore[no-any-return]

    def _headline(self, name: str) -> Any:
        """A member of the headline, read from the library's result where it is held."""
        result = self._result
        return self._member(name) if result is None else getattr(result, name)

    def to_json(self) -> str:
        """The JSON text of the korvex command (one line, no end of line)."""
        result = self._result
        return super().to_json() if result is None else result.to_json()  # type: ignore[no-any-return]

    def to_dict(self) -> Dict[str, Any]:
        """The JSON object of the korvex command: equal to json.loads(to_json()),
        with every real a float (json.loads reads a whole number such as 90 as an int)."""
        result = self._result
        return super().to_dict() if result is None else result.to_dict()  # type: ignore[no-any-return]
    _parts = {"input": InputCell, "primitive": PrimitiveCell, "reduced": ReducedCell, "axes": Axis,
              "passes": Pass, "monoclinic": MonoclinicSetting, "character": LatticeCharacterMatch,
              "candidates": Candidate, "derived": DerivedLattice, "verdict": Verdict}

    @property
    def status(self) -> str:
        """How far the analysis got: 'analysed', 'outside-limits', 'reduction-failed',
        'stopped', 'failed' (a fault of the program; the message gives it) or
        'unreadable' (a summary record that could not be read)."""
        return self._headline("status")  # type: ignore[no-any-return]

    @property
    def message(self) -> Optional[str]:
        """Why the analysis did not complete; None when it did."""
        return self._headline("message")  # type: ignore[no-any-return]

    @property
    def solution(self) -> Optional[int]:
        """The position of the solution in its summary file, from 1; None for a cell given directly."""
        return self._headline("solution")  # type: ignore[no-any-return]

    @property
    def title(self) -> Optional[str]:
        """The description of the solution, trailing blanks removed; None for a
        cell given directly and for an unreadable record."""
        return self._headline("title")  # type: ignore[no-any-return]

    @property
    def line(self) -> Optional[int]:
        """The line of an unreadable record; None otherwise."""
        return self._headline("line")  # type: ignore[no-any-return]

    @property
    def warnings(self) -> Optional[Tuple[str, ...]]:
        """What the input may mean other than it was taken to mean, e.g. a cell
        given with letter R whose axes are rhombohedral: a tuple of texts, ()
        when there is none; None in single precision, which gives none."""
        return self._member("warnings")  # type: ignore[no-any-return]

    @property
    def centring(self) -> Optional[str]:
        """The centring of the setting shown for the result (mC names both its C
        and its I setting, oC its A, B and C settings); None in single precision,
        whose lattice names its setting."""
        return self._member("centring")  # type: ignore[no-any-return]

    @property
    def input(self) -> Optional[InputCell]:
        """The input cell: an InputCell."""
        return self._member("input")  # type: ignore[no-any-return]

    @property
    def primitive(self) -> Optional[PrimitiveCell]:
        """The primitive cell: a PrimitiveCell, None when the analysis did not get there."""
        return self._member("primitive")  # type: ignore[no-any-return]

    @property
    def reduced(self) -> Optional[ReducedCell]:
        """The Niggli reduced cell: a ReducedCell, None when the analysis did not get there."""
        return self._member("reduced")  # type: ignore[no-any-return]

    @property
    def axes(self) -> Optional[Tuple[Axis, ...]]:
        """The two-fold axes found: a tuple of Axis."""
        return self._member("axes")  # type: ignore[no-any-return]

    @property
    def passes(self) -> Optional[Tuple[Pass, ...]]:
        """The classification passes in order: a tuple of Pass."""
        return self._member("passes")  # type: ignore[no-any-return]

    @property
    def lattice(self) -> Optional[str]:
        """The Bravais lattice of the result (aP mP mC oP oC oI oF tP tI hP hR cP cI cF); in
        single precision the symbol of the setting shown, mI and oA or oB too."""
        return self._headline("lattice")  # type: ignore[no-any-return]

    @property
    def metrical(self) -> Optional[bool]:
        """True when the result is metrical symmetry, False when the chain ends pseudo."""
        return self._headline("metrical")  # type: ignore[no-any-return]

    @property
    def fom(self) -> Optional[float]:
        """The figure of merit of the result: the largest delta of its axes, in degrees."""
        return self._headline("fom")  # type: ignore[no-any-return]

    @property
    def cell(self) -> Optional[Cell]:
        """The conventional cell of the result: a, b, c, alpha, beta, gamma."""
        return self._headline("cell")  # type: ignore[no-any-return]

    @property
    def volume(self) -> Optional[float]:
        """The volume of the conventional cell in cubic Angstrom."""
        return self._headline("volume")  # type: ignore[no-any-return]

    @property
    def from_input(self) -> Optional[Matrix]:
        """The conventional axes of the result in terms of the input axes."""
        return self._headline("from_input")  # type: ignore[no-any-return]

    @property
    def basis(self) -> Optional[str]:
        """from_input as text, e.g. 'a+b,-a+b,c'."""
        return self._headline("basis")  # type: ignore[no-any-return]

    @property
    def monoclinic(self) -> Optional[Tuple[MonoclinicSetting, MonoclinicSetting]]:
        """For a centred monoclinic result (mC, mI) its C and I settings, the one
        whose beta is nearer 90 degrees first; None for any other."""
        return self._member("monoclinic")  # type: ignore[no-any-return]

    @property
    def character(self) -> Optional[LatticeCharacterMatch]:
        """The lattice character of the reduced cell; None when the analysis did
        not reach the reduced cell.  Its lattice may differ from the result's on
        a noisy cell."""
        return self._member("character")  # type: ignore[no-any-return]

    @property
    def candidates(self) -> Optional[Tuple[Candidate, ...]]:
        """Every lattice whose axes are among those found, highest symmetry first;
        None when they were not asked for (candidates=False) or the analysis did
        not complete."""
        return self._member("candidates")  # type: ignore[no-any-return]

    @property
    def derived(self) -> Optional[Tuple[DerivedLattice, ...]]:
        """The derived lattices asked for (supercells=, subcells=), by symmetry,
        then index, then figure of merit; None when none were asked for or the
        analysis did not reach the reduced cell."""
        return self._member("derived")  # type: ignore[no-any-return]

    @property
    def verdict(self) -> Optional[Verdict]:
        """The most symmetric metrical candidate (by uncertainties when the cell
        has s.u.s, else by the tolerance); None when the analysis did not
        complete.  The chain (lattice, metrical, fom) is the listing's path."""
        return self._member("verdict")  # type: ignore[no-any-return]

    def __repr__(self) -> str:
        return _shown("Analysis", tuple((name, self._headline(name)) for name in (
            "solution", "title", "line", "status", "message", "lattice", "metrical", "fom", "cell")))


class Group(_FromData):
    """Solutions of one lattice.

    Its attributes are the members of its JSON object (to_dict()), the object
    of one line of `korvex group --json`."""
    __slots__ = ()
    _parts = {"reduced": LatticeCell, "related": Relation}

    @property
    def group(self) -> int:
        """The group's number, from 1."""
        return self._member("group")  # type: ignore[no-any-return]

    @property
    def solutions(self) -> Tuple[int, ...]:
        """The numbers of its solutions, ascending."""
        return self._member("solutions")  # type: ignore[no-any-return]

    @property
    def status(self) -> str:
        """The status of the analysis of its first solution: 'analysed',
        'outside-limits', 'reduction-failed' or 'stopped'."""
        return self._member("status")  # type: ignore[no-any-return]

    @property
    def lattice(self) -> Optional[str]:
        """The Bravais symbol of its first solution; None where its analysis found none."""
        return self._member("lattice")  # type: ignore[no-any-return]

    @property
    def fom(self) -> Optional[float]:
        """The figure of merit of its first solution, in degrees."""
        return self._member("fom")  # type: ignore[no-any-return]

    @property
    def reduced(self) -> Optional[LatticeCell]:
        """The primitive reduced cell of its first solution: a LatticeCell, or None."""
        return self._member("reduced")  # type: ignore[no-any-return]

    @property
    def related(self) -> Tuple[Relation, ...]:
        """Its relations to other groups: a tuple of Relation, by group."""
        return self._member("related")  # type: ignore[no-any-return]

    def __repr__(self) -> str:
        return _shown("Group", tuple((name, self._member(name)) for name in (
            "group", "solutions", "lattice", "related")))
