#!/usr/bin/env bash
# The WoW64 tier: starts the guests once, runs every scenario in them against the
# shipped exe, and leaves the results for the ctest tests that report them
# (check_scenario.py).
#
#   run_tier.sh RESULTS_DIR SCENARIOS_FILE PLACE=FILE...
#   run_tier.sh --cache-only LOG_DIR    only the image, the prefix and the warm state,
#                                       when missing: scripts/test starts it before the
#                                       build, so that a machine without them makes
#                                       them beside it
#
# Each PLACE=FILE puts FILE on the guest's input disk at PLACE (app/SetImageEditor.exe=
# build/SetImageEditor.exe, ...): the very bytes, never a copy made another way.
#
# Four layers, three of them cached (see image.sh for the first): the root file system;
# a copy-on-write layer over it that holds the Wine prefix, made by one preparing boot;
# the warm state, a layer over that with the machine's saved state, made by one warming
# boot (warm.sh), from which every run resumes its guests; and, for each run, throw-away
# overlays over that, so that no run changes the cache.
#
# SKIP_GUEST=1 skips the tier (exit code 77, which ctest reports as skipped) except
# under CI (CI=true), which never skips it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

cache_only=0
if [ "${1:-}" = --cache-only ]; then
  cache_only=1
  results=$2
  shift 2
else
  results=$1
  scenarios=$2
  shift 2
fi

# Also kept in RESULTS_DIR/tier.log, which ctest shows only for a failure.
say() {
  echo "guest tier: $*" >&2
  if [ -d "$results" ]; then echo "guest tier: $*" >>"$results/tier.log"; fi
}
fail() {
  say "FAILED: $*"
  exit 1
}

if [ "${SKIP_GUEST:-0}" = 1 ]; then
  if [ "${CI:-}" = true ]; then
    say "SKIP_GUEST=1 is ignored under CI: the tier runs"
  else
    cat >&2 <<'BANNER'
############################################################################
##  SKIP_GUEST=1: the WoW64 tier is SKIPPED. The shipped 32-bit exe has  ##
##  NOT been run in this test run. CI never skips it.                    ##
############################################################################
BANNER
    exit 77
  fi
fi

for tool in qemu-system-x86_64 qemu-img mkfs.ext4 debugfs debootstrap timeout flock; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || [ -x "/sbin/$tool" ] ||
    fail "$tool is missing (scripts/setup installs it); this machine cannot run the WoW64 tier"
done
export PATH="$PATH:/usr/sbin:/sbin"

# qemu's settings, measured here (docs/figures.md): one TCG thread for both virtual CPUs starts a
# Wine process in three quarters of the time the threaded TCG takes, whose cross-CPU
# wake-ups cost more than its second thread gives, and keeps to one host core; so two
# guests side by side, each with half of the scenarios, use a two-core machine fully.
accel=${GUEST_ACCEL:-tcg,thread=single}
cpu_model=${GUEST_CPU:-max,-smap}
smp=${GUEST_SMP:-2}
machines=${GUEST_MACHINES:-2}

rm -rf "$results"
mkdir -p "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/guest-run.XXXXXX")
# A run that is stopped (ctest's time limit, ^C) takes its guests with it: each boot
# leaves its qemu's process id in $work/qemu-*.pid while it runs.
stop_guests() {
  local file
  for file in "$work"/qemu-*.pid; do
    [ -f "$file" ] && kill -9 "$(cat "$file")" 2>/dev/null
  done
  return 0
}
trap 'stop_guests; rm -rf "$work"' EXIT
trap 'exit 143' TERM INT HUP

# Every disk has one size, so that a guest resumed from a saved state (below) finds disks
# of the sizes it knew.
disk_mib=512
# new_disk FILE [FOLDER]: an ext4 file system holding FOLDER's files (or none).
new_disk() {
  local file=$1 folder=${2:-}
  truncate -s "${disk_mib}M" "$file"
  if [ -n "$folder" ]; then
    [ "$(du -sm "$folder" | cut -f1)" -lt $((disk_mib - 64)) ] || { say "$folder does not fit on a disk"; return 1; }
    mkfs.ext4 -q -F -d "$folder" "$file"
  else
    mkfs.ext4 -q -F "$file"
  fi
}
# disk FILE [ro]: adds the guest's next virtio disk (vda, vdb, ...) to the array drives.
disk() {
  local format=raw
  case $1 in *.qcow2) format=qcow2 ;; esac
  drives+=(-drive "file=$1,format=$format,if=virtio,cache=unsafe${2:+,readonly=on}")
}

