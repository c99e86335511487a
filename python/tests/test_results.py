"""Results of the module against the korvex command, and their attributes."""

import json
import math
import pickle
import random
import subprocess

import pytest

import korvex
from conftest import command_json


def cell_text(value):
    """A number as a person would type it for the command."""
    return repr(float(value))


# --- the same results as the command ----------------------------------------------------------

@pytest.mark.parametrize("precision", ["double", "single"])
@pytest.mark.parametrize("candidates", [False, True])
@pytest.mark.parametrize("tolerances", [(), ("--crit", 1.0, "--metr", 0.2), ("--crit", 5, "--metr", 0)])
def test_summary_results_are_the_lines_of_the_command(korvex_command, sample_path, tolerances, precision,
                                                      candidates):
    status, lines = command_json(korvex_command, "sum", sample_path, "--precision", precision, *tolerances,
                                 candidates=candidates)
    assert status == 0
    options = dict(zip(("crit", "metr"), tolerances[1::2]))
    results = list(korvex.analyse_summary(sample_path, precision=precision, candidates=candidates, **options))
    assert [result.to_dict() for result in results] == [json.loads(line) for line in lines]
    assert [result.solution for result in results] == list(range(1, len(lines) + 1))
    assert all((result.candidates is None) != candidates for result in results)


def test_single_precision_is_the_json_of_the_command_byte_for_byte(korvex_command, sample_path):
    status, lines = command_json(korvex_command, "sum", sample_path, "--precision", "single", candidates=True)
    assert status == 0 and len(lines) == 16
    results = korvex.analyse_summary(sample_path, precision="single", candidates=True)
    assert [result.to_json() for result in results] == lines


@pytest.mark.parametrize("precision", ["double", "single"])
def test_cell_results_are_the_objects_of_the_command(korvex_command, sample_path, precision):
    records = list(korvex.read_summary(sample_path))
    assert len(records) == 16
    for record in records:
        letter = record.centring if record.centring in "PABCIFR" else "P"
        status, lines = command_json(korvex_command, "cell", *map(cell_text, record.cell), "--centring", letter,
                                     "--precision", precision, candidates=True)
        assert status == 0
        assert korvex.analyse(record.cell, letter, precision=precision).to_json() == lines[0], record


def test_awkward_records_give_the_lines_of_the_command(korvex_command, awkward_path):
    status, lines = command_json(korvex_command, "sum", awkward_path, candidates=False)
    assert status == 1  # a record could not be read
    results = list(korvex.analyse_summary(awkward_path))
    assert [result.to_dict() for result in results] == [json.loads(line) for line in lines]
    statuses = [result.status for result in results]
    assert statuses[:3] == ["analysed", "unreadable", "outside-limits"]
    assert statuses[4] == "stopped"
    assert results[1].line == 2 and results[1].solution == 2 and results[1].message


# --- attributes mirror the JSON object ----------------------------------------------------------

PART_CLASSES = {
    "input": korvex.InputCell,
    "primitive": korvex.PrimitiveCell,
    "reduced": korvex.ReducedCell,
    "axes": korvex.Axis,
    "passes": korvex.Pass,
    "candidates": korvex.Candidate,
    "character": korvex.LatticeCharacterMatch,
    "monoclinic": korvex.MonoclinicSetting,
    "derived": korvex.DerivedLattice,
    "verdict": korvex.Verdict,
}
CELLS = {"cell", "ideal_cell", "su", "constrained_cell", "constrained_su"}
MATRICES = {"from_input", "to_input"}
REALS = {"volume", "fom", "length", "delta", "max_delta", "chi2", "p", "distance"}


def assert_mirrors(owner, members, where):
    """Every member of a JSON object is the attribute of the same name, typed as documented."""
    for name, value in members.items():
        attribute = getattr(owner, name)
        here = f"{where}.{name}"
        if isinstance(value, dict):
            assert type(attribute) is PART_CLASSES[name], here
            assert_mirrors(attribute, value, here)
        elif name in PART_CLASSES and isinstance(value, list) and all(isinstance(v, dict) for v in value):
            assert isinstance(attribute, tuple) and len(attribute) == len(value), here
            for index, (part, item) in enumerate(zip(attribute, value)):
                assert type(part) is PART_CLASSES[name], here
                assert_mirrors(part, item, f"{here}[{index}]")
        elif value is None:
            assert attribute is None, here
        elif name in CELLS:
            assert isinstance(attribute, tuple) and len(attribute) == 6, here
            assert all(type(x) is float for x in attribute) and list(attribute) == value, here
        elif name in MATRICES:
            assert isinstance(attribute, tuple) and len(attribute) == 3, here
            for row, expected_row in zip(attribute, value):
                assert isinstance(row, tuple) and all(type(x) is float for x in row), here
                assert list(row) == expected_row, here
        elif name in REALS:
            assert type(attribute) is float and attribute == value, here
        elif isinstance(value, list):
            assert attribute == tuple(value), here
        else:
            assert type(attribute) is type(value) and attribute == value, here
    # Attributes the object has no member for are None.
    for name in dir(type(owner)):
        if not name.startswith("_") and isinstance(getattr(type(owner), name), property):
            if name not in members and name != "status":
                assert getattr(owner, name) is None, f"{where}.{name}"


