#!/usr/bin/env bash
# Builds the shipped exe again from a copy of the sources in another folder, with
# another build folder, and compares the bytes: what we ship must be the same file
# whoever builds it and wherever, so that anyone can check a download against a build.
#
#   reproducible_build.sh SOURCE_DIR SHIPPED_EXE...
set -euo pipefail
source_dir=$(realpath "$1")
shift
shipped=()
for exe in "$@"; do shipped+=("$(realpath "$exe")"); done
work=$(mktemp -d /tmp/reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy="$work/another place"  # a space, too: paths must not leak into the bytes
mkdir "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

cd "$copy"
cmake --preset win32 >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
targets=()
for exe in "${shipped[@]}"; do targets+=(--target "$(basename "$exe" .exe)"); done
cmake --build --preset win32 "${targets[@]}" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

status=0
for exe in "${shipped[@]}"; do
  again=$(find build/win32 -name "$(basename "$exe")" -type f | head -n 1)
  first=$(sha256sum <"$exe" | cut -d' ' -f1)
  second=$(sha256sum <"$again" | cut -d' ' -f1)
  echo "$(basename "$exe"): $first (this build)"
  echo "$(basename "$exe"): $second (built again in another folder)"
  if [ "$first" != "$second" ]; then
    echo "FAIL: $(basename "$exe") differs between the two builds" >&2
    cmp -l "$exe" "$again" | head -n 20 >&2 || true
    status=1
  fi
done
exit $status