# boot CPU_LIMIT SERIAL QEMU_ARGUMENTS...: runs a guest until it powers off, its console
# in SERIAL; the arguments give its disks (disk) and anything else (a saved state to
# resume from, a control socket). The guest's work is CPU work on an emulated CPU, and on
# a busy machine it takes longer by however much else runs: so the limit is on the CPU
# time qemu has used (CPU_LIMIT seconds), which follows what the work costs far better
# than the clock; a guest that hangs without using the CPU is given up after four times
# that on the clock. Even the CPU time grows on a crowded machine (caches shared with
# other work): a run that took 880 s on a quiet one used more than 1,000 s of CPU time
# for its first third beside another guest and four developers' builds, so the limits
# are several times a quiet run's cost.
boot() {
  local cpu_limit=$1 serial=$2
  shift 2
  local started=$SECONDS status=0 ticks cpu=0 why=
  qemu-system-x86_64 -accel "$accel" -cpu "$cpu_model" -smp "$smp" -m 4096 \
    -nographic -no-reboot -monitor none \
    -kernel "$base_dir/vmlinuz" -initrd "$base_dir/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw init=/sbin/guest-init panic=-1 quiet ${GUEST_KERNEL_ARGS:-}" \
    -nic none "$@" </dev/null >"$serial" 2>&1 &
  local qemu=$!
  echo "$qemu" >"$work/qemu-$qemu.pid"
  ticks=$(getconf CLK_TCK)
  while kill -0 "$qemu" 2>/dev/null; do
    sleep 1
    # Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
    cpu=$(awk -v t="$ticks" '{ sub(/^.*\) /, ""); print int(($12 + $13) / t) }' "/proc/$qemu/stat" 2>/dev/null || echo "$cpu")
    if [ "$cpu" -ge "$cpu_limit" ]; then
      why="the guest used $cpu s of CPU time, its limit"
    elif [ $((SECONDS - started)) -ge $((4 * cpu_limit)) ]; then
      why="the guest ran for $((SECONDS - started)) s on the clock (four times its CPU limit)"
    else
      continue
    fi
    kill "$qemu" 2>/dev/null
    sleep 10
    kill -9 "$qemu" 2>/dev/null
    break
  done
  wait "$qemu" || status=$?
  rm -f "$work/qemu-$qemu.pid"
  say "$(basename "$serial" .log): guest ran for $((SECONDS - started)) s, $cpu s of CPU time"
  if [ -n "$why" ]; then
    say "the guest did not power off: $why; the end of its console:"
    tail -n 40 "$serial" >&2
    return 1
  fi
  [ "$status" = 0 ] || { say "qemu ended with $status; the end of its console:"; tail -n 40 "$serial" >&2; return 1; }
}

# script_input FOLDER SCRIPT: a boot's input, SCRIPT as the run the guest's init starts,
# beside the guest's environment.
script_input() {
  mkdir -p "$1"
  cp "$2" "$1/run"
  cp "$here/guest_env.sh" "$1/"
}

# A guest's run is complete when its init left the run's status on the output disk.
completed() {
  local output=$1 serial=$2
  if ! debugfs -R "cat /run.status" "$output" 2>/dev/null | grep -q .; then
    say "the guest ended without finishing its run; the end of its console:"
    tail -n 40 "$serial" >&2
    return 1
  fi
}

# made_once FILE LOCK MAKE: runs MAKE unless FILE is there, holding the lock file LOCK,
# so that of two runs on one machine one makes FILE and the other waits and finds it.
made_once() {
  local lock
  [ ! -f "$1" ] || return 0
  exec {lock}>"$2"
  flock "$lock"
  if [ ! -f "$1" ]; then "$3"; fi
  exec {lock}>&-
}

started=$SECONDS
base_dir=$("$here/image.sh") || fail "the guest image could not be built"
say "image: $base_dir ($((SECONDS - started)) s)"