def test_attributes_mirror_the_json_object(sample_path, awkward_path):
    results = [*korvex.analyse_summary(sample_path), *korvex.analyse_summary(sample_path, crit=1, metr=0.6),
               *korvex.analyse_summary(sample_path, precision="single", candidates=True),
               *korvex.analyse_summary(awkward_path), *korvex.analyse_summary(awkward_path, candidates=True)]
    rng = random.Random(14)
    results += [korvex.analyse([rng.uniform(3, 9) for _ in range(3)] + [rng.uniform(60, 120) for _ in range(3)],
                               precision=rng.choice(["double", "single"]), candidates=rng.random() < 0.5)
                for _ in range(100)]
    results += [korvex.analyse(("5.4307(3)", "5.4316(3)", "7.6802(5)", "90.001(9)", "89.999(9)", "90.001(9)"),
                               precision=precision) for precision in ("double", "single")]
    results += [korvex.analyse(cell, letter, precision=precision, supercells=2, subcells=3)
                for cell, letter in [((5, 5, 5, 90, 90, 90.5), "P"), ((10, 6, 8, 90, 110, 90), "C"),
                                     ((90, 91, 92, 90, 90, 90), "P")]
                for precision in ("double", "single")]
    # A result holds the library's result and reads its headline from it; a
    # copy made from its data reads every member from the data.
    copies = [pickle.loads(pickle.dumps(result)) for result in results]
    for result, copied in zip(results, copies):
        members = result.to_dict()
        assert result.status == members["status"]
        assert_mirrors(result, members, f"solution {result.solution}")
        assert copied == result and copied.to_json() == result.to_json() and copied.to_dict() == members
        assert_mirrors(copied, members, f"copy of solution {result.solution}")
    assert {result.lattice for result in results} >= {
        "cF", "cI", "cP", "tP", "tI", "hP", "hR", "oP", "oC", "oI", "oF", "mP", "mC", "mI", "aP"}
    assert {result.status for result in results} == {
        "analysed", "unreadable", "outside-limits", "stopped"}


MEMBERS = ["status", "message", "warnings", "input", "primitive", "reduced", "axes", "passes", "lattice", "metrical",
           "fom", "centring", "cell", "volume", "from_input", "basis", "monoclinic", "character", "verdict", "candidates", "derived"]


@pytest.mark.parametrize("candidates", [False, True])
def test_every_member_is_present_null_where_there_is_nothing(awkward_path, candidates):
    results = list(korvex.analyse_summary(awkward_path, candidates=candidates))
    assert {result.status for result in results} == {"analysed", "unreadable", "outside-limits", "stopped"}
    for result in results:
        members = result.to_dict()
        if result.status == "unreadable":
            assert list(members) == ["solution", "line", "status", "message"]
            continue
        assert list(members) == ["solution", "title", *MEMBERS]
        if result.status == "analysed":
            assert members["message"] is None and result.message is None
        else:
            assert members["message"] and result.message == members["message"]
        if result.status == "analysed" and candidates:
            assert members["candidates"] and members["candidates"][-1]["lattice"] == "aP"
        else:
            assert members["candidates"] is None and result.candidates is None
    for cell in ((5, 5, 5, 90, 90, 90.5), (5, 5, 5, 10, 10, 170)):
        assert list(korvex.analyse(cell).to_dict()) == MEMBERS


def test_candidates_are_left_out_on_request_and_nothing_else_changes():
    for cell, letter in [((5, 5, 5, 90, 90, 90.5), "P"), ((3.3065, 3.3065, 3.3065, 90, 90, 90), "I")]:
        full, bare = korvex.analyse(cell, letter), korvex.analyse(cell, letter, candidates=False)
        assert full.candidates and bare.candidates is None
        assert bare.to_dict() == {**full.to_dict(), "candidates": None}
        assert '"candidates":null,"derived":null}' in bare.to_json()


