#!/usr/bin/env bash
# The korvex command against korvex14, and the analysis in memory.
#  - `korvex sum FILE --json`, without and with --candidates, against
#    korvex14 on the same summary file of 10,000 mixed solutions (the
#    benchmark's own file): processor time (user + system), the two run in
#    turn, the median ratio of the pairs.
#  - 100,000 and 1,000,000 cells through `korvex cells - --json` from a pipe:
#    time and peak memory (the cells of that summary, over and over).
#  - The analysis of one cell in memory (bench/analysis_bench): double and
#    single precision, without and with the candidate lattices, beside a
#    peer's lattice symmetry search.
#  - The derived lattices of index 2 to 4 of a cell, and the grouping of a
#    summary of 1,000 solutions (bench/relate_bench).
#  - Grouping at scale (bench/group_bench): 1,000 to 1,000,000 all-different
#    cells, a serial experiment and a few lattices, processor time and peak
#    memory, beside trying every group at 1,000 and 10,000; and korvex.group
#    beside DIALS's cluster_unit_cell where python3-dials is installed
#    (bench/dials_group.py; 10,000 cells for DIALS only with
#    KX_BENCH_DIALS_10K=1, some 45 minutes).
# bash scripts/bench.sh runs it; alone it takes the build directory of the
# benchmark:  bash scripts/bench-korvex.sh build-bench [N]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
n="${2:-10000}"
work="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-korvex.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/kxbench" --write-sum "$work/BENCH.SUM" -n "$n"
cost() { python3 "$repo/bench/run_cost.py" "$@"; }

# korvex and korvex14 in turn, pair by pair: the medians and the median
# ratio.
read -r kx k14 kx_ratio < <(cost -r 9 --stdout "$work/BENCH.jsonl" --against "$build/korvex14 BENCH" \
  --against-cwd "$work" -- "$build/korvex" sum "$work/BENCH.SUM" --json)
read -r kxc k14c kxc_ratio < <(cost -r 9 --against "$build/korvex14 BENCH" --against-cwd "$work" -- \
  "$build/korvex" sum "$work/BENCH.SUM" --json --candidates)
lines=$(wc -l <"$work/BENCH.jsonl")
[ "$lines" -eq "$n" ] || { echo "korvex sum wrote $lines lines for $n solutions" >&2; exit 1; }
awk -v n="$n" -v k14="$k14" -v kx="$kx" -v r="$kx_ratio" -v k14c="$k14c" -v kxc="$kxc" -v rc="$kxc_ratio" 'BEGIN {
  printf "\n%d solutions, processor time (user + system), medians of 9 runs in turn with korvex14 BENCH:\n", n
  printf "  korvex sum BENCH.SUM --json                 %7.3f s against %.3f s: %.2f x korvex14 (target: at most 1.0)\n", kx, k14, r
  printf "  korvex sum BENCH.SUM --json --candidates    %7.3f s against %.3f s: %.2f x korvex14 (target: at most 1.6)\n", kxc, k14c, rc
}'

# A plain list of the summary's cells: the letters korvex cells knows, P
# for any other.
"$build/korvex" sum "$work/BENCH.SUM" --csv | awk -F, 'NR > 1 && $2 != "unreadable" && $4 != "" {
  letter = ($3 ~ /^[PABCIFR]$/) ? $3 : "P"
  print $4, $5, $6, $7, $8, $9, letter
}' >"$work/cells.txt"
: >"$work/cells-100k.txt"
while [ "$(wc -l <"$work/cells-100k.txt")" -lt 100000 ]; do cat "$work/cells.txt" >>"$work/cells-100k.txt"; done
head -n 100000 "$work/cells-100k.txt" >"$work/c" && mv "$work/c" "$work/cells-100k.txt"
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/cells-100k.txt"; done >"$work/cells-1M.txt"
echo
echo "korvex cells - --json from a pipe (time, best of 3; peak memory):"
for list in 100k 1M; do
  read -r cpu wall peak < <(cost -r 3 --stdin "$work/cells-$list.txt" -- "$build/korvex" cells - --json)
  printf "  %-4s cells    %7.2f s processor  %7.2f s wall  %6.1f MiB peak\n" "$list" "$cpu" "$wall" "$peak"
done
rm -f "$work/cells-1M.txt"

echo
"$build/bench/analysis_bench" "$work/BENCH.SUM" -r 7

echo
"$build/bench/kxbench" --write-sum "$work/B1000.SUM" -n 1000
"$build/bench/relate_bench" "$work/B1000.SUM" -r 3

echo
echo "Grouping (one thread, processor time; peak memory of the process; targets: 100,000 all different <= 5 s, 1,000,000 <= 60 s):"
"$build/bench/group_bench" different 1000 --oracle
"$build/bench/group_bench" different 10000 --oracle
"$build/bench/group_bench" different 100000
"$build/bench/group_bench" serial 100000
"$build/bench/group_bench" few 100000
"$build/bench/group_bench" different 1000000
if [ -f "$build/python/korvex/__init__.py" ]; then
  echo
  echo "korvex.group beside DIALS (bench/dials_group.py):"
  sizes="1000"
  [ "${KX_BENCH_DIALS_10K:-0}" = 1 ] && sizes="1000 10000"
  PYTHONPATH="$build/python" /usr/bin/python3 "$repo/bench/dials_group.py" $sizes || true
fi
