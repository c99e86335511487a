"""analyse_many: many cells at once, as columns that agree with analyse()."""

import math
import random

import pytest

import korvex
from conftest import SAMPLE

np = pytest.importorskip("numpy")

REAL_COLUMNS = ("fom", "cell", "from_input", "reduced", "volume")


def assorted_cells(seed, count=120):
    """Cells of several kinds with their letters: the sample's, random ones,
    near-special metrics, cells given with zeros, and cells the analysis
    cannot complete (impossible, flat) or must refuse (outside the limits
    of one precision or both)."""
    rng = random.Random(seed)
    cells = [(record.cell, record.centring if record.centring in "PABCIFR" else "P")
             for record in korvex.read_summary(SAMPLE)]
    for _ in range(count):
        edges = [rng.uniform(2, 30) for _ in range(3)]
        angles = [rng.uniform(60, 120) for _ in range(3)]
        if rng.random() < 0.5:  # near a special metric
            edges = [edges[0] * (1 + rng.uniform(-0.003, 0.003)) for _ in range(3)]
            angles = [rng.choice([90, 60, 120]) + rng.uniform(-0.3, 0.3) for _ in range(3)]
        cells.append(((*edges, *angles), rng.choice("PPPABCIFR")))
    cells += [
        ((4.12, 0, 0, 0, 0, 0), "P"),             # zeros take their defaults
        ((5, 5, 5, 10, 10, 170), "P"),            # impossible
        ((5, 5, 5, 60, 60, 120), "P"),            # flat
        ((200, 200, 200, 90, 90, 90), "F"),       # outside in single precision only
        ((5, 5, 5, 90, 90, -1e-300), "P"),        # outside in both
        ((-5, 5, 5, 90, 90, 90), "P"),
        ((5, math.nan, 5, 90, 90, 90), "I"),
        ((5, 5, math.inf, 90, 90, 90), "C"),
        ((5, 5, 5, 180, 90, 90), "P"),            # outside in double only
        ((1e-50, 5, 5, 90, 90, 90), "P"),         # degenerate in double, outside in single
    ]
    return cells


def assert_row_is_the_analysis(columns, i, analysis):
    """Every column of row i holds the value of the Analysis's attribute."""
    assert columns.status[i] == analysis.status
    assert columns.lattice[i] == (analysis.lattice or "")
    assert columns.metrical[i] == bool(analysis.metrical)
    values = {"fom": analysis.fom, "cell": analysis.cell, "from_input": analysis.from_input,
              "reduced": analysis.reduced.cell if analysis.reduced else None, "volume": analysis.volume}
    for name, value in values.items():
        column = getattr(columns, name)[i]
        if value is None:
            assert np.isnan(column).all(), (i, name)
        else:
            assert column.tolist() == (list(map(list, value)) if name == "from_input" else
                                       list(value) if isinstance(value, tuple) else value), (i, name)
    if columns.candidates is not None:
        assert columns.candidates[i] == (len(analysis.candidates) if analysis.candidates else -1)


@pytest.mark.parametrize("precision", ["double", "single"])
@pytest.mark.parametrize("candidates", [False, True])
def test_every_row_is_the_analysis_of_its_cell(precision, candidates):
    cells = assorted_cells(precision)
    columns = korvex.analyse_many([cell for cell, _ in cells], [letter for _, letter in cells],
                                  precision=precision, candidates=candidates, threads=2)
    assert len(columns) == len(cells)
    assert (columns.candidates is not None) == candidates
    statuses = set()
    for i, (cell, letter) in enumerate(cells):
        row = columns[i]
        assert_row_is_the_analysis(columns, i, row)
        statuses.add(row.status)
        try:
            alone = korvex.analyse(cell, letter, precision=precision, candidates=candidates)
        except ValueError:
            assert row.status == "outside-limits", (cell, precision)
            continue
        assert row.to_dict() == alone.to_dict(), (cell, letter)
        assert row.to_json() == alone.to_json()
    assert statuses >= {"analysed", "stopped", "outside-limits"}
    assert len(set(columns.lattice.tolist())) >= 10
    assert columns[-1].to_dict() == columns[len(cells) - 1].to_dict()


