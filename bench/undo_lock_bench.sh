#!/usr/bin/env bash
# Benchmark (not a test) of what the scope's lock costs: `seteditor set` and `seteditor
# restore` as whole processes under wine64, this build against another one (the build
# before the lock), in turn within each round; then how long a run waits for a lock that
# another process keeps (bench/undo_lock_bench.py).
#
#   bench/undo_lock_bench.sh BASELINE_SETEDITOR_EXE [ROUNDS]   default 30 rounds
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
baseline=${1:?the baseline seteditor.exe}
rounds=${2:-30}
build=${BENCH_BUILD_DIR:-$root/build/win64}
seteditor=$build/console/win32/seteditor.exe
holder=$build/bench/hold_file.exe
[ -f "$seteditor" ] && [ -f "$holder" ] || { echo "undo_lock_bench: run scripts/build first" >&2; exit 1; }

WINE_ENV_DIR=$(mktemp -d /tmp/undo-lock-bench.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=scripts/wine-env
source scripts/wine-env
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

python3 bench/undo_lock_bench.py "$rounds" "$seteditor" "$baseline" "$holder"
