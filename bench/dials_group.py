"""korvex.group beside DIALS's unit-cell clustering on one synthetic serial
set: N noisy copies (0.2 % in the edges, 0.1 degree) of two isoforms of one
protein cell, 98 % and 2 %, whose c differ by 3 %, each in a random setting.
Processor time of each on one thread, and how many groups or clusters each
made.  DIALS is given the Niggli cells (its distance is that of the cells as
given) at the threshold of dials.cluster_unit_cell (5000); korvex the cells
as they are, at a tolerance of 1 % and 1 degree.

    python3 bench/dials_group.py N [N ...]     (PYTHONPATH: the module's build directory)
"""

import math
import random
import sys
import time

import numpy as np

import korvex


def unimodular(rng):
    while True:
        m = np.array([[rng.randint(-2, 2) for _ in range(3)] for _ in range(3)])
        if round(np.linalg.det(m)) == 1:
            return m


def cell_of(basis):
    lengths = np.linalg.norm(basis, axis=1)
    angle = lambda i, j: float(np.degrees(np.arccos(basis[i] @ basis[j] / (lengths[i] * lengths[j]))))  # noqa: E731
    return [*map(float, lengths), angle(1, 2), angle(0, 2), angle(0, 1)]


def serial_set(n, rng):
    isoforms = [np.diag([78.9, 78.9, 37.1]), np.diag([78.9, 78.9, 37.1 * 1.03])]
    cells = []
    for _ in range(n):
        base = isoforms[0 if rng.random() < 0.98 else 1] * np.array([1 + 0.002 * rng.uniform(-1, 1) for _ in range(3)])[:, None]
        tilt = math.radians(0.1 * rng.uniform(-1, 1))
        base = base @ np.array([[1, 0, 0], [0, math.cos(tilt), -math.sin(tilt)], [0, math.sin(tilt), math.cos(tilt)]])
        cells.append(cell_of(unimodular(rng) @ base))
    return np.array(cells)


def main():
    try:
        from cctbx import crystal, uctbx
        from dials.algorithms.clustering.unit_cell import cluster_unit_cells
    except ImportError:
        cluster_unit_cells = None
    for n in map(int, sys.argv[1:]):
        cells = serial_set(n, random.Random(n))
        start = time.process_time()
        groups = korvex.group(cells, length_tol=0.01, angle_tol=1.0, index=1)
        ours = time.process_time() - start
        line = f"  {n:>6} cells  korvex.group {ours:8.3f} s, {len(groups)} groups"
        if cluster_unit_cells is None:
            line += "; DIALS: python3-dials is not installed"
        else:
            symmetries = [crystal.symmetry(unit_cell=uctbx.unit_cell(list(c)), space_group_symbol="P1").niggli_cell()
                          for c in cells]
            start = time.process_time()
            result = cluster_unit_cells(symmetries, lattice_ids=list(range(n)), threshold=5000)
            theirs = time.process_time() - start
            line += f"; DIALS cluster_unit_cells {theirs:8.2f} s, {len(result.clusters)} clusters"
        print(line, flush=True)


if __name__ == "__main__":
    main()