def test_the_columns_are_the_same_for_any_number_of_threads():
    rng = random.Random(3)
    cells = np.array([[rng.uniform(3, 12) for _ in range(3)] + [rng.uniform(70, 110) for _ in range(3)]
                      for _ in range(3000)])
    cells[::7, 3:] = 90.0
    letters = np.array([rng.choice("PCIF") for _ in range(len(cells))])
    one = korvex.analyse_many(cells, letters, threads=1)
    for threads in (2, 3, 16):
        other = korvex.analyse_many(cells, letters, threads=threads)
        for name in ("status", "lattice", "metrical", "centring", "input", *REAL_COLUMNS):
            assert getattr(other, name).tobytes() == getattr(one, name).tobytes(), (threads, name)


class ArrayLike:
    """Any object numpy can take as an array (a data frame, for one)."""

    def __init__(self, rows):
        self.rows = rows

    def __array__(self, dtype=None):
        return np.array(self.rows, dtype=dtype)


def test_any_array_like_gives_the_same_columns():
    rows = [(5.4307, 5.4307, 5.4307, 90, 90, 90), (5, 5, 5, 90, 90, 90.5), (4, 4, 7, 90, 90, 120)]
    expected = korvex.analyse_many(np.array(rows))
    forms = [rows, [list(row) for row in rows], tuple(rows), np.asfortranarray(np.array(rows)),
             np.array([value for row in rows for value in (row, [0] * 6)])[::2], np.array(rows, dtype=object), ArrayLike(rows), [np.array(row) for row in rows]]
    for form in forms:
        got = korvex.analyse_many(form)
        assert got.input.tolist() == [list(map(float, row)) for row in rows], type(form)
        for name in ("status", "lattice", *REAL_COLUMNS):
            assert getattr(got, name).tobytes() == getattr(expected, name).tobytes(), (type(form), name)
    whole = korvex.analyse_many(np.array([[4, 4, 4, 90, 90, 90]], dtype=np.int64), "F")
    assert whole.lattice.tolist() == ["cF"] and whole.input.dtype == np.float64


def test_centring_is_one_letter_or_one_per_cell():
    rows = [(5.4307, 5.4307, 5.4307, 90, 90, 90)] * 3
    assert korvex.analyse_many(rows).lattice.tolist() == ["cP"] * 3
    assert korvex.analyse_many(rows, "F").lattice.tolist() == ["cF"] * 3
    assert korvex.analyse_many(rows, b"F").centring.tolist() == ["F"] * 3
    for letters in (["P", "I", "F"], ("P", "I", "F"), np.array(["P", "I", "F"]), [b"P", "I", None]):
        columns = korvex.analyse_many(rows, letters)
        assert columns.centring.tolist() == ["P", "I", "P" if letters[2] is None else "F"]
        assert columns.lattice.tolist() == ["cP", "cI", "cP" if letters[2] is None else "cF"]
        assert [columns[i].input.centring for i in range(3)] == columns.centring.tolist()


# (arguments, exception, the start of the message)
BAD_BATCHES = [
    ({"cells": 5}, TypeError, "cells: expected"),
    ({"cells": "5 5 5 90 90 90"}, TypeError, "cells: expected"),
    ({"cells": [(5, 5, 5, 90, 90, 90), (5, 5, 5, 90, 90)]}, ValueError, "cells[1]: 6 values expected"),
    ({"cells": [(5, 5, 5, 90, 90, 90), (5, "5", 5, 90, 90, 90)]}, TypeError, "cells[1]: b = '5' is not a number"),
    ({"cells": [(5, 5, 5, 90, 90, 90), None]}, TypeError, "cells[1]: expected"),
    ({"cells": [(5, 5, 5, 90, True, 90)]}, TypeError, "cells[0]: beta = True"),
    ({"cells": np.zeros(6)}, ValueError, "cells: an array of shape (N, 6) expected, (6,) given"),
    ({"cells": np.zeros((4, 5))}, ValueError, "cells: an array of shape (N, 6) expected, (4, 5) given"),
    ({"cells": np.zeros((2, 6, 1))}, ValueError, "cells: an array of shape (N, 6)"),
    ({"cells": np.full((2, 6), "5")}, TypeError, "cells: an array of <U1 holds no numbers"),
    ({"cells": np.ones((2, 6), dtype=bool)}, TypeError, "cells: an array of bool holds no numbers"),
    ({"cells": np.ones((2, 6), dtype=complex)}, TypeError, "cells: an array of complex128"),
    ({"centring": "Q"}, ValueError, "centring: 'Q' is not one of P A B C I F R"),
    ({"centring": ["P", "Q"]}, ValueError, "centring[1]: 'Q' is not one of"),
    ({"centring": ["P"]}, ValueError, "centring: 1 letters given for 2 cells"),
    ({"centring": ["P", 5]}, TypeError, "centring[1]: 5 is not a letter"),
    ({"centring": 5}, TypeError, "centring: expected a letter"),
    ({"crit": 11}, ValueError, "crit:"),
    ({"precision": "half"}, ValueError, "precision:"),
    ({"candidates": "no"}, TypeError, "candidates:"),
    ({"threads": 0}, ValueError, "threads: 0 is out of range"),
    ({"threads": 10**30}, ValueError, "threads:"),
    ({"threads": 1.5}, TypeError, "threads: 1.5 is not a whole number"),
    ({"threads": True}, TypeError, "threads:"),
]


