#!/usr/bin/env bash
# Builds korvex14 and the benchmark (Release) and measures whole runs on
# summary files of 100, 10,000 and 100,000 mixed solutions, each writing new
# output files: solutions per second, MB per second, wall and processor time,
# run time against a cat copy of the run's own output, and the peak resident
# memory.  Then the instructions per solution of a 10,000-solution run (under
# callgrind, when valgrind is installed) and the throughput of 1, 2 and
# `nproc` datasets analysed at once.  Before them, the korvex command against
# korvex14, lists of 100,000 and 1,000,000 cells through it, the analysis of
# one cell in memory in both numerics beside a peer, the derived lattices
# and the grouping (scripts/bench-korvex.sh), and the Python module
# (scripts/bench-python.sh).  Arguments replace the default sizes and go to
# the benchmark as they are, e.g.
#   bash scripts/bench.sh -n 10000 -r 5 --check
#   bash scripts/bench.sh -n 10000 --instructions 0 --parallel 0
# The scratch files go to a new directory under $TMPDIR (or /tmp); the largest
# run needs about 3 GB there for a moment.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/setup.sh
build="${KX_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target kxbench korvex14 korvex analysis_bench relate_bench group_bench
bash scripts/bench-korvex.sh "$build"
# The Python module: analyse_many against gemmi, threads, to_dict, a
# million cells.
bash scripts/bench-python.sh
if [ $# -eq 0 ]; then set -- -n 100 -n 10000 -n 100000; fi
exec "$build/bench/kxbench" "$@"
