"""The lattice characters and the built-in test lattices: the module's
functions and the command's `korvex test`."""

import json
import subprocess

import pytest

import korvex


def holding(cell, crit=1e-4):
    """The characters that hold on a reduced cell at a tight tolerance."""
    match = korvex.analyse(cell, crit=crit, metr=0).character
    return {match.number, *match.others}


def test_test_lattices_give_their_lattices_and_characters():
    lattices = korvex.test_lattices()
    assert [n for n, _, _ in lattices] == list(range(1, 45))
    table = korvex.lattice_characters()
    for (number, cell, lattice), character in zip(lattices, table):
        assert character["number"] == number and character["lattice"] == lattice
        outcome = korvex.test(number)
        assert outcome["passed"], number
        assert outcome["expected"] == {"lattice": lattice, "character": number}
        assert outcome["character"] == number
        result = outcome["analysis"]
        assert result.character.number == number
        assert result.to_dict()["character"]["number"] == number
        assert tuple(result.input.cell) == pytest.approx(cell)
    with pytest.raises(ValueError):
        korvex.test(45)
    with pytest.raises(TypeError):
        korvex.test(True)


def test_test_with_derived_lattices_checks_each_against_its_character():
    outcome = korvex.test(13, supercells=3, subcells=2)
    assert outcome["passed"] and outcome["disagreements"] == []
    assert outcome["derived_checked"] == len(outcome["analysis"].derived) > 7


def test_character_of_a_noisy_cell_and_its_distances():
    result = korvex.analyse((5, 5, 5, 90, 90, 90.5))
    assert (result.character.number, result.character.lattice, result.lattice) == (3, "cP", "oC")
    distances = korvex.character_distances(result.reduced.cell)
    assert len(distances) == 44
    assert distances[2] == pytest.approx(result.character.distance)
    assert result.to_dict()["character"] == json.loads(result.to_json())["character"]


def test_command_runs_all_lattices_with_a_summary(korvex_command):
    run = subprocess.run([korvex_command, "test", "--json"], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    assert [line["test"] for line in lines[:-1]] == list(range(1, 45))
    assert all(line["passed"] for line in lines[:-1])
    assert lines[-1]["summary"]["passed"] == 44 and lines[-1]["summary"]["failed"] == []
    # Each line carries the analysis of `korvex cell --json` for that cell.
    first = korvex.test(1)["analysis"].to_dict()
    assert lines[0]["analysis"] == json.loads(json.dumps(first))
