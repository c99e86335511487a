#!/usr/bin/env bash
# Builds everything and runs all tests: the test suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time.  `--quick` runs the test suite only.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ "$quick" = 1 ]; then bash scripts/setup.sh; else KX_NEED_CLANG=1 bash scripts/setup.sh; fi

echo "== tests"
# The Python module is required here, so that its tests cannot drop out unseen.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_PYTHON=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j 2

echo "== the installation under a prefix: the library and its CMake package, used by examples/consumer; the Python module"
prefix="$(mktemp -d)"
cmake --install build --prefix "$prefix" >/dev/null
# Every file goes under the prefix, the Python module too, whatever the interpreter.
if grep -v "^$prefix/" build/install_manifest.txt; then
  echo "installed outside $prefix (above)" >&2
  exit 1
fi
module="$(grep '/korvex/__init__\.py$' build/install_manifest.txt)"
[ -f "$(dirname "$module")/py.typed" ] && grep -q '/korvex/_korvex[^/]*\.so$' build/install_manifest.txt
PYTHONPATH="$(dirname "$(dirname "$module")")" python3 -c '
import sys, korvex
assert korvex.__file__ == sys.argv[1], korvex.__file__
assert korvex.analyse((5, 5, 5, 90, 90, 90.5)).lattice == "oC"
print("the module imports from", sys.argv[1])' "$module"
cmake -S examples/consumer -B "$prefix/consumer-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build"
"$prefix/consumer-build/consumer"
# The same program built with pkg-config's flags alone.
PKG_CONFIG_PATH="$(dirname "$(grep '/korvex\.pc$' build/install_manifest.txt)")" \
  sh -c 'c++ -std=c++17 -O1 examples/consumer/main.cpp $(pkg-config --cflags --libs korvex) -o "$1"' sh "$prefix/consumer-pc"
"$prefix/consumer-pc" >/dev/null
[ -f "$prefix/share/doc/korvex/LICENSE" ]
"$prefix/bin/korvex" --version
rm -rf "$prefix"

echo "== pip: the module built and installed into a scratch virtual environment, offline, shown and removed"
# Debian's interpreter, whose numpy and setuptools the environment sees.
venv="$(mktemp -d)"
/usr/bin/python3 -m venv --system-site-packages "$venv"
PIP_NO_INDEX=1 "$venv/bin/pip" install --quiet --no-build-isolation .
(cd "$venv" && env -u PYTHONPATH "$venv/bin/python" - "$venv" <<'PY'
import pathlib, sys, numpy, korvex
assert pathlib.Path(korvex.__file__).is_relative_to(sys.argv[1]), korvex.__file__
assert (pathlib.Path(korvex.__file__).parent / "py.typed").is_file()
assert (pathlib.Path(korvex.__file__).parent / "_korvex.pyi").is_file()
columns = korvex.analyse_many(numpy.array([[5, 5, 5, 90, 90, 90.5], [5.4307] * 3 + [90] * 3]), ["P", "F"])
assert columns.lattice.tolist() == ["oC", "cF"], columns.lattice
print("korvex", korvex.__version__, "imports from", korvex.__file__)
PY
)
[ "$(cd "$venv" && env -u PYTHONPATH "$venv/bin/python" -m korvex --version)" = "$(build/korvex --version)" ]
[ "$(env -u PYTHONPATH "$venv/bin/korvex" --version)" = "$(build/korvex --version)" ]
"$venv/bin/pip" show korvex | grep -x "Version: $(build/korvex --version | cut -d' ' -f2)" >/dev/null
"$venv/bin/pip" show korvex | grep -x "License: BSD-3-Clause" >/dev/null
"$venv/bin/pip" uninstall --yes --quiet korvex
if (cd "$venv" && env -u PYTHONPATH "$venv/bin/python" -c 'import korvex' 2>/dev/null); then
  echo "korvex is still importable after pip uninstall" >&2
  exit 1
fi
rm -rf "$venv"
[ "$quick" = 1 ] && exit 0

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_SANITIZE=ON -DKORVEX_PYTHON=OFF >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j 2

echo "== fuzzing"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF -DKORVEX_PYTHON=OFF >/dev/null
cmake --build build-fuzz
seconds="${KX_FUZZ_SECONDS:-60}"
for target in record analysis text; do
  work="$(mktemp -d)"
  # The corpus in the repository seeds the run; what the run finds stays in
  # the scratch directory.
  (cd "$work" && "$OLDPWD/build-fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=1024 \
    -print_final_stats=1 "$work" "$OLDPWD/fuzz/corpus/$target" 2>&1 | tail -n 12)
  rm -rf "$work"
done
echo "all tests passed"
