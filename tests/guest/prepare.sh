# Run once by the guest's init (dash) to make the cached Wine prefix: the 71 s of
# wineboot that no test run pays again. Its content is part of the prefix's cache key.
set -u
. /in/guest_env.sh
start_display || exit 1
started=$(cut -d' ' -f1 /proc/uptime)
wine wineboot -i
echo "prepare: wineboot -i ended with $?"
# No window manager on the guest's screen: Wine draws the frames and captions itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
"$WINESERVER" -w
echo "prepare: prefix made in $(echo "$started $(cut -d' ' -f1 /proc/uptime)" | awk '{print $2 - $1}') s"
[ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] || {
  echo "prepare: the prefix is incomplete"
  exit 1
}
grep -q '"Decorated"="N"' "$WINEPREFIX/user.reg" || { echo "prepare: Decorated not set"; exit 1; }
