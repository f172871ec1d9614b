# Run by the guest's init (dash) in the warming boot, once per prefix: brings the guest
# to where every test run starts (the screen up, the Wine server and Wine's own services
# running, the 32- and 64-bit loaders and Python read once), says so on the console and
# waits. The host then saves the machine's whole state (run_tier.sh), and each test run
# resumes from that state instead of booting: the boot and the first Wine start cost half
# a minute of emulated CPU, a resume a few seconds.
#
# The warming boot's own disks stay where they are (/dev/vdb, /dev/vdc: the init holds
# the output disk's log open); a resumed guest finds its run's input and output disks
# after them (/dev/vdd, /dev/vde), blank while it warmed, mounts them over /in and /out
# and runs the input disk's script as the init runs it after a boot.
set -u
# Off the input disk first: the resumed guest reads another one at /in.
if [ "${1:-}" != --off-disks ]; then
  cp /in/run /tmp/warm.sh
  cp /in/guest_env.sh /tmp/
  exec /bin/sh /tmp/warm.sh --off-disks </dev/null >/dev/console 2>&1
fi
. /tmp/guest_env.sh
cd /
umount /in || { echo "warm: the warming boot's input disk cannot be let go"; exit 1; }

start_display || exit 1
"$WINESERVER" -p
# Wine's services, and each loader with the libraries it reads, once: under TCG the first
# start of each costs seconds that no scenario should pay.
wine cmd.exe /c exit >/dev/null 2>&1
wine 'C:\windows\syswow64\cmd.exe' /c exit >/dev/null 2>&1
python3 -c 'import unittest, subprocess, json, ctypes' || exit 1
sync

# The non-zero digits of the file system UUID on the run's input disk, read past the
# page cache: none while this boot warms (the disk is blank), some once the guest has
# resumed in a test run.
run_disk_id() {
  dd if=/dev/vdd bs=4096 count=1 iflag=direct 2>/dev/null | od -An -tx1 -j1128 -N16 | tr -d ' 0\n'
}
[ -z "$(run_disk_id)" ] || { echo "warm: /dev/vdd is not blank"; exit 1; }
echo "guest: warm after $(cut -d' ' -f1 /proc/uptime) s"
while [ -z "$(run_disk_id)" ]; do
  sleep 0.2
done
GUEST_RESUMED_AT=$(cut -d' ' -f1 /proc/uptime)
export GUEST_RESUMED_AT
echo "guest: resumed at $GUEST_RESUMED_AT s of the guest's clock"
if mount -o ro /dev/vdd /in && mount /dev/vde /out; then
  cd /root
  exec /bin/sh /in/run >/out/run.log 2>&1
fi
echo "warm: the resumed guest found no input or output disk"
exit 1
