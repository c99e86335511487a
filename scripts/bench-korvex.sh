#!/usr/bin/env bash
# `korvex sum FILE --json` against korvex14 on the same summary file of
# 10,000 solutions (the benchmark's own file): the best wall-clock time of
# three runs each.  Then, on the same file, the cost per solution of the
# candidate lattices, when the build has bench/candidates_bench.  bash scripts/bench.sh runs it; alone it takes the build
# directory of the benchmark:  bash scripts/bench-korvex.sh build-bench [N]
set -euo pipefail
build="$(cd "$1" && pwd)"
n="${2:-10000}"
work="$(mktemp -d "${TMPDIR:-/tmp}/kxbench-korvex.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/kxbench" --write-sum "$work/BENCH.SUM" -n "$n"

# Best of three, in milliseconds.
best_ms() {
  local best="" start end ms
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
run_korvex14() { (cd "$work" && "$build/korvex14" BENCH >/dev/null 2>&1); }
run_korvex() { "$build/korvex" sum "$work/BENCH.SUM" --json >"$work/BENCH.jsonl"; }

k14=$(best_ms run_korvex14)
kx=$(best_ms run_korvex)
lines=$(wc -l <"$work/BENCH.jsonl")
[ "$lines" -eq "$n" ] || { echo "korvex sum wrote $lines lines for $n solutions" >&2; exit 1; }
awk -v n="$n" -v k14="$k14" -v kx="$kx" 'BEGIN {
  printf "\n%d solutions, best of 3 wall-clock runs:\n", n
  printf "  korvex14 BENCH                 %8.3f s\n", k14 / 1000
  printf "  korvex sum BENCH.SUM --json    %8.3f s   (%.2f x korvex14)\n", kx / 1000, kx / k14
}'
if [ -x "$build/bench/candidates_bench" ]; then
  echo
  "$build/bench/candidates_bench" "$work/BENCH.SUM" -r 3
fi
