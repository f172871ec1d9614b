"""The one way the benchmarks run a Windows program: under $WINE (scripts/wine-env sets
the loader without address space randomisation, scripts/wine64), to its end, its
output in a file, timed. A program that printed nothing did not run (a program Wine
could not start still exits with 0): no figure then."""

import os
import subprocess
import time

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")


def run(args, out, bench):
    """(exit code, milliseconds) of one run; its output and error output in the file out,
    emptied first. bench names the benchmark in the message of a run that did not start."""
    out.seek(0)
    out.truncate()
    start = time.perf_counter()
    code = subprocess.call([WINE] + args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    took = (time.perf_counter() - start) * 1000.0
    out.flush()
    if out.tell() == 0:
        raise SystemExit("%s: %s printed nothing (exit code %d)" % (bench, args, code))
    return code, took


def prefix_with_editor():
    """The prefix as the set and restore benchmarks start from: a stand-in editor at
    C:\\Tools\\Editor\\editor.exe. Returns the machine's undo folder, which each round
    removes."""
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    editor = os.path.join(drive_c, "Tools", "Editor", "editor.exe")
    os.makedirs(os.path.dirname(editor), exist_ok=True)
    with open(editor, "wb") as f:
        f.write(b"MZ")
    return os.path.join(drive_c, "ProgramData", "SetImageEditor")
