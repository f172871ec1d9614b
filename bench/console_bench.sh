#!/usr/bin/env bash
# Console benchmark (not a test): `seteditor status` over every image extension of a
# fresh prefix (made here as Windows has them: PerceivedType image), against the start
# of the least console program built with the same flags (bench/minimal_console.cpp),
# under wine64 with a warm wineserver, in one run: each round starts each once, in turn,
# and times the whole process (bench/console_bench.py); a third program asks the shell
# one question the way seteditor does, to show what asking costs. Ends with the sizes of the
# shipped 32-bit seteditor.exe and of the 64-bit one measured.
#
#   bench/console_bench.sh [ROUNDS]     default 30 rounds; needs scripts/build first
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-30}
build=${BENCH_BUILD_DIR:-$root/build/win64}
seteditor=$build/console/win32/seteditor.exe
minimal=$build/bench/minimal_console.exe
shell_query=$build/bench/minimal_shell_query.exe
shipped=${SHIPPED_CONSOLE_EXE:-$root/build/win32/console/win32/seteditor.exe}
for f in "$seteditor" "$minimal" "$shell_query"; do
  [ -f "$f" ] || { echo "console_bench: $f is missing; run scripts/build first" >&2; exit 1; }
done

WINE_ENV_DIR=$(mktemp -d /tmp/console-bench.XXXXXX)
export WINE_ENV_DIR
# shellcheck source=scripts/wine-env
source scripts/wine-env
trap 'wine_env_stop; rm -rf "$WINE_ENV_DIR"' EXIT

classes='HKLM\Software\Classes'
for extension in .bmp .dib .gif .ico .jfif .jpe .jpeg .jpg .png .tif .tiff .wdp .webp .heic .avif; do
  "$WINE" reg add "$classes\\$extension" /v PerceivedType /d image /f >/dev/null 2>&1
done
"$WINE" reg add "$classes\\SystemFileAssociations\\image\\shell\\edit\\command" /ve /t REG_EXPAND_SZ \
  /d '"%systemroot%\system32\mspaint.exe" "%1"' /f >/dev/null 2>&1

# Paint where Windows 10 has it (Wine has none): a missing program would send status
# looking for what replaces it, which is another measurement.
mkdir -p "$WINEPREFIX/drive_c/windows/system32"
printf 'MZ' >"$WINEPREFIX/drive_c/windows/system32/mspaint.exe"

python3 bench/console_bench.py "$rounds" "$seteditor" "$minimal" "$shell_query"
[ -f "$shipped" ] && echo "console_bench: shipped seteditor.exe $(stat -c %s "$shipped") bytes ($shipped)"
echo "console_bench: 64-bit seteditor.exe $(stat -c %s "$seteditor") bytes"
