"""Driver of bench/undo_lock_bench.sh, inside a Wine environment. Each round times whole
processes, the two builds in turn (which goes first alternates):

    set       seteditor set EDITOR on a machine without the keys (three values, the undo file)
    restore   seteditor restore from the undo file that set wrote

then, once, a run that finds the scope's lock taken by another process for longer than
it waits: how long until it gives up, and its exit code.

    python3 bench/undo_lock_bench.py ROUNDS SETEDITOR_EXE BASELINE_EXE HOLD_FILE_EXE
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import wine_run

SFA = r"HKLM\Software\Classes\SystemFileAssociations"
EDITOR = r"C:\Tools\Editor\editor.exe"


def run(args, out):
    return wine_run.run(args, out, "undo_lock_bench")


def main():
    rounds, seteditor, baseline, holder = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    undo_folder = wine_run.prefix_with_editor()
    programs = {"lock": seteditor, "before": baseline}
    times = {(name, verb): [] for name in programs for verb in ("set", "restore")}
    with tempfile.TemporaryFile() as out:
        def reset():
            subprocess.call([wine_run.WINE, "reg", "delete", SFA, "/f"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
            shutil.rmtree(undo_folder, ignore_errors=True)

        for round_number in range(-1, rounds):
            order = ["lock", "before"] if round_number % 2 else ["before", "lock"]
            for name in order:
                reset()
                for verb, args in (("set", ["set", EDITOR]), ("restore", ["restore"])):
                    code, took = run([programs[name], *args], out)
                    if code != 0:
                        out.seek(0)
                        raise SystemExit("undo_lock_bench: %s %s failed (%d): %r" % (name, verb, code, out.read()))
                    if round_number >= 0:
                        times[(name, verb)].append(took)
        print("undo_lock_bench: %d rounds under %s" % (rounds, wine_run.WINE))
        for verb in ("set", "restore"):
            with_lock = statistics.median(times[("lock", verb)])
            before = statistics.median(times[("before", verb)])
            print("undo_lock_bench: %-8s with the lock median %6.1f ms, before %6.1f ms: ratio %.3f (target at most 1.05)"
                  % (verb, with_lock, before, with_lock / before))

        # Another process keeps the lock for 20 s.
        reset()
        os.makedirs(undo_folder, exist_ok=True)
        lock = "C:\\ProgramData\\SetImageEditor\\undo-machine.lock"
        keeper = subprocess.Popen([wine_run.WINE, holder, lock, "20"], stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(undo_folder, "undo-machine.lock")) and time.monotonic() < deadline:
            time.sleep(0.05)
        code, took = run([seteditor, "set", EDITOR, "--json"], out)
        out.seek(0)
        print("undo_lock_bench: a second run gave up after %.0f ms with exit code %d: %s" %
              (took, code, out.read().decode("utf-8", "replace").strip().splitlines()[-1]))
        keeper.wait(timeout=60)


if __name__ == "__main__":
    main()
