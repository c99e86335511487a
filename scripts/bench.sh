#!/usr/bin/env bash
# Builds korvex14 and the benchmark (Release) and measures whole runs on
# summary files of 100, 10,000 and 100,000 mixed solutions: solutions per
# second, MB per second, run time against a cat copy of the run's own output,
# and the peak resident memory; then the cost per solution of the candidate
# lattices (analyses in memory, without and with them).  Arguments replace
# all this and go to the whole-run benchmark as they are, e.g.
# bash scripts/bench.sh -n 10000 -r 5 --check
# The scratch files go to a new directory under $TMPDIR (or /tmp); the largest
# run needs about 3 GB there for a moment.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/setup.sh
build="${KX_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_TESTS=OFF >/dev/null
cmake --build "$build" --target kxbench korvex14 candidates_bench
if [ $# -gt 0 ]; then exec "$build/bench/kxbench" "$@"; fi
"$build/bench/kxbench" -n 100 -n 10000 -n 100000
# The cost of the candidate lattices, in memory, on 10,000 of the same
# mixed solutions.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kxcand.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
"$build/bench/kxbench" --write-sum "$scratch/BENCH.SUM" -n 10000
"$build/bench/candidates_bench" "$scratch/BENCH.SUM" -r 5
