"""The answers read first: the Bravais lattice whichever setting is shown,
a warning for R on rhombohedral axes, the input axes kept where they are a
conventional setting already, and one rule for the centring letter."""

import math
import random

import pytest

import korvex


def beta_of(cell):
    return cell[4]


@pytest.mark.parametrize("choice", ["best", "C", "I"])
def test_a_centred_monoclinic_cell_is_mc_in_the_setting_asked_for(choice):
    # Both settings of each cell: one whose C setting has beta nearer 90, one whose I setting has.
    for cell in [(10, 6, 8, 90, 110, 90), (12, 6, 7, 90, 125, 90)]:
        result = korvex.analyse(cell, "C", monoclinic=choice)
        assert result.lattice == "mC" and result.verdict.lattice == "mC"
        c_setting, i_setting = sorted(result.monoclinic, key=lambda s: s.centring)
        shown = {"C": c_setting, "I": i_setting}.get(choice)
        if shown is None:
            shown = min(result.monoclinic, key=lambda s: abs(beta_of(s.cell) - 90))
        assert result.centring == shown.centring
        # The same cell; its axes may be turned by a half turn about b, nearer the input.
        assert result.cell == pytest.approx(shown.cell)
        # Single precision names the setting, as korvex14 does.
        single = korvex.analyse(cell, "C", precision="single", monoclinic=choice)
        assert single.centring is None and single.lattice in ("mC", "mI")


def test_an_unknown_monoclinic_choice_is_refused():
    with pytest.raises(ValueError, match="monoclinic: 'A' is not 'best', 'C' or 'I'"):
        korvex.analyse((10, 6, 8, 90, 110, 90), "C", monoclinic="A")


def test_r_on_rhombohedral_axes_is_analysed_as_given_and_flagged():
    rhombohedral_axes = (6.375, 6.375, 6.375, 46.08, 46.08, 46.08)
    flagged = korvex.analyse(rhombohedral_axes, "R")
    assert flagged.warnings and "rhombohedral axes" in flagged.warnings[0]
    assert flagged.to_dict()["warnings"] == list(flagged.warnings)
    assert korvex.analyse(rhombohedral_axes, "P").lattice == "hR"
    assert korvex.analyse(rhombohedral_axes, "P").warnings == ()
    assert korvex.analyse((4.9896, 4.9896, 17.061, 90, 90, 120), "R").warnings == ()


def test_axes_already_conventional_are_kept():
    rng = random.Random(30)
    cells = [((4.1, 4.1, 5.8, 90, 90, 90), "P", "tP"), ((5.4307, 5.4307, 5.4307, 90, 90, 90), "F", "cF"),
             ((4.5, 5.5, 6.5, 90, 90, 90), "P", "oP"), ((3.2, 3.2, 5.2, 90, 90, 120), "P", "hP")]
    for _ in range(20):
        a, c = rng.uniform(3, 9), rng.uniform(3, 9)
        cells.append(((a, a, c, 90, 90, 90), rng.choice("PI"), None))
    for cell, letter, lattice in cells:
        result = korvex.analyse(cell, letter)
        if lattice is not None:
            assert result.lattice == lattice
        assert result.basis == "a,b,c", (cell, letter, result.basis)
        assert result.cell == pytest.approx(cell)


@pytest.mark.parametrize("letter", ["f", "p", "X", "", "PP"])
def test_a_centring_letter_is_one_of_the_seven_upper_case(letter):
    with pytest.raises(ValueError, match="is not one of P A B C I F R"):
        korvex.analyse((5, 5, 5, 90, 90, 90), letter)