def test_to_dict_is_the_json_object_with_reals_as_floats(sample_path, awkward_path):
    """to_dict() equals json.loads(to_json()) for every kind of result, and
    holds a float wherever the JSON has a real, whole or not."""
    def reals(value, name=None):
        if isinstance(value, dict):
            for key, item in value.items():
                yield from reals(item, key)
        elif isinstance(value, list):
            for item in value:
                yield from reals(item, name)
        elif name in CELLS | MATRICES | REALS and value is not None:
            yield value

    rng = random.Random(5)
    results = []
    for precision in ("double", "single"):
        for candidates in (False, True):
            results += korvex.analyse_summary(sample_path, precision=precision, candidates=candidates)
            results += korvex.analyse_summary(awkward_path, precision=precision, candidates=candidates)
            results += [korvex.analyse([rng.uniform(2, 20) for _ in range(3)] +
                                       [rng.choice([90, 60, 120, rng.uniform(50, 130)]) for _ in range(3)],
                                       rng.choice("PABCIFR"), precision=precision, candidates=candidates,
                                       crit=rng.choice([1, 2.5, 5]))
                        for _ in range(50)]
    assert {result.status for result in results} >= {"analysed", "unreadable", "outside-limits", "stopped"}
    for result in results:
        members = result.to_dict()
        assert members == json.loads(result.to_json()), result
        assert all(type(value) is float for value in reals(members)), result


def test_to_dict_is_a_fresh_object_each_time():
    result = korvex.analyse((5, 5, 5, 90, 90, 90.5))
    first = result.to_dict()
    first["lattice"] = "changed"
    assert result.to_dict()["lattice"] == result.lattice == "oC"
    assert json.loads(result.to_json()) == result.to_dict()


def test_the_pseudo_cubic_cell_of_the_issue():
    result = korvex.analyse((5, 5, 5, 90, 90, 90.5))
    assert (result.status, result.lattice, result.metrical) == ("analysed", "oC", True)
    assert result.fom < 0.01
    first = result.passes[0]
    assert (first.lattice, first.metrical) == ("cP", False) and abs(first.fom - 0.5) < 0.001
    assert result.input.centring == "P" and result.input.cell == (5.0, 5.0, 5.0, 90.0, 90.0, 90.5)
    candidates = result.candidates
    assert candidates[0].lattice == "cP" and candidates[-1].lattice == "aP"
    assert {"hR", "tP", "oC", "mC"} <= {candidate.lattice for candidate in candidates}
    assert (result.lattice, result.fom, result.cell) in {(c.lattice, c.max_delta, c.cell) for c in candidates}


def test_defaults_fill_a_cell_given_by_its_edge_alone():
    result = korvex.analyse((3.3065, 0, 0, 0, 0, 0), "I")
    assert result.input.cell == (3.3065, 3.3065, 3.3065, 90.0, 90.0, 90.0)
    assert result.lattice == "cI" and result.metrical


# --- the lattice does not depend on the setting of the cell -------------------------------------

# Each Bravais lattice: its conventional cell and centring letter, and which
# values vary together (edges by group, angles that may move).
LATTICES = [
    ("cF", "F", (5.4307, 5.4307, 5.4307, 90, 90, 90), (0, 0, 0), ()),
    ("cI", "I", (3.3065, 3.3065, 3.3065, 90, 90, 90), (0, 0, 0), ()),
    ("cP", "P", (4.12, 4.12, 4.12, 90, 90, 90), (0, 0, 0), ()),
    ("tP", "P", (4.5937, 4.5937, 2.9587, 90, 90, 90), (0, 0, 1), ()),
    ("tI", "I", (3.7845, 3.7845, 9.5143, 90, 90, 90), (0, 0, 1), ()),
    ("hP", "P", (3.2489, 3.2489, 5.2069, 90, 90, 120), (0, 0, 1), ()),
    ("hR", "R", (4.9896, 4.9896, 17.061, 90, 90, 120), (0, 0, 1), ()),
    ("oP", "P", (4.756, 10.207, 5.98, 90, 90, 90), (0, 1, 2), ()),
    ("oC", "C", (5.414, 8.55, 6.32, 90, 90, 90), (0, 1, 2), ()),
    ("oI", "I", (4.36, 6.2, 8.9, 90, 90, 90), (0, 1, 2), ()),
    ("oF", "F", (5.13, 7.82, 10.45, 90, 90, 90), (0, 1, 2), ()),
    ("mP", "P", (5.15, 5.207, 5.315, 90, 99.23, 90), (0, 1, 2), (4,)),
    ("mC", "C", (8.56, 12.96, 7.21, 90, 116.1, 90), (0, 1, 2), (4,)),
    ("aP", "P", (5.42, 6.13, 7.01, 82.3, 76.5, 69.8), (0, 1, 2), (3, 4, 5)),
]

