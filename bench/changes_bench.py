"""Benchmark driver of set and restore, run by bench/changes_bench.sh inside a Wine
environment. Each round times whole processes, in turn:

    set               seteditor set EDITOR (three values and the undo file)
    restore           seteditor restore (applies the undo file set wrote)
    restore default   seteditor restore without an undo file (two edit verbs removed,
                      Paint written): the window's restore
    reg add           one `reg add` process
    3 reg add         what an administrator runs for set's work
    2 reg delete + reg add   ... and for the window's restore

The state each timed run starts from is made before it, untimed. Medians, and the ratios
the targets are about.

    python3 bench/changes_bench.py ROUNDS SETEDITOR_EXE
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

import wine_run

SFA = r"HKLM\Software\Classes\SystemFileAssociations"
EDITOR = r"C:\Tools\Editor\editor.exe"
COMMAND = '"%s" "%%1"' % EDITOR
PAINT = '"%systemroot%\\system32\\mspaint.exe" "%1"'
KEYS = (r"\.tga\Shell\edit\Command", r"\.dds\Shell\edit\Command", r"\image\shell\edit\command")


def run(args, out):
    return wine_run.run(args, out, "changes_bench")[0]


def timed(commands, out):
    start = time.perf_counter()
    for args in commands:
        code = run(args, out)
        if code != 0:
            out.seek(0)
            raise SystemExit("changes_bench: %s failed (%d): %r" % (args, code, out.read()[:300]))
    return (time.perf_counter() - start) * 1000.0


def main():
    rounds, seteditor = int(sys.argv[1]), sys.argv[2]
    undo_folder = os.path.join(os.environ["WINEPREFIX"], "drive_c", "ProgramData", "SetImageEditor")
    editor = os.path.join(os.environ["WINEPREFIX"], "drive_c", "Tools", "Editor", "editor.exe")
    os.makedirs(os.path.dirname(editor), exist_ok=True)
    with open(editor, "wb") as f:
        f.write(b"MZ")
    add = [["reg", "add", SFA + key, "/ve", "/d", COMMAND, "/f"] for key in KEYS]
    admin_restore = [["reg", "delete", SFA + r"\.tga\Shell\edit", "/f"],
                     ["reg", "delete", SFA + r"\.dds\Shell\edit", "/f"],
                     ["reg", "add", SFA + KEYS[2], "/ve", "/t", "REG_EXPAND_SZ", "/d", PAINT, "/f"]]
    names = ["set", "restore", "restore default", "reg add", "3 reg add", "2 reg delete + reg add"]
    times = {name: [] for name in names}
    with tempfile.TemporaryFile() as out:
        def reset():
            run(["reg", "delete", SFA, "/f"], out)
            shutil.rmtree(undo_folder, ignore_errors=True)

        for warm_up in (True,) + (False,) * rounds:
            reset()
            figures = {"set": timed([[seteditor, "set", EDITOR]], out),
                       "restore": timed([[seteditor, "restore"]], out)}
            reset()
            figures["reg add"] = timed(add[:1], out)
            reset()
            figures["3 reg add"] = timed(add, out)
            figures["2 reg delete + reg add"] = timed(admin_restore, out)
            timed(add, out)
            figures["restore default"] = timed([[seteditor, "restore"]], out)
            if not warm_up:
                for name in names:
                    times[name].append(figures[name])
    median = {name: statistics.median(values) for name, values in times.items()}
    print("changes_bench: %d rounds under %s" % (rounds, wine_run.WINE))
    for name in names:
        values = times[name]
        print("changes_bench: %-24s median %7.1f ms  (min %.1f, max %.1f)" %
              (name, median[name], min(values), max(values)))
    print("changes_bench: set / one reg add            %.2f  (target at most 1.3)" %
          (median["set"] / median["reg add"]))
    print("changes_bench: three reg add / set           %.2f  (target at least 2.5)" %
          (median["3 reg add"] / median["set"]))
    print("changes_bench: 2 delete + 1 add / restore default  %.2f  (target at least 2.5)" %
          (median["2 reg delete + reg add"] / median["restore default"]))
    print("changes_bench: 2 delete + 1 add / restore (undo file)  %.2f" %
          (median["2 reg delete + reg add"] / median["restore"]))


if __name__ == "__main__":
    main()
