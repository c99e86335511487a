"""Paths and helpers shared by the tests of the Python module."""

import functools
import json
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


@functools.lru_cache(maxsize=None)
def _command_leaves_out_candidates(command):
    """Whether `korvex sum` writes the candidates only when asked (--candidates)."""
    run = subprocess.run([command, "sum", "--help"], capture_output=True, text=True, check=True)
    return "--candidates" in run.stdout


def command_json(command, *args, candidates):
    """The exit status and the JSON lines (as text) of `korvex ARGS --json`,
    with the candidates or without them.  A command that writes them always
    stands for one that is asked for them; without them, its objects would
    have "candidates": null, which is how they are read then."""
    args = [command, *map(str, args), "--json"]
    asks = args[1] == "sum" and _command_leaves_out_candidates(command)
    if candidates and asks:
        args.append("--candidates")
    run = subprocess.run(args, capture_output=True, text=True, check=False)
    lines = run.stdout.splitlines()
    if not candidates and not asks:
        lines = [json.dumps({**member, "candidates": None} if "candidates" in member else member,
                            separators=(",", ":"))
                 for member in map(json.loads, lines)]
    return run.returncode, lines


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
