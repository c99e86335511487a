"""The table of the 44 lattice characters against cctbx's own, where
python3-cctbx is installed: the Bravais lattice of each, and on every exact
test cell the characters whose conditions hold."""

import math

import pytest

import korvex

# cctbx's own table of the 44 characters (Burzlaff, Zimmermann and de Wolff,
# with Kabsch's correction), as the oracle of the conditions and lattices.
bzw = pytest.importorskip("cctbx.crystal.burzlaff_zimmermann_dewolff", reason="python3-cctbx is not installed")


def test_lattices_of_the_characters_agree_with_cctbx():
    theirs = {entry["number"]: entry["bravais"] for entry in bzw.lattices}
    ours = {entry["number"]: entry["lattice"] for entry in korvex.lattice_characters()}
    assert ours == theirs


def scalars(cell):
    """A = a.a, B, C, D = b.c, E = a.c, F = a.b of an exact test cell, to the
    decimals they are given in; a zero as the same tiny negative number, so
    that cctbx's tests, which compare ratios, see 0 = 0 and a cell of type
    II."""
    a, b, c, alpha, beta, gamma = cell
    cosine = [math.cos(math.radians(x)) for x in (alpha, beta, gamma)]
    values = [a * a, b * b, c * c, b * c * cosine[0], a * c * cosine[1], a * b * cosine[2]]
    return [round(x, 6) or -1e-12 for x in values]


def test_conditions_of_the_characters_agree_with_cctbx(capsys):
    """On each exact test cell the characters that hold are those whose
    conditions cctbx's table finds true, at a tight tolerance."""
    from cctbx.uctbx import unit_cell

    for number, cell, _ in korvex.test_lattices():
        A, B, C, D, E, F = scalars(cell)
        criteria = bzw.MetricCriteria(unit_cell(metrical_matrix=(A, B, C, F, E, D)), int_tol=1.0 - 2e-6)
        theirs = {n for n, tests in criteria.character_tests().items() if all(tests)}
        assert holding(cell) == theirs, number
    capsys.readouterr()


def holding(cell, crit=1e-4):
    """The characters that hold on a reduced cell at a tight tolerance."""
    match = korvex.analyse(cell, crit=crit, metr=0).character
    return {match.number, *match.others}
