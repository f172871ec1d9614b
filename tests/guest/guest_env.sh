# Sourced (by dash) inside the guest: the Wine environment of the WoW64 tier. The
# prefix is 64-bit; `wine` there is Debian's launcher, which starts a 32-bit exe with
# the 32-bit loader, as 64-bit Windows starts it under WoW64.
export WINEPREFIX=/root/.wine
export WINEARCH=win64
export WINE=/usr/bin/wine
export WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/bin/wineserver
export WINEDEBUG=-all
# No installer dialogs for .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
export LC_ALL=zh_CN.UTF-8
export LANG=zh_CN.UTF-8
export DISPLAY=:1

# A 1920x1080 virtual screen without a window manager, as in the wine64 tier.
start_display() {
  Xvfb :1 -screen 0 1920x1080x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  i=0
  while [ ! -S /tmp/.X11-unix/X1 ] && [ $i -lt 100 ]; do
    sleep 0.2
    i=$((i + 1))
  done
  [ -S /tmp/.X11-unix/X1 ] || { echo "guest: Xvfb did not start"; cat /tmp/xvfb.log; return 1; }
}
