"""korvex.group's members: the columns of every solution's group and setting,
equal to `korvex group --members`, from an (N, 6) array as from a list."""

import json
import math
import random
import subprocess

import numpy as np

import korvex
from test_relate import cell_of, unimodular


def metric(cell):
    a, b, c, al, be, ga = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    return np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])


def cell_of_metric(g):
    lengths = np.sqrt(np.diag(g))
    angle = lambda i, j: math.degrees(math.acos(g[i, j] / (lengths[i] * lengths[j])))  # noqa: E731
    return [*lengths, angle(1, 2), angle(0, 2), angle(0, 1)]


def test_members_are_the_lines_of_the_command(korvex_command, sample_path):
    run = subprocess.run([korvex_command, "group", str(sample_path), "--members"], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    found = korvex.group(sample_path)
    assert len(lines) == len(found.solution)
    for i, line in enumerate(lines):
        assert (line["solution"], line["group"]) == (found.solution[i], found.group[i])
        if line["to_group"] is None:
            assert np.isnan(found.to_group[i]).all() and found.basis[i] == ""
            continue
        assert np.array_equal(np.array(line["to_group"]), found.to_group[i])
        assert line["basis"] == found.basis[i]
        assert [line["misfit"]["edge"], line["misfit"]["angle"]] == list(found.misfit[i])
        group = found[line["group"] - 1]
        assert (line["monoclinic"] is not None) == (group.lattice in ("mC", "mI"))
        if line["monoclinic"]:
            assert [m["centring"] for m in line["monoclinic"]] in (["C", "I"], ["I", "C"])


def test_an_array_of_cells_groups_as_the_list_and_every_member_lands_on_its_setting():
    rng = random.Random(28)
    tetragonal = np.array([[4.1, 0, 0], [0, 4.1, 0], [0, 0, 5.8]])
    monoclinic = np.array([[6.0, 0, 0], [0, 7.0, 0], [-1.2, 0, 8.5]])
    cells = [cell_of(unimodular(rng) @ tetragonal) for _ in range(5)]
    cells += [cell_of(unimodular(rng) @ monoclinic) for _ in range(5)]
    array = np.array(cells)
    from_list, from_array = korvex.group(cells), korvex.group(array, centring="P")
    assert [g.to_dict() for g in from_list] == [g.to_dict() for g in from_array]
    for name in ("solution", "group", "to_group", "basis", "misfit"):
        assert np.array_equal(getattr(from_list, name), getattr(from_array, name)), name
    assert list(from_array.group) == [1] * 5 + [2] * 5
    first = {g.group: g.solutions[0] - 1 for g in from_array}
    for i, cell in enumerate(cells):
        t = from_array.to_group[i]
        assert round(np.linalg.det(t)) == 1 and np.allclose(t, np.round(t))
        mine = cell_of_metric(t @ metric(cell) @ t.T)
        ref = cell_of_metric(from_array.to_group[first[from_array.group[i]]] @ metric(cells[first[from_array.group[i]]])
                             @ from_array.to_group[first[from_array.group[i]]].T)
        assert np.allclose(mine, ref, rtol=1e-9, atol=1e-7)
    assert from_array.to_group.flags.writeable is False
