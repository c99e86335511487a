"""Derived lattices, the monoclinic settings and groups of solutions: the
command's objects, and known lattices in random settings."""

import json
import random

import numpy as np
import pytest

import korvex
from conftest import command_json


def cell_of(basis):
    """a, b, c, alpha, beta, gamma of three axes given as rows."""
    lengths = np.linalg.norm(basis, axis=1)

    def angle(i, j):
        return float(np.degrees(np.arccos(basis[i] @ basis[j] / (lengths[i] * lengths[j]))))

    return [*map(float, lengths), angle(1, 2), angle(0, 2), angle(0, 1)]


def unimodular(rng):
    """A random integer matrix of determinant 1 with small entries."""
    while True:
        m = np.array([[rng.randint(-2, 2) for _ in range(3)] for _ in range(3)])
        if round(np.linalg.det(m)) == 1:
            return m


TETRAGONAL = np.diag([4.1, 4.1, 5.8])


def test_derived_lattices_are_the_objects_of_the_command(korvex_command, sample_path):
    status, lines = command_json(korvex_command, "sum", sample_path, "--supercells", 2, "--subcells", 3)
    assert status == 0
    results = list(korvex.analyse_summary(sample_path, supercells=2, subcells=3))
    assert [result.to_dict() for result in results] == [json.loads(line) for line in lines]
    for result in results:
        counts = {}
        for entry in result.derived:
            counts[entry.kind, entry.index] = counts.get((entry.kind, entry.index), 0) + entry.count
        assert counts == {("supercell", 2): 7, ("subcell", 2): 7, ("subcell", 3): 13}


def test_a_true_lattice_behind_a_supercell_is_found_at_its_index():
    # The tI lattice of a+b, a-b, 2c of a tP cell, given as its primitive
    # cell in a random setting: its subcell of index 2 is the tP lattice.
    rng = random.Random(21)
    centred = np.array([[1, 1, 0], [1, -1, 0], [1, 0, 1]]) @ TETRAGONAL
    for _ in range(5):
        given = cell_of(unimodular(rng) @ centred)
        result = korvex.analyse(given, supercells=0, subcells=2)
        assert result.lattice == "tI" and result.derived is not None
        found = [e for e in result.derived if e.lattice == "tP" and e.kind == "subcell" and e.index == 2]
        assert len(found) == 1
        assert found[0].volume == pytest.approx(4.1 * 4.1 * 5.8)
        assert korvex.analyse(given).derived is None


def test_the_monoclinic_settings_nearer_90_first():
    result = korvex.analyse((10, 6, 8, 90, 110, 90), "C")
    first, second = result.monoclinic
    assert (first.centring, second.centring) == ("C", "I")
    assert abs(first.cell[4] - 90) <= abs(second.cell[4] - 90)
    assert first.cell[1] == second.cell[1] == 6 and min(first.cell[4], second.cell[4]) >= 90
    assert result.basis == "a,b,c" and first.basis == "a,b,c"
    assert korvex.analyse((5, 5, 5, 90, 90, 90)).monoclinic is None


@pytest.mark.parametrize("options", [(), ("--index", 2, "--length-tol", 0.01, "--angle-tol", 1)])
def test_groups_are_the_objects_of_the_command(korvex_command, sample_path, options):
    status, lines = command_json(korvex_command, "group", sample_path, *options)
    assert status == 0
    keywords = {name[2:].replace("-", "_"): value for name, value in zip(options[::2], options[1::2])}
    groups = korvex.group(sample_path, **keywords)
    assert [g.to_dict() for g in groups] == [json.loads(line) for line in lines]
    assert [g.to_json() for g in groups] == lines


def test_one_lattice_in_random_settings_is_one_group_with_its_relations():
    rng = random.Random(8)
    cells = [cell_of(unimodular(rng) @ TETRAGONAL) for _ in range(4)]
    cells += [cell_of(unimodular(rng) @ np.diag([1, 1, 2]) @ TETRAGONAL) for _ in range(3)]
    cells.append((3, 3, 3, 90, 90, 90))
    groups = korvex.group(cells)
    assert [g.solutions for g in groups] == [(1, 2, 3, 4), (5, 6, 7), (8,)]
    assert [(r.group, r.relation, r.index) for r in groups[0].related] == [(2, "subcell", 2)]
    assert [(r.group, r.relation, r.index) for r in groups[1].related] == [(1, "supercell", 2)]
    assert groups[2].related == () and groups[2].lattice == "cP"
    assert korvex.group(cells, index=1)[0].related == ()


def test_group_arguments_and_unreadable_records(sample_path, tmp_path):
    lines = open(sample_path, encoding="latin-1").read().splitlines(keepends=True)
    broken = tmp_path / "BROKEN.SUM"
    broken.write_text("".join([lines[0], "x" + lines[1][1:], *lines[2:]]), encoding="latin-1")
    with pytest.warns(UserWarning, match="line 2: the record cannot be read"):
        groups = korvex.group(broken)
    assert 2 not in {n for g in groups for n in g.solutions}
    records = list(korvex.read_summary(sample_path))
    assert [g.solutions for g in korvex.group(records)] == [g.solutions for g in korvex.group(sample_path)]
    with pytest.raises(ValueError, match="index"):
        korvex.group([(5, 5, 5, 90, 90, 90)], index=9)
    with pytest.raises(ValueError, match="length_tol"):
        korvex.group([(5, 5, 5, 90, 90, 90)], length_tol=0.5)
    with pytest.raises(ValueError, match=r"solutions\[1\]: b"):
        korvex.group([(5, 5, 5, 90, 90, 90), (5, -5, 5, 90, 90, 90)])
    with pytest.raises(TypeError, match="centring"):
        korvex.group(sample_path, centring="P")
    with pytest.raises(ValueError, match="centring"):
        korvex.group([(5, 5, 5, 90, 90, 90)], centring=["P", "I"])
    with pytest.raises(OSError):
        korvex.group(tmp_path / "MISSING.SUM")
    with pytest.raises(ValueError, match="supercells"):
        korvex.analyse((5, 5, 5, 90, 90, 90), supercells=9)
    with pytest.raises(TypeError, match="subcells"):
        korvex.analyse((5, 5, 5, 90, 90, 90), subcells=2.0)
