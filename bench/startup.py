"""Start-up benchmark driver, run by bench/startup.sh inside a Wine environment.

Each round starts the program, the floor program (the same window written the shortest
straight way) and, when given, the minimal window program once each, in turn, and
measures from the moment the process is started to the moment its window is visible,
as seen by an inspect.exe that was already watching for it (it polls every millisecond
and prints the window as soon as it is visible).

    python3 bench/startup.py ROUNDS APP_EXE FLOOR_EXE INSPECT_EXE [MINIMAL_EXE]
"""

import os
import statistics
import subprocess
import sys
import time

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
APP_TITLE = "请用管理员打开我"  # the floor program's too
MINIMAL_TITLE = "minimal window"


def measure(exe, title, inspect_exe):
    """Microseconds from start to visible window of one run."""
    watcher = subprocess.Popen([WINE, inspect_exe, "--wait-title", title, "--timeout", "30000", "--ready"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        first = watcher.stdout.readline()
        if first.strip() != b"ready":
            raise SystemExit("startup: inspect.exe did not start watching (%r, exit code %s)" %
                             (first, watcher.poll()))
        start = time.perf_counter()
        app = subprocess.Popen([WINE, exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        line = watcher.stdout.readline()
        seen = time.perf_counter()
        if not line.startswith(b"{"):
            raise SystemExit("startup: no window from %s" % exe)
    finally:
        watcher.kill()
        watcher.wait()
    app.kill()
    app.wait()
    time.sleep(0.3)  # let the server forget the process before the next start
    return int((seen - start) * 1e6)


def main():
    rounds, app_exe, floor_exe, inspect_exe = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    programs = [("program", app_exe, APP_TITLE), ("floor", floor_exe, APP_TITLE)]
    if len(sys.argv) > 5:
        programs.append(("minimal window", sys.argv[5], MINIMAL_TITLE))
    # Warm-up: the first start of each brings its DLLs into the page cache.
    for _, exe, title in programs:
        measure(exe, title, inspect_exe)
    times = {name: [] for name, _, _ in programs}
    for _ in range(rounds):
        for name, exe, title in programs:
            times[name].append(measure(exe, title, inspect_exe))
    medians = {name: statistics.median(values) for name, values in times.items()}
    print("startup: %d rounds, start to visible window under %s (microseconds)" % (rounds, os.path.basename(WINE)))
    for name, values in times.items():
        print("startup: %-15s %s" % (name + ":", " ".join(map(str, values))))
    print("startup: median " + ", ".join("%s %d us" % (name, medians[name]) for name in times))
    print("startup: program / floor %.3f (target <= 1.05)" % (medians["program"] / medians["floor"]))
    if "minimal window" in medians:
        print("startup: program / minimal window %.3f" % (medians["program"] / medians["minimal window"]))

if __name__ == "__main__":
    main()
