"""The table of the 44 lattice characters against cctbx's own, where
python3-cctbx is installed: the Bravais lattice of each, and on every exact
test cell the characters whose conditions hold."""

import pytest

import korvex

# cctbx's own table of the 44 characters (Burzlaff, Zimmermann and de Wolff,
# with Kabsch's correction), as the oracle of the conditions and lattices.
bzw = pytest.importorskip("cctbx.crystal.burzlaff_zimmermann_dewolff", reason="python3-cctbx is not installed")


def test_lattices_of_the_characters_agree_with_cctbx():
    theirs = {entry["number"]: entry["bravais"] for entry in bzw.lattices}
    ours = {entry["number"]: entry["lattice"] for entry in korvex.lattice_characters()}
    assert ours == theirs


def test_conditions_of_the_characters_agree_with_cctbx(capsys):
    """On each exact test cell the characters that hold are those whose
    conditions cctbx's table finds true, at a tight tolerance."""
    from cctbx.uctbx import unit_cell

    for number, cell, _ in korvex.test_lattices():
        criteria = bzw.MetricCriteria(unit_cell(cell), int_tol=1.0 - 2e-6)
        theirs = {n for n, tests in criteria.character_tests().items() if all(tests)}
        assert holding(cell) == theirs, number
    capsys.readouterr()  # cctbx reports the cells it turns


def holding(cell, crit=1e-4):
    """The characters that hold on a reduced cell at a tight tolerance."""
    match = korvex.analyse(cell, crit=crit, metr=0).character
    return {match.number, *match.others}