# The prefix layer, keyed by the image and by what makes the prefix.
prefix_key=$( (echo "$base_dir"; cat "$here/prepare.sh" "$here/guest_env.sh") | sha256sum | cut -c1-16)
prefix="$base_dir/prefix-$prefix_key.qcow2"
make_prefix() {
  say "preparing boot: making the Wine prefix (once per image)"
  prepared=$SECONDS
  tmp="$base_dir/.prefix-$prefix_key.$$.qcow2"
  qemu-img create -q -f qcow2 -b "$base_dir/root.img" -F raw "$tmp"
  script_input "$work/prepare" "$here/prepare.sh"
  drives=()
  disk "$tmp"
  new_disk "$work/prepare-in.img" "$work/prepare" && disk "$work/prepare-in.img" ro
  new_disk "$work/prepare.img" && disk "$work/prepare.img"
  if boot 2400 "$results/prepare-serial.log" "${drives[@]}" &&
    completed "$work/prepare.img" "$results/prepare-serial.log" &&
    debugfs -R "cat /run.status" "$work/prepare.img" 2>/dev/null | grep -qx 0; then
    mv "$tmp" "$prefix"
    say "prefix made in $((SECONDS - prepared)) s"
  else
    debugfs -R "cat /run.log" "$work/prepare.img" 2>/dev/null | tail -n 30 >&2 || true
    rm -f "$tmp"
    fail "the preparing boot did not make the Wine prefix"
  fi
}
made_once "$prefix" "$base_dir/.prefix.lock" make_prefix

# The warm state every test run resumes from (warm.sh): a disk layer over the prefix, the
# warming boot's own two disks, and the machine's saved state; keyed by the prefix, by
# what brings the guest there and by the machine the state belongs to (qemu's version
# and settings). The guest keeps the warming boot's input and output disks (vdb, vdc: its
# init holds the output disk's log open); each run's own come after them (vdd, vde),
# blank while the guest warms.
warm_key=$( (echo "$prefix"; cat "$here/warm.sh" "$here/guest_env.sh"; qemu-system-x86_64 --version
  echo "$accel $cpu_model $smp $disk_mib") | sha256sum | cut -c1-16)
warm="$base_dir/warm-$warm_key"
make_warm_state() {
  say "warming boot: the state every run resumes from (once per prefix)"
  warming=$SECONDS
  rm -f "$base_dir"/warm-*
  tmp="$base_dir/.warm-$warm_key.$$"
  script_input "$work/warm" "$here/warm.sh"
  drives=()
  qemu-img create -q -f qcow2 -b "$prefix" -F qcow2 "$tmp.qcow2" && disk "$tmp.qcow2"
  new_disk "$tmp.in.img" "$work/warm" && disk "$tmp.in.img" ro
  new_disk "$tmp.out.img" && disk "$tmp.out.img"
  truncate -s "${disk_mib}M" "$work/blank-in.img" "$work/blank-out.img"
  disk "$work/blank-in.img" ro
  disk "$work/blank-out.img"
  serial="$results/warm-serial.log"
  boot 1200 "$serial" "${drives[@]}" -qmp "unix:$work/qmp.sock,server=on,wait=off" &
  booting=$!
  while kill -0 "$booting" 2>/dev/null && ! grep -aq '^guest: warm after' "$serial" 2>/dev/null; do
    sleep 1
  done
  saved=0
  if grep -aq '^guest: warm after' "$serial" && python3 "$here/save_state.py" "$work/qmp.sock" "$tmp.state"; then
    saved=1
  fi
  wait "$booting" || saved=0
  if [ "$saved" = 1 ] && [ -s "$tmp.state" ]; then
    for part in qcow2 in.img out.img state; do mv "$tmp.$part" "$warm.$part"; done
    say "warm state saved in $((SECONDS - warming)) s ($(du -m "$warm.state" | cut -f1) MiB)"
  else
    rm -f "$tmp".*
    tail -n 30 "$serial" >&2
    fail "the warming boot did not reach its saved state"
  fi
}
made_once "$warm.state" "$base_dir/.warm.lock" make_warm_state
[ "$cache_only" = 0 ] || exit 0

