"""The module under pressure: cell objects that change what they are read
from, Ctrl-C during long or waiting work, errors of cell objects, numpy's
scalars and arrays, and the groups of the single-precision analysis."""

import json
import math
import os
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import korvex
from conftest import command_json

CUBIC = (5.4307, 5.4307, 5.4307, 90, 90, 90)


def run_python(code, timeout=60):
    """`code` in an interpreter of its own, so that a crash fails the test
    instead of ending pytest."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, check=False)


# ---------------------------------------------------------------------------
# Sequences changed while their cells are read

# Cell objects whose `parameters` empties the list they are in (the list as
# given is read: 200 cells), and a thread that keeps growing the list and
# dropping its first cells while they are read (the list as it was when the
# call took it: 2000 cells or more), the memory it frees soon filled with
# other bytes.  Each call is made five times.
CHANGED_WHILE_READ = {
    "emptied by a property": ("200", """
        class Emptying:
            def __init__(self, cells):
                self.cells = cells
            @property
            def parameters(self):
                del self.cells[:]
                return (5, 5, 5, 90, 90, 90)
        def given():
            cells = []
            cells.extend(Emptying(cells) for _ in range(200))
            return cells
        """),
    "changed by another thread": ("ok", """
        import sys, threading
        sys.setswitchinterval(1e-6)
        class Slow:
            @property
            def parameters(self):
                sum(range(200))
                return (5, 5, 5, 90, 90, 90)
        cells = [Slow() for _ in range(2000)]
        reading = True
        def change():
            while reading:
                cells.extend([Slow() for _ in range(1000)])
                del cells[:1000]
                filled = [b"\\xff" * size for size in (8000, 16000, 24000)]
        thread = threading.Thread(target=change)
        thread.start()
        def given():
            return cells
        """),
}


@pytest.mark.parametrize("rows, setup", CHANGED_WHILE_READ.values(), ids=CHANGED_WHILE_READ.keys())
@pytest.mark.parametrize("call", [
    "len(korvex.analyse_many(given(), threads=1))",
    "sum(len(g.solutions) for g in korvex.group(given()))",
], ids=["analyse_many", "group"])
def test_a_sequence_changed_while_its_cells_are_read_is_read_as_taken(rows, setup, call):
    code = "import korvex\nreading = False\n" + textwrap.dedent(setup) + f"""
try:
    for _ in range(5):
        rows = {call}
        print(rows if {rows!r} != "ok" else "ok" if rows >= 2000 else rows)
finally:
    reading = False
"""
    run = run_python(code)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.split() == [rows] * 5


# ---------------------------------------------------------------------------
# Ctrl-C

# (what is made ready first, the work that Ctrl-C interrupts): waiting for a
# pipe to be opened or to be written, and a million cells (about a minute
# on one thread).
INTERRUPTED = {
    "read_summary of a pipe nothing writes": ("", "list(korvex.read_summary(FIFO))"),
    "analyse_summary of a pipe nothing writes": ("", "list(korvex.analyse_summary(FIFO))"),
    "group of a pipe nothing writes": ("", "korvex.group(FIFO)"),
    "group of a pipe that writes nothing": ("writer = os.open(FIFO, os.O_RDWR)", "korvex.group(FIFO)"),
    "analyse_many of a million cells": (
        "cells = np.tile(np.array([[5.0, 5.0, 5.0, 90.0, 90.0, 90.5]]), (1_000_000, 1))",
        "korvex.analyse_many(cells, candidates=True, threads=1)"),
}


@pytest.mark.parametrize("setup, work", INTERRUPTED.values(), ids=INTERRUPTED.keys())
def test_ctrl_c_raises_keyboard_interrupt_promptly(setup, work, tmp_path):
    fifo = tmp_path / "PIPE.SUM"
    os.mkfifo(fifo)
    code = f"""
