#!/usr/bin/env bash
# Builds the programs (korvex14, korvex13, korvex) and the Python module
# (build/python, for the python3 first on the PATH), and runs korvex14 on the
# sample dataset in a scratch directory.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/setup.sh
# The module is required, so that a missing piece stops here with its reason
# rather than at the first `import korvex`.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_PYTHON=ON >/dev/null
cmake --build build --target korvex14 korvex13 korvex korvex_python
work="$(mktemp -d /tmp/korvex-sample.XXXXXX)"
cp examples/SAMPLE.SUM "$work/"
cd "$work"
"$repo/build/korvex14" SAMPLE
echo "korvex14 ran on the sample dataset in: $work"
ls -l "$work"
cat "$work/zrrun"
