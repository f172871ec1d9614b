"""Driver of bench/whole_path_bench.sh, inside a Wine environment. Each round times one
whole process of each build, in turn (which goes first alternates), on the same state:

    set   seteditor set --machine C:\\Tools\\Editor\\editor.exe on a machine without the
          keys or the undo folder (three values written, the undo folder made, the lock)

    python3 bench/whole_path_bench.py ROUNDS SETEDITOR_EXE BASELINE_EXE
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import wine_run

SFA = r"HKLM\Software\Classes\SystemFileAssociations"
EDITOR = r"C:\Tools\Editor\editor.exe"


def run(args, out):
    return wine_run.run(args, out, "whole_path_bench")


def main():
    rounds, seteditor, baseline = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    undo_folder = wine_run.prefix_with_editor()
    programs = {"whole path": seteditor, "before": baseline}
    times = {name: [] for name in programs}
    with tempfile.TemporaryFile() as out:
        for round_number in range(-1, rounds):
            order = ["whole path", "before"] if round_number % 2 else ["before", "whole path"]
            for name in order:
                subprocess.call([wine_run.WINE, "reg", "delete", SFA, "/f"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
                shutil.rmtree(undo_folder, ignore_errors=True)
                code, took = run([programs[name], "set", EDITOR, "--machine"], out)
                if code != 0:
                    out.seek(0)
                    raise SystemExit("whole_path_bench: %s failed (%d): %r" % (name, code, out.read()))
                if round_number >= 0:
                    times[name].append(took)
        whole = statistics.median(times["whole path"])
        before = statistics.median(times["before"])
        print("whole_path_bench: %d rounds under %s" % (rounds, wine_run.WINE))
        print("whole_path_bench: set --machine with the whole path median %6.1f ms, before %6.1f ms: ratio %.3f "
              "(target at most 1.10)" % (whole, before, whole / before))
        # The fastest of each: what a busy machine's other work added least to.
        print("whole_path_bench: fastest %6.1f ms and %6.1f ms: ratio %.3f"
              % (min(times["whole path"]), min(times["before"]), min(times["whole path"]) / min(times["before"])))


if __name__ == "__main__":
    main()
