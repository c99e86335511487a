"""Paths and helpers shared by the tests of the Python module."""

import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("KX_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
SAMPLE = SOURCE_DIR / "examples" / "SAMPLE.SUM"


@pytest.fixture
def sample_path():
    return SAMPLE


@pytest.fixture
def korvex_command():
    """The korvex command of the same build; the comparisons need it."""
    command = os.environ.get("KX_KORVEX")
    assert command and os.access(command, os.X_OK), "KX_KORVEX must name the korvex command of this build"
    return command


def command_json(command, *args, candidates=False):
    """The exit status and the JSON lines (as text) of `korvex ARGS --json`:
    `korvex sum` and `korvex cells` with the candidates when asked for
    (--candidates), `korvex cell` always with them."""
    args = [command, *map(str, args), "--json"]
    if candidates and args[1] in ("sum", "cells"):
        args.append("--candidates")
    run = subprocess.run(args, capture_output=True, text=True, check=False)
    return run.returncode, run.stdout.splitlines()


@pytest.fixture
def awkward_path(tmp_path):
    """The sample's records with every kind of trouble among them: a record
    that cannot be read, a cell outside the limits, a blank line, an
    impossible cell and an end of line with a carriage return."""
    good = SAMPLE.read_text().splitlines()
    unreadable = good[2][:12] + "x.y" + good[2][15:]
    outside = good[3][:66] + "  -5.0000" + good[3][75:]
    impossible = good[4][:66] + "   5.0000   5.0000   5.0000  10.000  10.000 170.000" + good[4][117:]
    path = tmp_path / "AWKWARD.SUM"
    path.write_bytes("\n".join([good[0], unreadable, outside, "", impossible, good[5] + "\r", good[6]]).encode())
    return path


@pytest.fixture
def odd_letters_path(tmp_path):
    """The sample's records with centring letters the analysis does not know
    (lower case, blank, X, a letter of no lattice) and one cell outside the
    limits of both precisions."""
    letter_column = 28
    lines = SAMPLE.read_text().splitlines()
    odd = []
    for number, (line, letter) in enumerate(zip(lines, "fi XpcQxrabA? F ")):
        if number == 5:
            line = line[:75] + "  -5.0000" + line[84:]   # b outside the limits
        odd.append(line[:letter_column] + letter + line[letter_column + 1:])
    path = tmp_path / "ODD.SUM"
    path.write_text("\n".join(odd) + "\n")
    return path
