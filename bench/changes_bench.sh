#!/usr/bin/env bash
# Benchmark (not a test) of `seteditor set` and `seteditor restore` under wine64 with a
# warm wineserver, in one run: each a whole process against one `reg add` process and
# against the reg processes an administrator would run for the same work
# (bench/changes_bench.py). Ends with the size of the shipped 32-bit seteditor.exe.
#
#   bench/changes_bench.sh [ROUNDS]     default 20 rounds; needs scripts/build first
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-20}
build=${BENCH_BUILD_DIR:-$root/build/win64}
seteditor=$build/console/win32/seteditor.exe
shipped=${SHIPPED_CONSOLE_EXE:-$root/build/win32/console/win32/seteditor.exe}
[ -f "$seteditor" ] || { echo "changes_bench: $seteditor is missing; run scripts/build first" >&2; exit 1; }

WINE_ENV_DIR=$(mktemp -d /tmp/changes-bench.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=scripts/wine-env
source scripts/wine-env
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

python3 bench/changes_bench.py "$rounds" "$seteditor"
[ -f "$shipped" ] && echo "changes_bench: shipped seteditor.exe $(stat -c %s "$shipped") bytes ($shipped)"
echo "changes_bench: 64-bit seteditor.exe $(stat -c %s "$seteditor") bytes"
