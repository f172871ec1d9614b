#!/usr/bin/env bash
# Benchmark (not a test) of what checking the whole path costs: `seteditor set --machine`
# as a whole process under wine64, this build against another one (the build before the
# whole-path check), in turn within each round (bench/whole_path_bench.py).
#
#   bench/whole_path_bench.sh BASELINE_SETEDITOR_EXE [ROUNDS]   default 30 rounds
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
baseline=${1:?the baseline seteditor.exe}
rounds=${2:-30}
build=${BENCH_BUILD_DIR:-$root/build/win64}
seteditor=$build/console/win32/seteditor.exe
[ -f "$seteditor" ] || { echo "whole_path_bench: run scripts/build first" >&2; exit 1; }

WINE_ENV_DIR=$(mktemp -d /tmp/whole-path-bench.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=scripts/wine-env
source scripts/wine-env
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

python3 bench/whole_path_bench.py "$rounds" "$seteditor" "$baseline"
