#!/usr/bin/env bash
# Builds the guest in which the shipped 32-bit exe runs for real: a Debian bookworm
# amd64 system (its kernel runs 32-bit code) with Debian's multiarch Wine, which gives a
# 32-bit process in a 64-bit prefix, as on 64-bit Windows. Made from Debian packages
# only, without a virtual machine (debootstrap, then apt-get in a chroot), and kept in a
# cache outside the work tree:
#
#   CACHE/base-KEY/root.img      the root file system, raw ext4
#   CACHE/base-KEY/vmlinuz       its kernel and initrd, for qemu's -kernel and -initrd
#   CACHE/base-KEY/initrd.img
#
# KEY is a hash of this file: the package list, the guest's init and every step of the
# build are in it, so that changing any of them builds a new image and nothing else
# does. A build goes to a temporary folder that is renamed only once complete; an
# interrupted build leaves no cache behind.
#
#   tests/guest/image.sh          # prints the folder of the image, building it if needed
#
# CACHE is $SETIMAGEEDITOR_GUEST_CACHE, else $XDG_CACHE_HOME/setimageeditor-guest, else
# ~/.cache/setimageeditor-guest. Needs root (debootstrap, chroot); uses sudo otherwise.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=SETIMAGEEDITOR_GUEST_CACHE,XDG_CACHE_HOME,GUEST_MIRROR,HOME "$0" "$@"
fi

packages=(
  linux-image-amd64 initramfs-tools kmod udev locales procps
  wine wine64 wine32:i386
  xvfb xdotool x11-apps imagemagick fonts-wqy-microhei
  python3
)

cache_root() {
  echo "${SETIMAGEEDITOR_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/setimageeditor-guest}"
}
key=$(sha256sum "$0" | cut -c1-16)
cache=$(cache_root)
final="$cache/base-$key"

if [ -f "$final/root.img" ]; then
  echo "$final"
  exit 0
fi

# The archive apt uses on this machine.
mirror=${GUEST_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(awk '/^URIs:/ && $2 ~ /debian\/?$/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
fi
if [ -z "$mirror" ]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

log() { echo "guest image: $*" >&2; }

if ! reason=$(python3 - "$mirror" 2>&1 <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen(sys.argv[1].rstrip("/") + "/dists/bookworm/Release", timeout=20).read(64)
except Exception as error:
    print(error)
    sys.exit(1)
PY
); then
  log "FAILED: Debian's archive at $mirror cannot be reached ($reason); the guest image cannot be built"
  exit 1
fi

mkdir -p "$cache"
# One build at a time; a second caller waits for it and then finds the image.
exec {lock}>"$cache/.lock"
flock "$lock"
if [ -f "$final/root.img" ]; then
  echo "$final"
  exit 0
fi

work=$(mktemp -d "$cache/.build-$key.XXXXXX")
tree="$work/tree"
unmount_tree() {
  for m in dev/pts dev proc sys; do
    if mountpoint -q "$tree/$m" 2>/dev/null; then umount -l "$tree/$m" || true; fi
  done
}
cleanup() {
  unmount_tree
  # Never delete through a mount point that is still there.
  if grep -q " $work/" /proc/mounts; then
    log "mounts remain under $work; left in place"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

started=$SECONDS
log "debootstrap from $mirror into $tree"
if ! timeout 900 debootstrap --variant=minbase --arch=amd64 bookworm "$tree" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 20 "$work/debootstrap.log" >&2
  log "FAILED: debootstrap (is Debian's archive at $mirror reachable?)"
  exit 1
fi

mount -t proc proc "$tree/proc"
mount -t sysfs sysfs "$tree/sys"
mount --bind /dev "$tree/dev"
mount --make-private "$tree/dev"
mount -t devpts -o newinstance devpts "$tree/dev/pts"
cp /etc/resolv.conf "$tree/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
chmod 755 "$tree/usr/sbin/policy-rc.d"

in_tree() { chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }

log "apt-get install (${#packages[@]} packages and their dependencies)"
if ! {
  in_tree dpkg --add-architecture i386 &&
  in_tree apt-get update -q &&
  in_tree apt-get install -y -q --no-install-recommends "${packages[@]}"
} >"$work/apt.log" 2>&1; then
  tail -n 30 "$work/apt.log" >&2
  log "FAILED: apt-get in the guest's tree (is Debian's archive at $mirror reachable?)"
  exit 1
fi

sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' "$tree/etc/locale.gen"
grep -q '^zh_CN.UTF-8 UTF-8' "$tree/etc/locale.gen" || echo 'zh_CN.UTF-8 UTF-8' >>"$tree/etc/locale.gen"
in_tree locale-gen >>"$work/apt.log" 2>&1
in_tree apt-get clean
rm -f "$tree/usr/sbin/policy-rc.d"
rm -rf "$tree/var/lib/apt/lists/"*
echo guest >"$tree/etc/hostname"
unmount_tree

# The guest's PID 1 (it runs under dash). It mounts what programs need, runs the
# script of the input disk (the second disk) with the output disk (the third) mounted
# at /out, and powers the machine off. Everything it does goes to the serial console.
cat >"$tree/sbin/guest-init" <<'INIT'
#!/bin/sh
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
# The initramfs hands over /proc, /sys and /dev already mounted; mount what is not.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mkdir -p /in /out
echo "guest-init: up after $(cut -d' ' -f1 /proc/uptime) s"
if mount -o ro /dev/vdb /in && mount /dev/vdc /out; then
  HOME=/root
  export HOME
  cd /root
  /bin/sh /in/run >/out/run.log 2>&1
  echo $? >/out/run.status
  echo "guest-init: run ended with $(cat /out/run.status) after $(cut -d' ' -f1 /proc/uptime) s"
  tail -n 40 /out/run.log
  sync
  umount /out
else
  echo "guest-init: no input or output disk"
fi
sync
echo o >/proc/sysrq-trigger
sleep 30
INIT
chmod 755 "$tree/sbin/guest-init"

mkdir -p "$work/base"
cp "$(ls "$tree"/boot/vmlinuz-* | sort | tail -n 1)" "$work/base/vmlinuz"
cp "$(ls "$tree"/boot/initrd.img-* | sort | tail -n 1)" "$work/base/initrd.img"

# Room for the Wine prefix and the test runs, above the tree itself.
tree_mib=$(du -sm "$tree" | cut -f1)
size_mib=$((tree_mib + 2048))
log "making a ${size_mib} MiB ext4 image of the ${tree_mib} MiB tree"
truncate -s "${size_mib}M" "$work/base/root.img"
mkfs.ext4 -q -F -L guestroot -d "$tree" "$work/base/root.img"
grep -q " $tree/" /proc/mounts || rm -rf "$tree"

mv "$work/base" "$final"
log "built $final in $((SECONDS - started)) s"
echo "$final"
