#!/usr/bin/env bash
# seteditor.exe copied into a folder beside a planted shlwapi.dll, and run with that
# folder as its current directory, must bind shlwapi from the system directory only.
# Wine is told to prefer a native shlwapi (WINEDLLOVERRIDES=shlwapi=n,b), so it would
# take the planted file if asked for it; a first run proves that it does.
#
#   console_planted_dll.sh SETEDITOR_EXE PLANTED_SHLWAPI_DLL
set -u
seteditor=$1
planted=$2
wine=${WINE:-/usr/lib/wine/wine64}
folder=$(mktemp -d "${WINEPREFIX:-/tmp}/drive_c/planted.XXXXXX" 2>/dev/null || mktemp -d /tmp/planted.XXXXXX)
trap 'rm -rf "$folder"' EXIT
cp "$seteditor" "$folder/seteditor.exe"
cp "$planted" "$folder/shlwapi.dll"
marker="$folder/planted-shlwapi-loaded"
cd "$folder"

# The setup can fail the test: asked for the file by its path, Wine loads it.
windows_path="Z:${folder//\//\\}\\shlwapi.dll"
# rundll32 has been seen to end at once without loading anything in a long test run;
# a second try tells such a start from a setup that really cannot load the file.
# (The tests' policy for a set-up program Wine did not start: once more, logged.)
for try in 1 2; do
  proof=$("$wine" rundll32.exe "$windows_path",PathFileExistsA 2>&1)
  proof_code=$?
  [ -f "$marker" ] && break
  [ "$try" = 1 ] && echo "harness: rundll32 did not load the planted library (exit code $proof_code: $proof); starting it once more, as set-up" >&2
done
if [ ! -f "$marker" ]; then
  echo "FAIL: this setup would not notice a planted shlwapi.dll (rundll32 did not load it;" \
       "exit code $proof_code: $proof)" >&2
  exit 1
fi
rm -f "$marker"

out=$("$wine" seteditor.exe status --json 2>/dev/null)
code=$?
if [ -z "$out" ]; then
  echo "FAIL: seteditor.exe printed nothing (exit code $code): it did not run" >&2
  exit 1
fi
if [ -f "$marker" ]; then
  echo "FAIL: seteditor.exe loaded the planted shlwapi.dll from its folder" >&2
  exit 1
fi
echo "seteditor.exe status --json: exit code $code, $(printf %s "$out" | grep -c '"extension"') extensions; the planted shlwapi.dll was not loaded"
[ "$code" -eq 0 ]