@pytest.mark.parametrize("arguments, exception, message", BAD_BATCHES, ids=lambda x: repr(x)[:40])
def test_what_is_no_cell_raises_before_any_analysis_naming_the_row(arguments, exception, message):
    call = {"cells": [(5, 5, 5, 90, 90, 90), (4, 4, 4, 90, 90, 90)], **arguments}
    with pytest.raises(exception) as raised:
        korvex.analyse_many(**call)
    assert str(raised.value).startswith(message), str(raised.value)


@pytest.mark.parametrize("precision, outside", [
    ("double", [(-5, 5, 5, 90, 90, 90), (5, 5, 5, -1, 90, 90), (5, 5, 5, 90, 180, 90),
                (math.nan, 5, 5, 90, 90, 90), (5, math.inf, 5, 90, 90, 90), (10**400, 5, 5, 90, 90, 90),
                (5, 5, 5, 90, 90, -10**400)]),
    ("single", [(200, 5, 5, 90, 90, 90), (0.001, 5, 5, 90, 90, 90), (5, 5, 5, 90, 180.5, 90),
                (5, 5, 5, 90, 90, -1e-300)]),
])
def test_a_cell_outside_the_limits_is_its_row_s_status_not_an_error(precision, outside):
    good = (5.4307, 5.4307, 5.4307, 90, 90, 90)
    cells = [good, *outside, good]
    columns = korvex.analyse_many(cells, "F", precision=precision)
    assert columns.status.tolist() == ["analysed", *["outside-limits"] * len(outside), "analysed"]
    assert columns.lattice.tolist() == ["cF", *[""] * len(outside), "cF"]
    for i in range(1, len(outside) + 1):
        row = columns[i]
        assert row.status == "outside-limits" and "outside the limits" in row.message
        assert np.isnan(columns.fom[i]) and not columns.metrical[i] and np.isnan(columns.cell[i]).all()
        with pytest.raises(ValueError, match="^cell: "):
            korvex.analyse(cells[i], "F", precision=precision)


def test_columns_are_read_only_arrays_of_the_documented_shapes():
    columns = korvex.analyse_many([(5, 5, 5, 90, 90, 90.5)] * 4, candidates=True)
    shapes = {"input": (4, 6), "centring": (4,), "status": (4,), "lattice": (4,), "fom": (4,), "metrical": (4,),
              "cell": (4, 6), "from_input": (4, 3, 3), "reduced": (4, 6), "volume": (4,), "candidates": (4,)}
    for name, shape in shapes.items():
        column = getattr(columns, name)
        assert isinstance(column, np.ndarray) and column.shape == shape, name
        assert not column.flags.writeable, name
    assert columns.metrical.dtype == bool and columns.candidates.dtype == np.int32
    assert columns.candidates.tolist() == [len(columns[0].candidates)] * 4
    with pytest.raises(ValueError):
        columns.input[0, 0] = 4
    with pytest.raises(IndexError):
        columns[4]
    with pytest.raises(IndexError):
        columns[-5]
    assert columns[-1].to_dict() == columns[np.int64(3)].to_dict()
    assert [row.lattice for row in columns] == ["oC"] * 4
    assert repr(columns) == "AnalysisColumns(4 cells, crit=2.5, metr=0.01, precision='double', candidates=True)"


def test_no_cells_give_empty_columns():
    for cells in ([], np.zeros((0, 6))):
        columns = korvex.analyse_many(cells, [])
        assert len(columns) == 0 and columns.cell.shape == (0, 6) and columns.from_input.shape == (0, 3, 3)
        assert list(columns) == []
