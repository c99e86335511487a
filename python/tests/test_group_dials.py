"""korvex.group against DIALS's unit-cell clustering (python3-dials, where
installed) on synthetic serial sets: noisy copies of isoforms of one protein
cell, ours given in random settings.  DIALS clusters Niggli cells by the
Andrews-Bernstein distance with its documented threshold (5000, that of
dials.cluster_unit_cell); ours is decided by the grouping tolerance, here 1 %
and 1 degree for a scatter of 0.2 % and 0.1 degree.  Where the two differ,
ours is the finer: at that threshold DIALS merges isoforms whose c differ by
3 %, and even one whose a and b differ by 15 %, into one cluster, while the
tolerance keeps each isoform a group of its own."""

import math
import random

import numpy as np
import pytest

import korvex
from test_relate import cell_of, unimodular

clustering = pytest.importorskip("dials.algorithms.clustering.unit_cell")
from cctbx import crystal, uctbx  # noqa: E402

DOCUMENTED_THRESHOLD = 5000

ISOFORMS = [np.diag([78.9, 78.9, 37.1]), np.diag([78.9, 78.9, 37.1 * 1.03]), np.diag([78.9 * 1.15, 78.9 * 1.15, 37.1])]


def serial_set(n, shares, rng, noise=0.002, angle=0.1):
    """n cells of the isoforms in the shares given, each with its scatter and
    in a random setting, and which isoform each is."""
    cells, truth = [], []
    for _ in range(n):
        iso = rng.choices(range(len(shares)), weights=shares)[0]
        base = ISOFORMS[iso] * np.array([1 + noise * rng.uniform(-1, 1) for _ in range(3)])[:, None]
        tilt = math.radians(angle * rng.uniform(-1, 1))
        base = base @ np.array([[1, 0, 0], [0, math.cos(tilt), -math.sin(tilt)], [0, math.sin(tilt), math.cos(tilt)]])
        cells.append(cell_of(unimodular(rng) @ base))
        truth.append(iso)
    return np.array(cells), truth


def partition(labels):
    out = {}
    for i, label in enumerate(labels):
        out.setdefault(label, set()).add(i)
    return {frozenset(s) for s in out.values()}


@pytest.mark.parametrize("shares", [(98, 2, 0), (90, 8, 2)])
def test_partitions_against_dials_cluster_unit_cell(shares):
    rng = random.Random(sum(shares) * 7 + shares[2])
    cells, truth = serial_set(300, shares, rng)
    ours = korvex.group(cells, length_tol=0.01, angle_tol=1.0, index=1)
    assert partition(ours.group) == partition(truth)

    symmetries = [crystal.symmetry(unit_cell=uctbx.unit_cell(list(c)), space_group_symbol="P1").niggli_cell()
                  for c in cells]
    result = clustering.cluster_unit_cells(symmetries, lattice_ids=list(range(len(cells))),
                                           threshold=DOCUMENTED_THRESHOLD)
    theirs = [0] * len(cells)
    for k, cluster in enumerate(result.clusters):
        for i in cluster.lattice_ids:
            theirs[i] = k
    # Every group of ours lies within one cluster of DIALS's.
    for group in partition(ours.group):
        assert len({theirs[i] for i in group}) == 1
    # At its documented threshold DIALS has them all in one cluster.
    assert len(result.clusters) == 1
