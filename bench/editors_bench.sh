#!/usr/bin/env bash
# Editors benchmark (not a test): `seteditor editors` as a whole process against one
# `reg query "HKLM\...\App Paths" /s` process (what an administrator types to look), under
# wine64 with a warm wineserver, on a prefix with 300 App Paths entries, 300 Applications
# keys and 50 registered applications, each program file a stand-in editor with a version
# resource. Each round starts each once, in turn (and `seteditor --help`, the cost of a
# start alone); the medians and the ratio of the first two at the end.
#
#   bench/editors_bench.sh [ROUNDS]     default 15 rounds; needs scripts/build first
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-15}
build=${BENCH_BUILD_DIR:-$root/build/win64}
seteditor=$build/console/win32/seteditor.exe
standin=$build/tests/wine/console/standin_editor.exe
for f in "$seteditor" "$standin"; do
  [ -f "$f" ] || { echo "editors_bench: $f is missing; run scripts/build first" >&2; exit 1; }
done

WINE_ENV_DIR=$(mktemp -d /tmp/editors-bench.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=scripts/wine-env
source scripts/wine-env
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

python3 bench/editors_bench.py "$rounds" "$seteditor" "$standin"
echo "editors_bench: shipped seteditor.exe $(stat -c %s "$root/build/seteditor.exe" 2>/dev/null || echo '?') bytes"
