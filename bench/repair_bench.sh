#!/usr/bin/env bash
# Benchmark (not a test) of `seteditor repair` against `seteditor set` under wine64 with a
# warm wineserver, each a whole process doing the same three writes and a fresh undo file;
# repair first finds the installed programs to learn what replaces the missing one
# (bench/repair_bench.py). Ends with the size of the shipped 32-bit seteditor.exe.
#
#   bench/repair_bench.sh [ROUNDS]     default 30 rounds; needs scripts/build win64 first
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-30}
build=${BENCH_BUILD_DIR:-$root/build/win64}
seteditor=$build/console/win32/seteditor.exe
standin=$build/tests/wine/console/standin_editor.exe
shipped=${SHIPPED_CONSOLE_EXE:-$root/build/win32/console/win32/seteditor.exe}
[ -f "$seteditor" ] || { echo "repair_bench: $seteditor is missing; run scripts/build first" >&2; exit 1; }

WINE_ENV_DIR=$(mktemp -d /tmp/repair-bench.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=scripts/wine-env
source scripts/wine-env
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

python3 bench/repair_bench.py "$rounds" "$seteditor" "$standin"
[ -f "$shipped" ] && echo "repair_bench: shipped seteditor.exe $(stat -c %s "$shipped") bytes ($shipped)"
echo "repair_bench: 64-bit seteditor.exe $(stat -c %s "$seteditor") bytes"
