#!/usr/bin/env bash
# Runs scripts/release as a user would, into a folder of its own (emptied first), and
# keeps what it printed beside the zip for the tests that read both.
#
#   run_release.sh SOURCE_DIR OUT_DIR
set -euo pipefail
source_dir=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
status=0
"$source_dir/scripts/release" --out "$out" >"$out/release.log" 2>&1 || status=$?
cat "$out/release.log"
exit $status
