"""The undo state of seteditor.exe is never lost, against Wine's registry and file system,
in a prefix made for this run (run_e2e.sh test_undo_safety.py): several runs started
together, a run killed at a random moment, an undo file cut off at every length, ten
restores within one second. After each, the whole SystemFileAssociations trees of both
scopes, as Wine's reg exports them, are those from before the first run.

    SETEDITOR_EXE   the program to run (the x64 build under wine64)
    WINE            the Wine loader (default: wine64)

In the WoW64 guest (WINE is not wine64, or UNDO_SAFETY_CHEAP=1) every Wine process costs seconds under qemu: the
same scenarios run with one round each instead of eight, two set and restore pairs
instead of ten, and the cut lengths are those right after every line end of the file,
seven inside the trailer line and a stride of 211 bytes (cut_lengths): 29 of a
1,648-byte file instead of all 1,648; 83 Wine processes in all (under wine64: 35 s).
"""

import glob
import os
import random
import subprocess
import time
import unittest

import harness
import test_changes  # the prefix set-up and the exports (module only: its tests stay its own)
from test_console import EXE, WINE, drive_c  # noqa: E402

SFA_M = test_changes.SFA_M
SFA_U = test_changes.SFA_U
EDITOR = test_changes.EDITOR
OTHER = test_changes.OTHER
IN_GUEST = not os.path.basename(WINE).startswith("wine64") or os.environ.get("UNDO_SAFETY_CHEAP") == "1"
# Rounds of runs started together, and of a run killed midway.
ROUNDS = 1 if IN_GUEST else 8
BUSY = 7


class UndoSafetyTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        test_changes.ChangesTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        test_changes.ChangesTest.tearDownClass.__func__(cls)

    setUp = test_changes.ChangesTest.setUp
    user_undo_file = staticmethod(test_changes.ChangesTest.user_undo_file)
    run_program = test_changes.ChangesTest.run_program
    lived_in = test_changes.ChangesTest.lived_in
    export = test_changes.ChangesTest.export
    classes = test_changes.ChangesTest.classes

    @staticmethod
    def machine_undo_file():
        return drive_c("ProgramData", "SetImageEditor", "undo-machine.reg")

    def start(self, *args):
        return harness.spawn([EXE] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def restore_until_used_up(self, scope_args):
        """restore while the scope's undo file is there: what an administrator does after
        a run went wrong. Each run must succeed."""
        undo = self.user_undo_file() if scope_args else self.machine_undo_file()
        for _ in range(4):
            if not os.path.exists(undo):
                return
            code, out, err = self.run_program("restore", *scope_args)
            self.assertEqual(code, 0, out + err)
        self.assertFalse(os.path.exists(undo), "the undo file is still there after four restores")

    def assert_no_leftovers(self):
        for folder in (os.path.dirname(self.machine_undo_file()), os.path.dirname(self.user_undo_file())):
            left = glob.glob(os.path.join(folder, "*.lock")) + glob.glob(os.path.join(folder, "*.new"))
            self.assertEqual(left, [], "a lock or a temporary file is left")

    def prepared(self):
        """The lived-in machine with an undo file of each scope, and the classes before."""
        self.setUp()
        self.lived_in()
        before = self.classes("before")
        for scope in ([], ["--user"]):
            code, out, err = self.run_program("set", OTHER, *scope)
            self.assertEqual(code, 0, out + err)
        return before

    # ---- Several runs started together, two restores of a scope among them: a restore
    # that finds the undo file used up by the other changes nothing, so that every order
    # of the runs ends, once the undo files are used up, as before the first.
    def test_runs_started_together_keep_the_state_before(self):
        mixes = [
            [("set", EDITOR), ("set", OTHER, "--types", "dds"), ("restore",), ("set", EDITOR, "--user"),
             ("restore", "--user"), ("restore",)],
            [("restore",), ("restore",), ("restore", "--user"), ("restore", "--user")],
            [("restore",), ("set", EDITOR), ("set", EDITOR, "--user", "--types", "tga"), ("set", OTHER, "--user")],
            [("set", EDITOR, "--types", "image"), ("set", OTHER), ("restore",), ("set", EDITOR)],
        ]
        for round_number in range(ROUNDS):
            mix = mixes[round_number % len(mixes)]
            before = self.prepared()
            processes = [self.start(*args) for args in mix]
            for args, process in zip(mix, processes):
                out, err = process.communicate(timeout=120)
                self.assertIn(process.returncode, (0, BUSY),
                              "%s: %s %s" % (" ".join(args), out.decode("utf-8"), err.decode("utf-8")))
            for scope in ([], ["--user"]):
                self.restore_until_used_up(scope)
            self.assertEqual(self.classes("after-together-%d" % round_number), before, "round %d" % round_number)
            self.assert_no_leftovers()

    # ---- A run killed at a random moment (SIGKILL: no chance to tidy up), then restore.
    def test_a_run_killed_at_any_moment_then_restore_gives_back_the_state_before(self):
        # How long a whole run takes here: the kills fall between its start and a little
        # after its end.
        self.prepared()
        started = time.monotonic()
        self.assertEqual(self.run_program("set", EDITOR)[0], 0)
        whole = time.monotonic() - started
        chance = random.Random(14)
        for round_number in range(ROUNDS):
            before = self.prepared()
            if round_number % 2:
                self.assertEqual(self.run_program("set", EDITOR)[0], 0)
                args = ("restore",)
            else:
                args = ("set", EDITOR)
            delay = chance.uniform(0, whole * 1.2)
            process = self.start(*args)
            time.sleep(delay)
            process.kill()
            process.communicate(timeout=60)
            self.restore_until_used_up([])
            self.restore_until_used_up(["--user"])
            self.assertEqual(self.classes("after-kill-%d" % round_number), before,
                             "%s killed after %.0f ms" % (" ".join(args), delay * 1000))
            self.assert_no_leftovers()
            # Nobody holds the scope any more.
            code, out, err = self.run_program("set", EDITOR, "--json")
            self.assertEqual(code, 0, out + err)

    # ---- An undo file cut off: refused at every length, nothing changed, the file kept.
    @staticmethod
    def cut_lengths(data):
        if not IN_GUEST:
            return range(len(data))
        # Right after each line end (a file cut there is well-formed up to the cut); in
        # the trailer: its first unit, inside the count and the checksum, its last bytes;
        # and a stride of 211 bytes, which falls inside lines and hex values too.
        lengths = set(range(0, len(data), 211))
        crlf = b"\r\x00\n\x00"
        at = data.find(crlf)
        while at >= 0:
            lengths.add(at + 4)
            at = data.find(crlf, at + 4)
        trailer = data.rfind(b";\x00")
        lengths.update((trailer, trailer + 2, trailer + 21, trailer + 50, len(data) - 4, len(data) - 2,
                        len(data) - 1))
        return sorted(n for n in lengths if 0 <= n < len(data))

    def test_a_cut_off_undo_file_is_refused_at_every_length(self):
        self.setUp()
        self.lived_in()
        self.assertEqual(self.run_program("set", EDITOR)[0], 0)
        undo = self.machine_undo_file()
        with open(undo, "rb") as f:
            whole = f.read()
        self.assertTrue(whole.endswith(b"\r\x00\n\x00"))
        before = self.classes("before-cut")
        lengths = self.cut_lengths(whole)
        for length in lengths:
            with open(undo, "wb") as f:
                f.write(whole[:length])
            code, out, err = self.run_program("restore")
            self.assertEqual(code, 5, "cut at %d of %d: %s %s" % (length, len(whole), out, err))
            self.assertTrue(os.path.exists(undo), "cut at %d: the file is gone" % length)
        self.assertEqual(self.classes("after-cut"), before)
        # The whole file still does its job.
        with open(undo, "wb") as f:
            f.write(whole)
        self.assertEqual(self.run_program("restore")[0], 0)
        self.assertGreater(len(lengths), 20 if IN_GUEST else 500)
        print("cut lengths tried: %d of %d" % (len(lengths), len(whole)))

    # ---- Ten restores within one second: each keeps its undo file under a name of its
    # own. Under wine64 ten real set and restore pairs, as fast as they go; everywhere,
    # the names of the next seconds taken up to -9 beforehand, so that the tenth name of
    # a second is used whatever the speed (under qemu a run takes seconds).
    def test_ten_restores_within_one_second_all_succeed(self):
        self.setUp()
        self.lived_in()
        before = self.classes("before-ten")
        folder = os.path.dirname(self.machine_undo_file())
        os.makedirs(folder, exist_ok=True)
        now = time.time()
        for second in range(int(now) - 1, int(now) + 120):
            stamp = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(second))
            for number in range(1, 10):
                suffix = "" if number == 1 else "-%d" % number
                with open(os.path.join(folder, "undo-machine-%s%s.reg" % (stamp, suffix)), "wb") as f:
                    f.write(b"taken")
        pairs = 2 if IN_GUEST else 10
        for i in range(pairs):
            self.assertEqual(self.run_program("set", EDITOR if i % 2 == 0 else OTHER)[0], 0)
            code, out, err = self.run_program("restore")
            self.assertEqual(code, 0, out + err)
            self.assertRegex(out, r"undo-machine-\d{8}T\d{6}Z-[1-9]\d\.reg")
        self.assertEqual(self.classes("after-ten"), before)
        if IN_GUEST:
            return
        # And ten for real, names not taken beforehand.
        for name in glob.glob(os.path.join(folder, "undo-machine-*.reg")):
            os.remove(name)
        for i in range(10):
            self.assertEqual(self.run_program("set", EDITOR if i % 2 == 0 else OTHER)[0], 0)
            code, out, err = self.run_program("restore")
            self.assertEqual(code, 0, out + err)
        self.assertEqual(len(glob.glob(os.path.join(folder, "undo-machine-*.reg"))), 10)
        self.assertEqual(self.classes("after-ten-real"), before)


if __name__ == "__main__":
    unittest.main()
