"""Cell objects of other libraries wherever a cell is taken: gemmi's UnitCell
(parameters as an attribute), cctbx's unit_cell (parameters() as a method),
ASE's Cell (cellpar())."""

import pytest

import korvex

CELL = (5.0, 5.0, 5.0, 90.0, 90.0, 90.5)


class CctbxLikeCell:
    """As cctbx's unit_cell: parameters() is a method."""

    def __init__(self, values):
        self.values = values

    def parameters(self):
        return tuple(self.values)


class GemmiLikeCell:
    """As gemmi's UnitCell: parameters is an attribute (a, b, c ... also are)."""

    def __init__(self, values):
        self.parameters = tuple(values)
        self.a = values[0]


class AseLikeCell:
    """As ASE's Cell: cellpar() gives the six values as an array, while the
    object itself is a sequence of its three axes (and an array-like)."""

    def __init__(self, values):
        self.values = values

    def cellpar(self):
        import numpy
        return numpy.array(self.values)

    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i >= 3:
            raise IndexError(i)
        return [float(i == k) for k in range(3)]


def real_gemmi_cell(values):
    gemmi = pytest.importorskip("gemmi")
    return gemmi.UnitCell(*values)


MAKERS = [CctbxLikeCell, GemmiLikeCell, AseLikeCell, real_gemmi_cell]


@pytest.mark.parametrize("make", MAKERS, ids=lambda m: m.__name__)
def test_a_cell_object_is_analysed_as_its_six_values(make):
    expected = korvex.analyse(CELL).to_dict()
    assert korvex.analyse(make(CELL)).to_dict() == expected
    assert korvex.analyse(make(CELL), "P", precision="single").to_dict() == korvex.analyse(
        CELL, precision="single").to_dict()
    pytest.importorskip("numpy")
    cells = [make(CELL), make((4.0, 4.0, 4.0, 90.0, 90.0, 90.0))]
    columns = korvex.analyse_many(cells, ["P", "F"])
    assert columns.lattice.tolist() == ["oC", "cF"]
    assert columns.input.tolist() == [list(CELL), [4.0, 4.0, 4.0, 90.0, 90.0, 90.0]]


def test_gemmi_unit_cells_of_a_structure_give_gemmi_s_lattice():
    gemmi = pytest.importorskip("gemmi")
    cell = gemmi.UnitCell(133.10, 62.19, 239.87, 90, 104.23, 90)  # a large cell beyond single precision
    result = korvex.analyse(cell, "I")
    assert result.status == "analysed" and result.input.cell == pytest.approx(cell.parameters)
    assert result.lattice in {"mC", "mI"} and result.metrical
    with pytest.raises(ValueError, match="outside the limits"):
        korvex.analyse(cell, "I", precision="single")


@pytest.mark.parametrize("values, exception, message", [
    ((5, 5, 5, 90, 90), ValueError, "cell: 6 values expected"),
    ((5, "5", 5, 90, 90, 90), TypeError, "cell: b = '5' is not a number"),
    ((-5, 5, 5, 90, 90, 90), ValueError, "cell: a = -5.0 is outside the limits"),
])
def test_a_cell_object_with_bad_values_is_refused_as_a_sequence_would_be(values, exception, message):
    for make in (CctbxLikeCell, GemmiLikeCell):
        with pytest.raises(exception, match="^" + message):
            korvex.analyse(make(values))


def test_an_object_of_no_cell_names_what_is_taken():
    with pytest.raises(TypeError, match="cell object with parameters or cellpar"):
        korvex.analyse(object())