import os, sys
import numpy as np
import korvex
FIFO = {str(fifo)!r}
{setup}
print("working", flush=True)
try:
    {work}
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(0)
print("finished", flush=True)
"""
    process = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        assert process.stdout.readline() == "working\n"
        # Time to reach the wait or the analyses; a signal before that is
        # taken by the interpreter itself.
        try:
            process.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            pass
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=20)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 0 and out == "interrupted\n", err[-2000:]


# ---------------------------------------------------------------------------
# Errors of cell objects

class Failing:
    """A cell object whose `parameters` raises: its error, not "no cell"."""

    @property
    def parameters(self):
        raise RuntimeError("the cell is not ready")


class NoCellHere:
    """An AttributeError inside `parameters` still means no such attribute."""

    def __getattr__(self, name):
        raise AttributeError(name)


@pytest.mark.parametrize("call", [
    lambda cell: korvex.analyse(cell),
    lambda cell: korvex.analyse_many([CUBIC, cell]),
    lambda cell: korvex.group([CUBIC, cell]),
], ids=["analyse", "analyse_many", "group"])
def test_the_error_of_a_cell_object_is_raised_as_it_is(call):
    with pytest.raises(RuntimeError, match="the cell is not ready"):
        call(Failing())
    with pytest.raises(TypeError, match="a cell object with parameters or cellpar"):
        call(NoCellHere())


# ---------------------------------------------------------------------------
# numpy's scalars and arrays

def test_numpy_scalars_are_taken_as_python_numbers_are():
    cells = np.array([CUBIC, (5, 5, 5, 90, 90, 90.5)])
    plain = korvex.analyse_many(cells, candidates=True, threads=2)
    numpy_args = korvex.analyse_many(cells, candidates=np.bool_(True), threads=np.int64(2))
    assert (numpy_args.lattice == plain.lattice).all() and (numpy_args.candidates == plain.candidates).all()
    assert korvex.analyse(CUBIC, candidates=np.bool_(False)).candidates is None
    assert len(korvex.analyse(CUBIC, supercells=np.int32(2)).derived) == len(korvex.analyse(CUBIC, supercells=2).derived)
    assert korvex.group([CUBIC], index=np.uint8(2))[0].lattice == "cP"


@pytest.mark.parametrize("arguments, exception, message", [
    ({"threads": np.float64(2)}, TypeError, "threads: "),
    ({"threads": np.bool_(True)}, TypeError, "threads: "),
    ({"threads": np.int64(0)}, ValueError, "threads: "),
    ({"threads": np.uint64(2**64 - 1)}, ValueError, "threads: "),
    ({"candidates": np.int64(1)}, TypeError, "candidates: "),
    ({"cells": [(5, 5, 5 + 0j, 90, 90, 90)]}, TypeError, "is a complex number"),
    ({"cells": [(5, 5, np.complex128(5), 90, 90, 90)]}, TypeError, "is a complex number"),
    ({"cells": [(5, 5, 5, 90, np.bool_(True), 90)]}, TypeError, "is not a number"),
    ({"cells": np.ma.masked_array([CUBIC], mask=[[0, 0, 1, 0, 0, 0]])}, ValueError, "cells: a masked array"),
    ({"cells": [np.ma.masked_array(CUBIC, mask=[0, 1, 0, 0, 0, 0])]}, ValueError, r"cells\[0\]: a masked array"),
])
def test_numpy_values_that_are_no_argument_are_refused(arguments, exception, message):
    call = {"cells": [CUBIC], **arguments}
    with pytest.raises(exception, match=message):
        korvex.analyse_many(**call)


def test_complex_numbers_and_masked_cells_are_refused_by_analyse():
    with pytest.raises(TypeError, match="cell: c = .* is a complex number"):
        korvex.analyse((5, 5, np.complex64(5 + 1j), 90, 90, 90))
    with pytest.raises(ValueError, match="cell: a masked array"):
        korvex.analyse(np.ma.masked_invalid([5, 5, math.nan, 90, 90, 90]))


def test_memoryviews_and_masked_arrays_without_a_mask_are_their_values():
    cells = np.array([CUBIC, (5, 5, 5, 90, 90, 90.5), (3, 4, 5, 90, 95, 90)])
    plain = korvex.analyse_many(cells)
    for given in (memoryview(cells), np.ma.masked_array(cells), np.ma.masked_array(cells, mask=False),
                  [np.ma.masked_array(row) for row in cells]):
        same = korvex.analyse_many(given)
        assert (same.lattice == plain.lattice).all() and np.array_equal(same.cell, plain.cell)
    assert korvex.analyse(memoryview(cells[1])).lattice == plain.lattice[1]
    assert korvex.analyse(np.ma.masked_array(cells[2])).lattice == plain.lattice[2]


# ---------------------------------------------------------------------------
# Groups

@pytest.mark.parametrize("precision", ["double", "single"])
def test_a_group_s_dictionary_is_its_json_in_either_precision(korvex_command, sample_path, precision):
    status, lines = command_json(korvex_command, "group", sample_path, "--precision", precision)
    assert status == 0
    groups = korvex.group(sample_path, precision=precision)
    assert [g.to_json() for g in groups] == lines
    assert [g.to_dict() for g in groups] == [json.loads(g.to_json()) for g in groups]
    assert all(g.to_dict()["status"] == g.status == "analysed" for g in groups)
    if precision == "single":
        # The shortest text of the single-precision number: 7.04, never 7.039999961853027.
        assert all(float(f"{x:.9g}") == x for g in groups for x in g.to_dict()["reduced"]["cell"])


def test_a_group_whose_analysis_stopped_has_that_status():
    groups = korvex.group([CUBIC, (5, 5, 5, 150, 150, 150)])
    assert [g.status for g in groups] == ["analysed", "stopped"]
    assert json.loads(groups[1].to_json())["status"] == "stopped" and groups[1].lattice is None


def test_messages_quote_at_most_80_characters_of_a_value():
    with pytest.raises(TypeError) as raised:
        korvex.analyse((5, 5, 5, 90, 90, b"9" * 5000))
    assert "... (5003 characters)" in str(raised.value) and len(str(raised.value)) < 160


def test_a_file_name_in_a_message_is_escaped(tmp_path):
    path = tmp_path / "A\x1b[2JB.SUM"
    path.write_text("not a record\n")
    with pytest.raises(ValueError) as raised:
        next(korvex.read_summary(path))
    assert "A\\u001b[2JB.SUM, line 1: the record cannot be read" in str(raised.value)
    with pytest.warns(UserWarning, match=r"A\\u001b\[2JB.SUM, line 1"):
        assert list(korvex.group(path)) == []
