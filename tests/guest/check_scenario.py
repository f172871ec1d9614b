"""Reports one scenario of the WoW64 tier from what the guest left (run_tier.sh):

    check_scenario.py RESULTS_DIR NAME KIND SHIPPED_EXE [SHIPPED_CONSOLE_EXE]

Passes only when the scenario's process ended with 0 AND its test framework says that
tests ran and passed: a 32-bit exe started by a loader that cannot run it may well end
with 0 having run nothing. Prints the SHA-256 of each exe the guest ran (the window's,
and the console program's for its scenarios), which must be that of the shipped file,
and the scenario's whole output.
"""

import hashlib
import os
import re
import sys

SKIPPED = 77


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def framework_verdict(kind, log):
    """None when the output shows tests that ran and passed, else what is wrong."""
    if kind == "unittest":
        ran = re.search(r"^Ran (\d+) tests? in", log, re.M)
        if not ran or int(ran.group(1)) == 0:
            return "no unittest test ran"
        if not re.search(r"^OK\b", log, re.M):
            return "unittest did not end with OK"
        if re.search(r"skipped=", log):
            return "unittest skipped some of the tests"
        return None
    if kind == "gtest":
        passed = re.search(r"^\[  PASSED  \] (\d+) tests?", log, re.M)
        if not passed or int(passed.group(1)) == 0:
            return "GoogleTest did not report passed tests"
        if "[  FAILED  ]" in log:
            return "GoogleTest reported failures"
        if "[  SKIPPED ]" in log:
            return "GoogleTest skipped some of the tests"
        return None
    return "unknown kind %r" % kind


def main():
    results, name, kind, shipped = sys.argv[1:5]
    shipped_console = sys.argv[5] if len(sys.argv) > 5 else None
    if os.environ.get("SKIP_GUEST") == "1" and os.environ.get("CI") != "true":
        print("SKIPPED: SKIP_GUEST=1, the WoW64 tier did not run")
        return SKIPPED

    same_bytes = []
    for path, reported in ((shipped, "exe.sha256"), (shipped_console, "seteditor.sha256")):
        if path is None:
            continue
        with open(path, "rb") as f:
            shipped_sha = hashlib.sha256(f.read()).hexdigest()
        guest_sha = (read(os.path.join(results, "results", reported)) or "").strip()
        print("shipped exe %s: sha256 %s" % (path, shipped_sha))
        print("%s run in the guest: sha256 %s" % (os.path.basename(path), guest_sha or "(none reported)"))
        same_bytes.append((os.path.basename(path), guest_sha == shipped_sha))
    guest = read(os.path.join(results, "results", "guest.txt"))
    if guest:
        print("guest: " + guest.strip().replace("\n", "; "))

    log = read(os.path.join(results, "results", name + ".log"))
    rc = read(os.path.join(results, "results", name + ".rc"))
    seconds = read(os.path.join(results, "results", name + ".seconds"))
    if log is None or rc is None:
        print("FAILED: the guest left no result for %s (see guest.boot, %s/tier.log and the "
              "serial-N.log beside it)" % (name, results))
        return 1
    starts = read(os.path.join(results, "results", name + ".starts"))
    print("scenario %s: exit code %s, %s s in the guest, %s Wine process starts" %
          (name, rc.strip(), (seconds or "?").strip(), len(starts.splitlines()) if starts is not None else "?"))
    print("----- output in the guest -----")
    print(log.rstrip())
    print("-------------------------------")

    problems = []
    for exe, same in same_bytes:
        if not same:
            problems.append("the guest ran other bytes than the shipped %s" % exe)
    if rc.strip() != "0":
        problems.append("exit code %s%s" % (rc.strip(), " (the guest's time limit)" if rc.strip() == "124" else ""))
    verdict = framework_verdict(kind, log)
    if verdict:
        problems.append(verdict)
    if problems:
        print("FAILED: " + "; ".join(problems))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
