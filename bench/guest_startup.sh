#!/usr/bin/env bash
# Start-up benchmark of the shipped 32-bit exe under WoW64 (not a test): the program
# against the 32-bit floor program (bench/floor_window.cpp), measured by bench/startup.py
# inside the guest of the WoW64 test tier. The guest runs under qemu's TCG, so the times
# themselves say little; the ratio is the figure.
#
#   bench/guest_startup.sh [ROUNDS]     default 5 rounds; needs scripts/build first
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
inspect=build/win32/tools/inspect/inspect.exe
floor=build/win32/bench/floor_window.exe
for f in build/SetImageEditor.exe build/seteditor.exe "$floor" "$inspect"; do
  [ -f "$f" ] || { echo "guest startup: $f is missing; run scripts/build first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/guest-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "1 startup $((rounds * 60 + 300)) bench python3 -B startup.py $rounds /root/work/app/SetImageEditor.exe" \
  "/root/work/bench/floor_window.exe /root/work/bin/inspect.exe" >"$work/scenarios.txt"
SKIP_GUEST=0 GUEST_MACHINES=1 tests/guest/run_tier.sh "$work/results" "$work/scenarios.txt" \
  app/SetImageEditor.exe=build/SetImageEditor.exe \
  app/seteditor.exe=build/seteditor.exe \
  bench/floor_window.exe="$floor" \
  bench/startup.py=bench/startup.py \
  bin/inspect.exe="$inspect"
cat "$work/results/results/startup.log"
echo "guest startup: shipped exe SHA-256 $(cat "$work/results/results/exe.sha256")"