# Primitive axes in terms of the conventional axes, by centring letter
# (hexagonal axes in the obverse setting for R).
PRIMITIVE = {
    "P": ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    "C": ((0.5, 0.5, 0), (-0.5, 0.5, 0), (0, 0, 1)),
    "I": ((-0.5, 0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, -0.5)),
    "F": ((0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)),
    "R": ((2 / 3, 1 / 3, 1 / 3), (-1 / 3, 1 / 3, 1 / 3), (-1 / 3, -2 / 3, 1 / 3)),
}

# mC and mI name one Bravais lattice in two settings.
SAME_LATTICE = {"mI": "mC"}


def cartesian_axes(cell):
    a, b, c, alpha, beta, gamma = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    sg = math.sin(math.radians(gamma))
    cx = c * cb
    cy = c * (ca - cb * cg) / sg
    cz = math.sqrt(c * c - cx * cx - cy * cy)
    return ((a, 0.0, 0.0), (b * cg, b * sg, 0.0), (cx, cy, cz))


def combine(matrix, axes):
    return tuple(tuple(sum(m * axis[k] for m, axis in zip(row, axes)) for k in range(3)) for row in matrix)


def cell_of(axes):
    lengths = [math.sqrt(sum(x * x for x in v)) for v in axes]

    def angle(i, j):
        dot = sum(x * y for x, y in zip(axes[i], axes[j]))
        return math.degrees(math.acos(dot / (lengths[i] * lengths[j])))

    return (*lengths, angle(1, 2), angle(0, 2), angle(0, 1))


def dot(u, v):
    return sum(x * y for x, y in zip(u, v))


def buerger_reduced(axes):
    """The three shortest independent lattice vectors (in double precision)."""
    axes = [list(v) for v in axes]
    shorter = True
    while shorter:
        shorter = False
        axes.sort(key=lambda v: dot(v, v))
        for j, i in ((j, i) for j in range(3) for i in range(3) if i != j):
            k = round(dot(axes[j], axes[i]) / dot(axes[i], axes[i]))
            if k:
                v = [x - k * y for x, y in zip(axes[j], axes[i])]
                if dot(v, v) < dot(axes[j], axes[j]) * (1 - 1e-12):
                    axes[j], shorter = v, True
        for s1 in (-1, 1):
            for s2 in (-1, 1):
                v = [z + s1 * x + s2 * y for x, y, z in zip(*axes)]
                if dot(v, v) < dot(axes[2], axes[2]) * (1 - 1e-12):
                    axes[2], shorter = v, True
    return axes


def random_reduced_setting(axes, rng):
    """The reduced axes of a lattice in a random order with random signs,
    found from a random unimodular basis of it."""
    rows = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    for _ in range(rng.randint(2, 6)):
        i, j = rng.sample(range(3), 2)
        sign = rng.choice((-1, 1))
        rows[i] = [x + sign * y for x, y in zip(rows[i], rows[j])]
    reduced = buerger_reduced(combine(rows, axes))
    rng.shuffle(reduced)
    signs = [rng.choice((-1, 1)) for _ in reduced]
    return [[sign * x for x in v] for sign, v in zip(signs, reduced)]


def varied(cell, edge_groups, free_angles, rng):
    factors = [1 + rng.uniform(-0.02, 0.02) for _ in range(3)]
    edges = [edge * factors[group] for edge, group in zip(cell[:3], edge_groups)]
    angles = [angle + (rng.uniform(-1, 1) if index + 3 in free_angles else 0) for index, angle in enumerate(cell[3:])]
    return (*edges, *angles)


@pytest.mark.parametrize("symbol, letter, cell, edge_groups, free_angles", LATTICES, ids=[x[0] for x in LATTICES])
def test_a_cell_in_a_random_setting_gives_the_same_lattice(symbol, letter, cell, edge_groups, free_angles):
    rng = random.Random(symbol)
    for _ in range(10):
        conventional = varied(cell, edge_groups, free_angles, rng)
        reference = korvex.analyse(conventional, letter)
        assert SAME_LATTICE.get(reference.lattice, reference.lattice) == symbol, conventional
        primitive_axes = combine(PRIMITIVE[letter], cartesian_axes(conventional))
        setting = cell_of(random_reduced_setting(primitive_axes, rng))
        result = korvex.analyse(setting)
        assert result.status == "analysed", setting
        assert SAME_LATTICE.get(result.lattice, result.lattice) == symbol, (conventional, setting)
        assert result.metrical and result.fom < 0.01, (conventional, setting)
        assert math.isclose(result.volume, reference.volume, rel_tol=1e-4), (conventional, setting)