# This run's inputs: the same files for every guest, and each guest's share of the
# scenarios. A scenario line starts with its group (scenarios.txt); with M guests,
# guest m runs the groups g with (g - 1) mod M = m - 1, in the order of the file.
input="$work/input"
script_input "$input" "$here/run_scenarios.sh"
for pair in "$@"; do
  place=${pair%%=*}
  file=${pair#*=}
  [ -f "$file" ] || fail "$file is missing"
  mkdir -p "$input/$(dirname "$place")"
  cp "$file" "$input/$place"
done
sha256sum "$input/app/SetImageEditor.exe" | cut -d' ' -f1 >"$results/host-exe.sha256"

# resume_guests: every guest resumed from the warm state, each with its share of the
# scenarios; fails unless every guest completed its run.
resume_guests() {
  say "resume: $machines guest(s) side by side from the warm state, each on its own copy of its disks"
  local m pids=() failed=0
  for m in $(seq 1 "$machines"); do
    # Links, not copies: each guest's input differs only in its scenarios.txt.
    rm -rf "$work/input-$m"
    cp -rl "$input" "$work/input-$m"
    awk -v m="$m" -v n="$machines" '/^#/ || NF == 0 { next } { g = $1; sub(/^[^ ]+ +/, "") }
      (g - 1) % n == m - 1' "$scenarios" >"$work/input-$m/scenarios.txt"
    # The warming boot's disks as it left them, each run's changes to them thrown away.
    drives=()
    qemu-img create -q -f qcow2 -b "$warm.qcow2" -F qcow2 "$work/run-$m.qcow2" && disk "$work/run-$m.qcow2"
    disk "$warm.in.img" ro
    qemu-img create -q -f qcow2 -b "$warm.out.img" -F raw "$work/warm-out-$m.qcow2" && disk "$work/warm-out-$m.qcow2"
    new_disk "$work/input-$m.img" "$work/input-$m" && disk "$work/input-$m.img" ro
    new_disk "$work/output-$m.img" && disk "$work/output-$m.img"
    { boot "${GUEST_CPU_LIMIT:-5000}" "$results/serial-$m.log" "${drives[@]}" -incoming "exec:cat '$warm.state'" &&
      completed "$work/output-$m.img" "$results/serial-$m.log"; } &
    pids+=($!)
  done
  for m in $(seq 1 "$machines"); do
    wait "${pids[$((m - 1))]}" || { say "guest $m: the test run did not complete"; failed=1; }
  done
  return $failed
}
failed=0
if ! resume_guests; then
  failed=1
  # A state that qemu cannot resume (a damaged file, say) would fail every run: it is
  # made again, once.
  if ! grep -aqs '^guest: resumed at' "$results"/serial-*.log; then
    say "no guest resumed from the warm state: making it again"
    rm -f "$warm".*
    made_once "$warm.state" "$base_dir/.warm.lock" make_warm_state
    resume_guests && failed=0
  fi
fi

# Every guest's results in one folder: a scenario's files come from the one guest that
# ran it; a file every guest writes (the SHA-256 of what it ran, the guest's versions)
# is kept once when they agree and holds every guest's line when they do not, so that
# a difference fails the check that reads it.
mkdir -p "$results/results" "$results/artifacts"
for m in $(seq 1 "$machines"); do
  out="$work/out-$m"
  mkdir -p "$out"
  if ! (cd "$out" && debugfs -R "rdump / ." "$work/output-$m.img" >/dev/null 2>&1); then
    say "guest $m: its results disk cannot be read"
    failed=1
    continue
  fi
  for file in run.log run.status; do
    [ -f "$out/$file" ] && cp "$out/$file" "$results/${file%.*}-$m.${file##*.}"
  done
  [ -d "$out/artifacts" ] && cp -r "$out/artifacts/." "$results/artifacts/"
  [ -d "$out/results" ] || continue
  for path in "$out"/results/*; do
    target="$results/results/$(basename "$path")"
    if [ ! -f "$target" ]; then
      cp "$path" "$target"
    elif ! cmp -s "$path" "$target"; then
      cat "$path" >>"$target"
    fi
  done
done
[ "$failed" = 0 ] || fail "the test run did not complete"
say "results in $results ($((SECONDS - started)) s in all)"
