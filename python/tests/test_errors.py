"""Bad arguments and unreadable files as Python exceptions."""

import math

import pytest

import korvex

GOOD_CELL = (5, 5, 5, 90, 90, 90.5)

# (arguments, exception, the word the message starts from)
BAD_ANALYSES = [
    ({"cell": (5, 5, 5, 90, 90)}, ValueError, "cell"),
    ({"cell": (5, 5, 5, 90, 90, 90, 90)}, ValueError, "cell"),
    ({"cell": (-5, 5, 5, 90, 90, 90)}, ValueError, "cell"),
    ({"cell": (5, 5, 5, 180, 90, 90)}, ValueError, "cell"),      # angles below 180 in double
    ({"cell": (5, 5, 5, 90, -90, 90)}, ValueError, "cell"),      # and above 0
    ({"cell": (0, 5, 5, 90, 90, 90), "precision": "single"}, ValueError, "cell"),
    ({"cell": (0.0099, 5, 5, 90, 90, 90), "precision": "single"}, ValueError, "cell"),
    ({"cell": (5, 150.01, 5, 90, 90, 90), "precision": "single"}, ValueError, "cell"),
    ({"cell": (5, 5, 5, 90, 180.01, 90), "precision": "single"}, ValueError, "cell"),
    ({"cell": (5, 5, math.nan, 90, 90, 90)}, ValueError, "cell"),
    ({"cell": (5, 5, 5, math.inf, 90, 90)}, ValueError, "cell"),
    ({"cell": "5 5 5 90 90 90"}, TypeError, "cell"),
    ({"cell": 5.0}, TypeError, "cell"),
    ({"cell": object()}, TypeError, "cell"),
    ({"cell": (5, b"5", 5, 90, 90, 90)}, TypeError, "cell"),     # text is read (with its s.u.), bytes are not
    ({"cell": (5, "five", 5, 90, 90, 90)}, ValueError, "cell"),
    ({"cell": (5, "5.4(3", 5, 90, 90, 90)}, ValueError, "cell"),
    ({"cell": (5, "-5(3)", 5, 90, 90, 90)}, ValueError, "cell"),  # outside the limits
    ({"cell": (5, None, 5, 90, 90, 90)}, TypeError, "cell"),
    ({"cell": (True, 5, 5, 90, 90, 90)}, TypeError, "cell"),     # True is no number here
    ({"cell": (5, 5, 5, 90, 90, False)}, TypeError, "cell"),
    ({"cell": (10**400, 5, 5, 90, 90, 90)}, ValueError, "cell"),  # beyond even a double
    ({"cell": (5, 5, 5, 90, -10**400, 90)}, ValueError, "cell"),
    ({"centring": "Q"}, ValueError, "centring"),
    ({"centring": "X"}, ValueError, "centring"),
    ({"centring": ""}, ValueError, "centring"),
    ({"centring": "PP"}, ValueError, "centring"),
    ({"centring": 5}, TypeError, "centring"),
    ({"crit": 0}, ValueError, "crit"),
    ({"crit": -1}, ValueError, "crit"),
    ({"crit": 10.01}, ValueError, "crit"),
    ({"crit": math.nan}, ValueError, "crit"),
    ({"metr": -0.001}, ValueError, "metr"),
    ({"crit": 1, "metr": 1.5}, ValueError, "metr"),
    ({"metr": math.nan}, ValueError, "metr"),
    ({"crit": 10**400}, ValueError, "crit"),
    ({"crit": True}, TypeError, "crit"),
    ({"metr": False}, TypeError, "metr"),
    ({"crit": "2.5"}, TypeError, "crit"),
    ({"metr": None}, TypeError, "metr"),
    ({"metr": [0.01]}, TypeError, "metr"),
    ({"precision": "float"}, ValueError, "precision"),
    ({"precision": None}, TypeError, "precision"),
    ({"candidates": 1}, TypeError, "candidates"),
    ({"candidates": None}, TypeError, "candidates"),
]


@pytest.mark.parametrize("arguments, exception, word", BAD_ANALYSES, ids=lambda x: repr(x)[:40])
def test_bad_arguments_raise_with_a_message_that_names_them(arguments, exception, word):
    call = {"cell": GOOD_CELL, **arguments}
    with pytest.raises(exception) as raised:
        korvex.analyse(**call)
    message = str(raised.value)
    assert message.startswith(word + ":") and len(message) < 200, message


