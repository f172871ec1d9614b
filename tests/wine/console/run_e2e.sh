#!/usr/bin/env bash
# Runs the console program's end-to-end tests in a Wine prefix made for this run and
# thrown away after it. SETEDITOR_EXE names the program; WINE may name another loader
# (scripts/wine-env sets wine64 when it is not set).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)

wine_loader=${WINE:-}
WINE_ENV_DIR=$(mktemp -d /tmp/wine-console-e2e.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=/dev/null
source "$source_dir/scripts/wine-env"
[ -n "$wine_loader" ] && export WINE="$wine_loader"
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

export PYTHONPATH="$source_dir/tests/wine${PYTHONPATH:+:$PYTHONPATH}"
# The scenario file may come first (test_changes.py); status and check by default.
script=test_console.py
case "${1:-}" in *.py) script=$1; shift ;; esac
python3 "$here/$script" "$@"
