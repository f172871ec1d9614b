"""Console benchmark driver, run by bench/console_bench.sh inside a Wine environment.

Each round runs `seteditor status`, `seteditor status --json` and the minimal console
program once each, in turn, and times each whole process (start to exit, output to a
file). Reports the medians and the ratio of each to the minimal program.

    python3 bench/console_bench.py ROUNDS SETEDITOR_EXE MINIMAL_EXE [SHELL_QUERY_EXE]

The optional last program asks the shell one question the way seteditor does: what it
takes above the minimal program is the price of asking the shell at all.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")


def measure(args, out):
    out.seek(0)
    out.truncate()
    start = time.perf_counter()
    code = subprocess.call([WINE] + args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    out.flush()
    if out.tell() == 0:
        # A program Wine could not start still exits with 0: no output, no figure.
        raise SystemExit("console_bench: %s printed nothing (exit code %d)" % (args, code))
    return elapsed * 1000.0


def main():
    rounds, seteditor, minimal = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    programs = [("status", [seteditor, "status"]), ("status --json", [seteditor, "status", "--json"]),
                ("minimal console", [minimal])]
    if len(sys.argv) > 4:
        programs.append(("one shell query", [sys.argv[4]]))
    times = {name: [] for name, _ in programs}
    with tempfile.TemporaryFile() as out:
        subprocess.call([WINE, seteditor, "status", "--json"], stdout=out)
        out.seek(0)
        listed = out.read().count(b'"extension":')
        for _, args in programs:  # warm-up: DLLs into the page cache
            measure(args, out)
        for _ in range(rounds):
            for name, args in programs:
                times[name].append(measure(args, out))
    base = statistics.median(times["minimal console"])
    print("console_bench: %d rounds, %d extensions listed by status" % (rounds, listed))
    for name, values in times.items():
        median = statistics.median(values)
        print("console_bench: %-16s median %7.1f ms  (min %.1f, max %.1f)  ratio %.2f" %
              (name, median, min(values), max(values), median / base))


if __name__ == "__main__":
    main()
