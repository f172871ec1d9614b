# Run by the guest's init (dash) in every test run: every scenario of scenarios.txt
# against the shipped exe, one after the other on one Wine server and one screen. Each
# leaves NAME.log, NAME.rc and NAME.seconds in /out/results for the ctest test of the
# same name on the host.
set -u
. /in/guest_env.sh
# Progress to the run's log and to the serial console, which the host keeps.
say() {
  echo "$*"
  echo "$*" >/dev/console
}
mkdir -p /out/results /out/artifacts
# The input disk is read-only; the programs write beside themselves.
cp -r /in /root/work

cd /root/work
sha256sum app/SetImageEditor.exe | cut -d' ' -f1 >/out/results/exe.sha256
sha256sum app/seteditor.exe | cut -d' ' -f1 >/out/results/seteditor.sha256
uname -srm >/out/results/guest.txt
dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' wine64 wine32 >>/out/results/guest.txt

# The screen, the Wine server and Wine's services run already: the guest resumed from the
# warm state (warm.sh). One start of a 32-bit program says how much slower than usual
# this guest runs (the machine may be busy): it takes about 1 s here on a quiet machine,
# and up to 1.5 s counts as usual. Every time limit of the scenarios, and those inside the tests
# (TEST_TIME_SCALE), grows by that factor, never shrinks.
before=$(cut -d' ' -f1 /proc/uptime)
wine 'C:\windows\syswow64\cmd.exe' /c exit >/dev/null 2>&1
after=$(cut -d' ' -f1 /proc/uptime)
export TEST_TIME_SCALE=$(echo "$before $after" | awk '{ f = ($2 - $1) / 1.5; printf "%.1f", f < 1 ? 1 : f }')
# Times from the resume, not from the warming boot.
since_resume() { echo "${GUEST_RESUMED_AT:-0} $(cut -d' ' -f1 /proc/uptime)" | awk '{ printf "%.1f", $2 - $1 }'; }
say "guest: Wine ready $(since_resume) s after the resume (a start took $(echo "$before $after" | awk '{ printf "%.1f", $2 - $1 }') s: time limits x $TEST_TIME_SCALE)"

export APP_EXE=/root/work/app/SetImageEditor.exe
export INSPECT_EXE=/root/work/bin/inspect.exe
export MINIMAL_EXE=/root/work/bin/minimal_window.exe
export REGVALUE_EXE=/root/work/bin/regvalue.exe
export PLANTED_REG_EXE=/root/work/bin/planted_reg.exe
export KEYRIGHTS_EXE=/root/work/bin/keyrights.exe
export STANDIN_EDITOR_EXE=/root/work/bin/standin_editor.exe
export REGSAVE_EXE=/root/work/bin/regsave.exe
export ARTIFACTS_DIR=/out/artifacts
export PYTHONPATH=/root/work/e2e
export PYTHONDONTWRITEBYTECODE=1

# Every Wine process a scenario starts goes through this wrapper, which notes the program
# in the scenario's NAME.starts: under TCG each start costs seconds, so the count is
# what a change to the harness has to bring down. It starts the loader without address
# space randomisation, as scripts/wine64 does on the host (which says why); the
# processes Wine starts from it inherit that.
mkdir -p /root/work/counting
cat >/root/work/counting/wine <<WRAPPER
#!/bin/sh
echo "\${1:-}" >>"\$WINE_STARTS_FILE"
exec setarch -R $WINE "\$@"
WRAPPER
chmod +x /root/work/counting/wine
export WINE=/root/work/counting/wine
export PATH="/root/work/counting:$PATH"

# Wine takes the ANSI code page from the locale when its server starts, and writes it to
# the prefix's registry then. A scenario whose command sets another LC_ALL (the 1252
# one: an English-language Windows) gets a server of its own locale; the next one that
# sets none gets a server in 936 again. The server's restart counts in its time.
server_locale=$LC_ALL
switch_server_locale() {
  want=$(printf '%s\n' "$1" | sed -n 's/.*LC_ALL=\([^ ]*\).*/\1/p')
  want=${want:-$LC_ALL}
  [ "$want" = "$server_locale" ] && return
  "$WINESERVER" -k 2>/dev/null
  "$WINESERVER" -w 2>/dev/null
  server_locale=$want
}

# Lines: NAME TIMEOUT FOLDER COMMAND...
grep -v '^#' /in/scenarios.txt | while read -r name limit folder command; do
  [ -n "$name" ] || continue
  start=$(cut -d' ' -f1 /proc/uptime)
  say "guest: $name"
  switch_server_locale "$command"
  export WINE_STARTS_FILE="/out/results/$name.starts"
  : >"$WINE_STARTS_FILE"
  limit=$(echo "$limit $TEST_TIME_SCALE" | awk '{ printf "%d", $1 * $2 }')
  (cd "/root/work/$folder" && eval "timeout -k 10 $limit $command") </dev/null >"/out/results/$name.log" 2>&1
  echo $? >"/out/results/$name.rc"
  echo "$start $(cut -d' ' -f1 /proc/uptime)" | awk '{printf "%.1f\n", $2 - $1}' >"/out/results/$name.seconds"
  say "guest: $name ended with $(cat "/out/results/$name.rc") after $(cat "/out/results/$name.seconds") s, $(wc -l <"$WINE_STARTS_FILE") Wine process starts"
done
"$WINESERVER" -k 2>/dev/null
say "guest: done $(since_resume) s after the resume"
