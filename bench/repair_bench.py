"""Benchmark driver of repair, run by bench/repair_bench.sh inside a Wine environment.
Each round times whole processes, in turn:

    set              seteditor set OLD: three values and a fresh undo file
    repair           seteditor repair once OLD is gone: the same three values and a fresh
                     undo file, after finding the installed programs (two versions under
                     the per-version keys, App Paths to the newer)
    repair nothing   seteditor repair with every program there: nothing to look for

The state each timed run starts from is made before it, untimed. Medians, and the ratio
the target is about.

    python3 bench/repair_bench.py ROUNDS SETEDITOR_EXE [STANDIN_EDITOR_EXE]
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

import wine_run

SFA = r"HKLM\Software\Classes\SystemFileAssociations"
OLD = r"C:\Program Files\Adobe\Adobe Photoshop 2024\Photoshop.exe"
NEW = r"C:\Program Files\Adobe\Adobe Photoshop 2025\Photoshop.exe"


def host(path):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *path[3:].split("\\"))


def run(args, out):
    return wine_run.run(args, out, "repair_bench")[0]


def timed(args, out, expect=None):
    start = time.perf_counter()
    code = run(args, out)
    elapsed = (time.perf_counter() - start) * 1000.0
    out.seek(0)
    text = out.read()
    if code != 0 or (expect and expect not in text):
        raise SystemExit("repair_bench: %s gave %d: %r" % (args, code, text[:300]))
    return elapsed


def place(path, standin):
    os.makedirs(os.path.dirname(host(path)), exist_ok=True)
    if standin and os.path.isfile(standin):
        shutil.copyfile(standin, host(path))
    else:
        with open(host(path), "wb") as f:
            f.write(b"MZ")


def main():
    rounds, seteditor = int(sys.argv[1]), sys.argv[2]
    standin = sys.argv[3] if len(sys.argv) > 3 else ""
    undo_folder = os.path.join(os.environ["WINEPREFIX"], "drive_c", "ProgramData", "SetImageEditor")
    place(NEW, standin)
    with tempfile.TemporaryFile() as out:
        for key, folder in (("150.0", OLD), ("160.0", NEW)):
            run(["reg", "add", r"HKLM\SOFTWARE\Adobe\Photoshop" + "\\" + key, "/v", "ApplicationPath", "/d",
                 folder.rsplit("\\", 1)[0] + "\\", "/f"], out)
        run(["reg", "add", r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Photoshop.exe", "/ve",
             "/d", NEW, "/f"], out)
        names = ["set", "repair", "repair nothing"]
        times = {name: [] for name in names}
        for warm_up in (True,) + (False,) * rounds:
            run(["reg", "delete", SFA, "/f"], out)
            shutil.rmtree(undo_folder, ignore_errors=True)
            place(OLD, standin)
            figures = {"set": timed([seteditor, "set", OLD], out)}
            os.remove(host(OLD))
            shutil.rmtree(undo_folder, ignore_errors=True)
            figures["repair"] = timed([seteditor, "repair"], out, b"Photoshop 2025")
            figures["repair nothing"] = timed([seteditor, "repair"], out)
            if not warm_up:
                for name in names:
                    times[name].append(figures[name])
    median = {name: statistics.median(values) for name, values in times.items()}
    print("repair_bench: %d rounds under %s" % (rounds, wine_run.WINE))
    for name in names:
        values = times[name]
        print("repair_bench: %-16s median %7.1f ms  (min %.1f, max %.1f)" %
              (name, median[name], min(values), max(values)))
    print("repair_bench: repair / set  %.2f  (target at most 1.5)" % (median["repair"] / median["set"]))


if __name__ == "__main__":
    main()
