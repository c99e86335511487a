"""The columns of analyse_many as scalar columns, in pandas and in Dask, and
the command through python -m korvex."""

import os
import subprocess
import sys

import numpy as np
import pytest

import korvex

CELL_NAMES = ["a", "b", "c", "alpha", "beta", "gamma"]


def cells(n, seed=3):
    rng = np.random.default_rng(seed)
    edges = rng.uniform(3, 20, (n, 3))
    angles = rng.choice([90.0, 60.0, 120.0, 90.2], (n, 3))
    return np.hstack([edges, angles])


def test_to_dict_has_one_column_per_scalar_and_slices_are_columns():
    given = cells(40)
    columns = korvex.analyse_many(given, candidates=True, su=np.full((40, 6), 0.001))
    scalars = columns.to_dict()
    assert [name for name in scalars if name in CELL_NAMES] == CELL_NAMES
    for k, name in enumerate(CELL_NAMES):
        assert scalars[name].tolist() == given[:, k].tolist()
        assert np.array_equal(scalars["cell_" + name], columns.cell[:, k], equal_nan=True)
        assert np.array_equal(scalars["reduced_" + name], columns.reduced[:, k], equal_nan=True)
        assert scalars["su_" + name].tolist() == [0.001] * 40
    assert np.array_equal(scalars["from_input_12"], columns.from_input[:, 1, 2], equal_nan=True)
    assert all(column.ndim == 1 and len(column) == 40 for column in scalars.values())
    part = columns[10:20]
    assert isinstance(part, korvex.AnalysisColumns) and len(part) == 10
    assert part.lattice.tolist() == columns.lattice[10:20].tolist()
    assert part[3] == columns[13] == korvex.analyse(tuple(given[13]), candidates=True, su=[0.001] * 6)
    assert len(columns[::7]) == 6 and columns[::7][1] == columns[7]


def test_to_pandas_is_to_dict_as_a_frame():
    pandas = pytest.importorskip("pandas")
    columns = korvex.analyse_many(cells(25))
    frame = columns.to_pandas()
    assert isinstance(frame, pandas.DataFrame) and len(frame) == 25
    assert list(frame.columns) == list(columns.to_dict())
    assert frame["lattice"].tolist() == columns.lattice.tolist()
    assert frame[CELL_NAMES].to_numpy().tolist() == columns.input.tolist()


def analyse_frame(frame):
    """analyse_many over a frame of the six cell columns, its scalars as a frame."""
    import pandas
    return pandas.DataFrame(korvex.analyse_many(frame[CELL_NAMES].to_numpy(), threads=1).to_dict(),
                            index=frame.index)


def test_dask_gives_the_lattices_of_one_call():
    pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    import dask.dataframe
    import pandas
    given = cells(200)
    expected = korvex.analyse_many(given).lattice.tolist()
    frame = dask.dataframe.from_pandas(pandas.DataFrame(given, columns=CELL_NAMES), npartitions=4)
    meta = analyse_frame(pandas.DataFrame(given[:1], columns=CELL_NAMES)).iloc[:0]
    assert analyse_frame_result(frame.map_partitions(analyse_frame, meta=meta)) == expected
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        futures = client.map(korvex.analyse_many, np.array_split(given, 4))
        assert [lattice for columns in client.gather(futures) for lattice in columns.lattice.tolist()] == expected


def analyse_frame_result(frame):
    return frame["lattice"].compute(scheduler="processes").tolist()


def test_python_m_korvex_runs_the_command(korvex_command):
    run = subprocess.run([sys.executable, "-m", "korvex", "--version"], capture_output=True, text=True,
                         env={**os.environ})
    expected = subprocess.run([korvex_command, "--version"], capture_output=True, text=True, check=True)
    assert run.returncode == 0 and run.stdout == expected.stdout == f"korvex {korvex.__version__}\n"
    run = subprocess.run([sys.executable, "-m", "korvex", "cell", "5", "5", "5", "90", "90", "90.5", "--json"],
                         capture_output=True, text=True, env={**os.environ})
    assert run.stdout.strip() == korvex.analyse((5, 5, 5, 90, 90, 90.5)).to_json()


def test_the_columns_carry_the_basis_message_and_verdict_of_each_row_and_rows_their_derived_lattices():
    given = np.vstack([cells(30), [[5, 5, 5, 90, 90, 180], [5, 5, 5, 10, 10, 170]]])
    columns = korvex.analyse_many(given, supercells=2, subcells=2, su=np.full((32, 6), 0.002))
    for i in range(len(columns)):
        row = columns[i]
        assert columns.basis[i] == (row.basis or "") and columns.message[i] == (row.message or ""), i
        assert columns.verdict[i] == (row.verdict.lattice if row.verdict else ""), i
        if columns.status[i] != "outside-limits":  # analyse() refuses those
            assert row == korvex.analyse(tuple(given[i]), candidates=False, supercells=2, subcells=2,
                                         su=[0.002] * 6), i
    assert columns.message[-2] and columns.status[-2] == "outside-limits"
    assert columns[0].derived and columns.basis.dtype.kind == columns.message.dtype.kind == "U"