@pytest.mark.parametrize("cell, letter, precision", [
    ((150, 150, 150, 180, 90, 90), "P", "single"),   # the limits themselves are inside
    ((0.01, 0.01, 0.01, 90, 90, 90), "P", "single"),
    ((5, 5, 5, -90, 90, 90), "P", "single"),         # single precision has no lower limit of angles
    ((5000, 5000, 5000, 90, 90, 90), "I", "double"),  # double has no upper limit of edges
    ((133.10, 62.19, 239.87, 90, 104.23, 90), "I", "double"),
    ((1e-3, 1e-3, 1e-3, 179.9, 0.1, 179.9), "P", "double"),
    ([5, 0, 0, 0, 0, 0], "C", "double"),              # any sequence; zeros take their defaults
])
def test_cells_at_the_limits_are_accepted(cell, letter, precision):
    assert korvex.analyse(cell, letter, precision=precision).status in {"analysed", "stopped", "reduction-failed"}


def test_large_cells_are_analysed_in_double_precision():
    result = korvex.analyse((5000, 5000, 5000, 90, 90, 90), "I")
    assert (result.status, result.lattice, result.metrical) == ("analysed", "cI", True)
    assert result.cell[:3] == pytest.approx((5000, 5000, 5000))


@pytest.mark.parametrize("cell", [(5, 5, 5, 10, 10, 170)])
def test_an_impossible_cell_is_a_result_not_an_error(cell):
    for precision in ("double", "single"):
        result = korvex.analyse(cell, precision=precision)
        assert result.status == "stopped"
        assert "IMAGINARY" in result.message


@pytest.mark.parametrize("cell", [(5, 5, 5, 60, 60, 120), (5, 5, 5, 100, 100, 160)])
def test_a_flat_cell_stops_with_a_volume_of_zero(cell):
    result = korvex.analyse(cell)
    assert (result.status, result.message, result.lattice) == ("stopped", "CELL VOLUME ZERO!", None)
    assert result.to_dict()["message"] == "CELL VOLUME ZERO!"


@pytest.mark.parametrize("function", [korvex.read_summary, korvex.analyse_summary])
def test_a_file_that_cannot_be_read_raises_os_error(function, tmp_path):
    missing = tmp_path / "MISSING.SUM"
    with pytest.raises(FileNotFoundError) as raised:
        function(missing)
    assert raised.value.filename == str(missing)
    with pytest.raises(IsADirectoryError):
        function(tmp_path)


@pytest.mark.parametrize("crit, metr, exception", [
    (0, 0.01, ValueError), (10.5, 0.01, ValueError), (2.5, -1, ValueError), (1, 2, ValueError),
    (10**400, 0.01, ValueError), (True, 0.01, TypeError), (2.5, "0", TypeError),
], ids=lambda x: repr(x)[:12])
def test_analyse_summary_checks_its_tolerances_first(crit, metr, exception, tmp_path):
    with pytest.raises(exception):
        korvex.analyse_summary(tmp_path / "MISSING.SUM", crit=crit, metr=metr)


@pytest.mark.parametrize("function", [korvex.read_summary, korvex.analyse_summary])
@pytest.mark.parametrize("suffix", ["\0.old", b"\0.old"], ids=["str", "bytes"])
def test_a_path_with_a_nul_byte_is_refused_not_cut_short(function, suffix, sample_path):
    # Cut at the NUL, the name would be that of the sample, which exists.
    path = (str(sample_path) if isinstance(suffix, str) else bytes(sample_path)) + suffix
    with pytest.raises(ValueError, match="null byte"):
        function(path)


@pytest.mark.parametrize("cell, message", [
    ((5, 1e-50, 5, 90, 90, 90), "b = 1e-50 is outside the limits"),
    ((5, 5, 5, 90, 90, -1e-300), "gamma = -1e-300 is outside the limits"),
    ((5, 5, 5, 5e-46, 90, 90), "alpha = 5e-46 is outside the limits"),
])
def test_a_value_too_small_for_single_precision_never_takes_the_default_of_a_zero(cell, message):
    with pytest.raises(ValueError, match=message):
        korvex.analyse(cell, precision="single")


def test_a_tiny_value_is_no_zero_in_double_precision_either():
    result = korvex.analyse((5, 1e-50, 5, 90, 90, 90))
    assert result.input.cell[1] == 1e-50 and result.status != "analysed"
