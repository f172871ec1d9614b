#!/usr/bin/env bash
# Builds the shipped exes and the release zip again (scripts/release) from a copy of the
# sources in another folder, with another build folder, and compares the bytes: what we
# ship must be the same file whoever builds it and wherever, so that anyone can check a
# download against a build.
#
#   reproducible_build.sh SOURCE_DIR RELEASE_ZIP SHIPPED_EXE...
set -euo pipefail
source_dir=$(realpath "$1")
release_zip=$(realpath "$2")
shift 2
shipped=()
for exe in "$@"; do shipped+=("$(realpath "$exe")"); done
work=$(mktemp -d /tmp/reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy="$work/another place"  # a space, too: paths must not leak into the bytes
mkdir "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -

cd "$copy"
# Its zip goes to another folder again, a space in its name as well.
scripts/release --out "$work/another dist" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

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
first=$(sha256sum <"$release_zip" | cut -d' ' -f1)
again="$work/another dist/$(basename "$release_zip")"
second=$(sha256sum <"$again" | cut -d' ' -f1)
echo "$(basename "$release_zip"): $first (this build)"
echo "$(basename "$release_zip"): $second (released again in another folder)"
if [ "$first" != "$second" ]; then
  echo "FAIL: the release zip differs between the two runs of scripts/release" >&2
  cmp -l "$release_zip" "$again" | head -n 20 >&2 || true
  status=1
fi
exit $status
