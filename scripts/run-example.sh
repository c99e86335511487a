#!/usr/bin/env bash
# Builds the programs (korvex14, korvex13, korvex) and runs korvex14 on the
# sample dataset in a scratch directory.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target korvex14 korvex13 korvex
work="$(mktemp -d /tmp/korvex-sample.XXXXXX)"
cp examples/SAMPLE.SUM "$work/"
cd "$work"
"$repo/build/korvex14" SAMPLE
echo "korvex14 ran on the sample dataset in: $work"
ls -l "$work"
cat "$work/zrrun"
