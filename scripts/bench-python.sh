#!/usr/bin/env bash
# Measures the Python module beside the korvex command and gemmi on the
# benchmark's summary file of mixed solutions (10,000 unless -n says
# otherwise): cells per second of korvex.analyse in a loop, of
# korvex.analyse_summary, of analyse_many, of `korvex sum --json` and of one
# `korvex cell` process per cell; then each figure next to its target
# (bench/python_bench.py).  Times are medians of REPS runs (default 5).  The module
# is built for Debian's interpreter, which has numpy and gemmi.
#   bash scripts/bench-python.sh [-n N] [-r REPS]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
size=10000 repeat=5
while [ $# -gt 0 ]; do
  case "$1" in
    -n) size="$2"; shift 2 ;;
    -r) repeat="$2"; shift 2 ;;
    *) echo "usage: bash scripts/bench-python.sh [-n N] [-r REPS]" >&2; exit 1 ;;
  esac
done
bash scripts/setup.sh
build="${KX_BENCH_BUILD:-build-bench}"
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF -DKORVEX_PYTHON=ON \
  -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build" --target kxbench korvex korvex_python
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/kxbench" --write-sum "$work/BENCH.SUM" -n "$size"
PYTHONPATH="$build/python" "$python" bench/python_bench.py "$work/BENCH.SUM" --korvex "$build/korvex" --repeat "$repeat"
