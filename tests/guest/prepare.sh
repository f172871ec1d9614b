# Run once by the guest's init (dash) to make the cached Wine prefix: the 71 s of
# wineboot that no test run pays again. Its content is part of the prefix's cache key.
set -u
. /in/guest_env.sh
start_display || exit 1
started=$(cut -d' ' -f1 /proc/uptime)
wine wineboot -i
echo "prepare: wineboot -i ended with $?"
# On a busy machine the first process can give up waiting for the prefix's making
# ("could not load kernel32.dll") while Wine goes on making it: wait for every Wine
# process to end, then finish what is missing, and check each step.
"$WINESERVER" -w
for attempt in 1 2; do
  [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] && [ -f "$WINEPREFIX/system.reg" ] && break
  wine wineboot -u
  echo "prepare: wineboot -u ($attempt) ended with $?"
  "$WINESERVER" -w
done
# No window manager on the guest's screen: Wine draws the frames and captions itself,
# and manages its windows itself (scripts/wine-env says why).
for attempt in 1 2 3; do
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  "$WINESERVER" -w
  grep -q '"Decorated"="N"' "$WINEPREFIX/user.reg" && grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" && break
done
echo "prepare: prefix made in $(echo "$started $(cut -d' ' -f1 /proc/uptime)" | awk '{print $2 - $1}') s"
[ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] || {
  echo "prepare: the prefix is incomplete"
  exit 1
}
grep -q '"Decorated"="N"' "$WINEPREFIX/user.reg" || { echo "prepare: Decorated not set"; exit 1; }
grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" || { echo "prepare: Managed not set"; exit 1; }
