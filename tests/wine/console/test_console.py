"""End-to-end tests of seteditor.exe (status and check) against a real registry: Wine's,
set up through the registry calls (regsave --serve), in a prefix made for this run
(run_e2e.sh).

    SETEDITOR_EXE   the program to run (the x64 build under wine64)
    REGSAVE_EXE     the tool that saves registry trees to files and makes the set-ups
                    (same architecture)
    WINE            the Wine loader (default: wine64)

What Wine does differently from Windows, measured here: its shell ignores
SystemFileAssociations (AssocQueryString gives 0x80070483 where only those keys hold an
edit command) but follows an extension's ProgID; its HKEY_CLASSES_ROOT does not merge the
per-user classes. So the ProgID cases are compared with the shell and the others with our
own reading.
"""

import atexit
import contextlib
import json
import os
import re
import struct
import subprocess
import tempfile
import unittest

import harness

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
# How much slower than usual this machine runs Windows programs (set by the WoW64 guest).
TIME_SCALE = max(1.0, float(os.environ.get("TEST_TIME_SCALE") or 1))
EXE = os.environ.get("SETEDITOR_EXE", "")
REGSAVE = os.environ.get("REGSAVE_EXE", "")

CLASSES_M = r"HKLM\Software\Classes"
CLASSES_U = r"HKCU\Software\Classes"
EDITOR = r"C:\Tools\Editor\editor.exe"
OTHER = r"C:\Other Tools\other.exe"
NO_ASSOCIATION = "0x80070483"
# What Wine's shell answers for an extension whose ProgID has no edit verb.
NO_VERB = "0x80070002"


def drive_c(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


def wine(*args, timeout=60):
    """A set-up or inspection program run to its end (harness.run): (code, out, err)."""
    return harness.run(args, timeout=timeout)


def reg(*args):
    # Always the 64-bit view, the one seteditor reads: in the WoW64 tier `wine reg` is the
    # 32-bit reg tool, which would otherwise work in its own view.
    args = args + ("/reg:64",)
    code, out, err = wine("reg", *args)
    if code != 0:
        raise AssertionError("reg %s failed with %d: %r %r" % (" ".join(args), code, out, err))


class RegistryServer:
    """One `regsave --serve` process for the whole test module: it saves trees and makes
    the set-ups (puts and deletes), each request one line. Under qemu in the WoW64 tier
    every Wine process costs a second or more; a module makes dozens of set-ups."""

    def __init__(self):
        self.process = None

    def _start(self):
        self.errors = tempfile.TemporaryFile()
        self.process = harness.spawn([REGSAVE, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.errors)

    def _exchange(self, lines):
        if self.process is None:
            self._start()
        try:
            self.process.stdin.write(b"".join(line.encode("utf-8") + b"\n" for line in lines))
            self.process.stdin.flush()
            answers = [self.process.stdout.readline() for _ in lines]
        except BrokenPipeError:
            answers = [b""]
        if all(answers):
            return [a.decode("utf-8").rstrip("\r\n") for a in answers]
        return None

    def request(self, lines):
        """Makes the requests; an AssertionError names the first whose answer is not "ok"."""
        assert REGSAVE, "REGSAVE_EXE is not set"
        starting = self.process is None
        answers = self._exchange(lines)
        if answers is None and starting:
            # A server that ends before its first answer was not started by Wine: the
            # harness's policy for set-up programs, once more. One that answered before
            # and then ended is a fault of its own.
            harness.log("regsave --serve ended before its first answer (%r); starting it once more, as set-up" %
                        (self.close()[-300:],))
            answers = self._exchange(lines)
        if answers is None:
            raise AssertionError("regsave --serve ended: %r" % (self.close(),))
        for line, answer in zip(lines, answers):
            if answer != "ok":
                raise AssertionError("regsave --serve: %s (%s)" % (answer, line))

    def close(self):
        """Ends the process; its error output, if any."""
        if self.process is None:
            return b""
        process, self.process = self.process, None
        try:
            process.stdin.close()
        except OSError:
            pass
        try:
            process.wait(timeout=30 * TIME_SCALE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        self.errors.seek(0)
        errors = self.errors.read()
        self.errors.close()
        return errors


_server = RegistryServer()
atexit.register(_server.close)
# Inside batched(): the requests that put and delete leave for one exchange.
_batch = None
REG_TYPES = {"REG_SZ": 1, "REG_EXPAND_SZ": 2, "REG_DWORD": 4}


@contextlib.contextmanager
def batched():
    """Every put and delete inside goes to the registry server in one exchange at the end."""
    global _batch
    _batch = []
    try:
        yield
        lines, _batch = _batch, None
        if lines:
            _server.request(lines)
    finally:
        _batch = None


def _request(line):
    if _batch is not None:
        _batch.append(line)
    else:
        _server.request([line])


def put(key, value, name=None, kind="REG_SZ"):
    """The value as the reg tool's import of a .reg file stores it: text in UTF-16 with
    its terminating zero, a DWORD in four bytes."""
    if kind == "REG_DWORD":
        data = struct.pack("<I", int(value))
    else:
        data = (value + "\0").encode("utf-16-le")
    _request("\t".join(("put", key, name or "", str(REG_TYPES[kind]), data.hex())))


def delete(key):
    _request("\t".join(("delete", key)))


def save_trees(trees):
    """Each (key, file) of trees saved by the registry server, as Wine's server stores
    it, then read back as saved_tree reads it."""
    _server.request(["\t".join(["save"] + [a for key, path in trees for a in (key, "Z:" + path.replace("/", "\\"))])])
    return [saved_tree(path) for _, path in trees]


def saved_tree(path):
    """A file of regsave without the times of last change (None when the key was absent):
    what is stored, to compare before and after."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    return re.sub(rb"(?m)^#time=[0-9a-f]+\r?\n|(?<=\]) [0-9]+$", b"", data)


def command(program):
    return '"%s" "%%1"' % program


def run_seteditor(test, *args):
    """(exit code, stdout as text, stderr as text) of one run of the program. A run that
    printed nothing at all never passes: a program Wine cannot start still exits with 0."""
    code, out, err = harness.run((EXE,) + args, under_test=True)
    test.assertTrue(out or err, "the program printed nothing (exit code %d): did it run?" % code)
    return code, out.decode("utf-8"), err.decode("utf-8")

def assert_usage_errors(test, argument_lists, exit_codes):
    """Each argument list exits with 2, the usage on the error output and nothing on the
    normal one; --help lists every exit code."""
    for args in argument_lists:
        code, out, err = test.run_program(*args)
        test.assertEqual(code, 2, args)
        test.assertEqual(out, "")
        test.assertIn("用法:", err)
    code, out, _ = test.run_program("--help")
    test.assertEqual(code, 0)
    for exit_code in exit_codes:
        test.assertIn("  %d  " % exit_code, out)


class SetEditorTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not EXE or not os.path.isfile(EXE):
            raise unittest.SkipTest("SETEDITOR_EXE is not set")
        for path in (drive_c("Tools", "Editor", "editor.exe"), drive_c("Other Tools", "other.exe")):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"MZ")
        # A fresh prefix has no .png or .jpg keys and no PerceivedType at all: they are
        # made as Windows has them.
        with batched():
            for extension, prog_id, mime in ((".png", "pngfile", "image/png"), (".jpg", "jpegfile", "image/jpeg")):
                put(CLASSES_M + "\\" + extension, prog_id)
                put(CLASSES_M + "\\" + extension, "image", "PerceivedType")
                put(CLASSES_M + "\\" + extension, mime, "Content Type")
                put(CLASSES_M + "\\%s\\shell\\open\\command" % prog_id, 'viewer.exe "%1"')

    def tearDown(self):
        with batched():
            for root in (CLASSES_M, CLASSES_U):
                delete(root + r"\SystemFileAssociations")
            delete(CLASSES_M + r"\.tga")
            delete(CLASSES_M + r"\TgaFile")
            delete(CLASSES_M + r"\jpegfile\shell\edit")
            delete(CLASSES_M + r"\pngfile\shell\edit")

    def run_program(self, *args):
        """(exit code, stdout as text, stderr as text). A run that printed nothing at all
        never passes: a program Wine cannot start still exits with 0."""
        return run_seteditor(self, *args)

    def status(self):
        code, out, err = self.run_program("status", "--json")
        self.assertEqual(code, 0, err)
        document = json.loads(out)
        return {entry["extension"].lower(): entry for entry in document["extensions"]}

    def set_like_the_window(self, program=EDITOR):
        with batched():
            for name in (r".tga\Shell\edit\Command", r"image\shell\edit\command", r".dds\Shell\edit\Command"):
                put(CLASSES_M + r"\SystemFileAssociations" + "\\" + name, command(program))

    @staticmethod
    def place(entry, name):
        return next(p for p in entry["places"] if p["place"] == name)

    # ---- status

    def test_fresh_prefix_has_no_edit_command_and_the_shell_agrees(self):
        entries = self.status()
        self.assertEqual(sorted(entries), [".dds", ".jpg", ".png", ".tga"])
        for extension, entry in entries.items():
            self.assertIsNone(entry["winner"])
            self.assertEqual(entry["shell"]["status"], NO_VERB if extension in (".png", ".jpg") else NO_ASSOCIATION)
            self.assertTrue(entry["shell"]["agrees"])
            self.assertFalse(entry["fine"])
        self.assertEqual(entries[".png"]["perceivedType"], "image")

    def test_the_windows_values_win_in_our_reading_and_the_shell_ignores_them(self):
        self.set_like_the_window()
        entries = self.status()
        for extension, winner in ((".tga", "machineExtension"), (".dds", "machineExtension"),
                                  (".png", "machinePerceivedType"), (".jpg", "machinePerceivedType")):
            entry = entries[extension]
            self.assertEqual(entry["winner"], winner, extension)
            self.assertEqual(entry["program"], EDITOR)
            self.assertTrue(entry["programExists"])
            self.assertEqual(entry["command"], command(EDITOR))
            place = self.place(entry, winner)
            self.assertEqual((place["type"], place["text"]), ("REG_SZ", command(EDITOR)))
            # Wine's shell does not look at SystemFileAssociations, so our reading and
            # its answer differ, and the output says so.
            self.assertEqual(entry["shell"]["status"], NO_VERB if winner == "machinePerceivedType" else NO_ASSOCIATION)
            self.assertFalse(entry["shell"]["agrees"])
            self.assertFalse(entry["fine"])

    def test_a_per_user_value_wins_over_the_machines(self):
        self.set_like_the_window()
        put(CLASSES_U + r"\SystemFileAssociations\.tga\shell\edit\command", command(OTHER))
        entry = self.status()[".tga"]
        self.assertEqual(entry["winner"], "userExtension")
        self.assertEqual(entry["program"], OTHER)
        self.assertEqual(self.place(entry, "machineExtension")["text"], command(EDITOR))
        self.assertTrue(self.place(entry, "userExtension")["key"].startswith("HKEY_CURRENT_USER\\"))

    def test_the_progid_override_is_seen_by_our_reading_and_by_the_shell(self):
        self.set_like_the_window()
        with batched():
            put(CLASSES_M + r"\.tga", "TgaFile")
            put(CLASSES_M + r"\TgaFile\shell\edit\command", command(OTHER))
            put(CLASSES_M + r"\jpegfile\shell\edit\command", '"%ProgramFiles%\\x.exe" "%1"', kind="REG_EXPAND_SZ")
        entries = self.status()
        tga = entries[".tga"]
        self.assertEqual((tga["winner"], tga["program"]), ("extensionProgId", OTHER))
        self.assertEqual(self.place(tga, "extensionProgId")["progId"], "TgaFile")
        self.assertEqual(tga["shell"]["status"], "0x00000000")
        self.assertEqual(tga["shell"]["command"], command(OTHER))
        self.assertTrue(tga["shell"]["agrees"])
        jpg = entries[".jpg"]
        self.assertEqual(jpg["winner"], "extensionProgId")
        self.assertEqual(jpg["program"].lower(), r"c:\program files\x.exe")
        self.assertFalse(jpg["programExists"])
        self.assertTrue(jpg["shell"]["agrees"], jpg["shell"])

    def test_broken_values_are_reported_at_their_place(self):
        self.set_like_the_window()
        key = CLASSES_U + r"\SystemFileAssociations\%s\shell\edit\command"
        with batched():
            put(key % ".tga", "1", kind="REG_DWORD")
            put(key % ".dds", "")
            put(key % "image", '"C:\\Tools\\x.exe %1')
        entries = self.status()
        for extension, reading, winner in ((".tga", "wrongType", "machineExtension"),
                                           (".dds", "empty", "machineExtension"),
                                           (".png", "unclosedQuote", "machinePerceivedType")):
            entry = entries[extension]
            place = "userPerceivedType" if extension == ".png" else "userExtension"
            self.assertEqual(self.place(entry, place)["reading"], reading, extension)
            self.assertEqual(entry["winner"], winner, extension)

    def test_text_output_is_utf8_grouped_problems_first(self):
        self.set_like_the_window()
        with batched():
            put(CLASSES_M + r"\.tga", "TgaFile")
            put(CLASSES_M + r"\TgaFile\shell\edit\command", command(r"C:\Gone\gone.exe"))
            # A ProgID's edit verb: the one place where Wine's shell and our reading agree.
            put(CLASSES_M + r"\pngfile\shell\edit\command", command(EDITOR))
        code, out, _ = self.run_program("status")
        self.assertEqual(code, 0)
        lines = out.split("\r\n")
        self.assertTrue(lines[0].startswith("有问题: ") and ".tga" in lines[0], lines[:2])
        self.assertEqual(lines[1], "正常: .png")
        self.assertIn(r"C:\Gone\gone.exe (不存在!)", out)

    # ---- check

    def test_check_exit_codes(self):
        self.set_like_the_window()
        code, out, _ = self.run_program("check", EDITOR)
        self.assertEqual(code, 0, out)
        self.assertIn("全部一致", out)
        code, out, _ = self.run_program("check", EDITOR.upper())
        self.assertEqual(code, 0, out)
        code, out, _ = self.run_program("check", OTHER)
        self.assertEqual(code, 1)
        self.assertIn(".tga: 编辑启动的不是指定的程序,而是 " + EDITOR, out)
        put(CLASSES_U + r"\SystemFileAssociations\.dds\shell\edit\command", command(OTHER))
        code, out, _ = self.run_program("check", EDITOR)
        self.assertEqual(code, 1)
        self.assertIn(".dds: 编辑启动的不是指定的程序,而是 " + OTHER, out)
        self.assertIn(r"HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.dds", out)
        code, out, _ = self.run_program("check", EDITOR, "--types", "tga,image")
        self.assertEqual(code, 0, out)

    def test_bad_arguments_exit_with_two(self):
        assert_usage_errors(self, (["bogus"], ["status", "--xml"], ["check"], ["check", "editor.exe"],
                                   ["check", EDITOR, "--types", "png"]), range(4))

    # ---- nothing changes

    def test_status_and_check_change_nothing_in_the_registry(self):
        self.assertTrue(REGSAVE, "REGSAVE_EXE is not set")
        self.set_like_the_window()
        put(CLASSES_U + r"\SystemFileAssociations\.dds\shell\edit\command", command(OTHER))
        with tempfile.TemporaryDirectory() as folder:
            def save(tag):
                """Every stored key and value of the machine, the users and the current
                configuration, as Wine's server writes them (one regsave process),
                without the times of last change."""
                return save_trees([(root, os.path.join(folder, "%s-%s.reg" % (root, tag)))
                                         for root in ("HKLM", "HKU", "HKCC")])

            before = save("before")
            self.run_program("status")
            self.run_program("status", "--json")
            self.run_program("check", EDITOR)
            self.run_program("check", OTHER, "--types", "dds")
            after = save("after")
        for root, a, b in zip(("HKLM", "HKU", "HKCC"), before, after):
            self.assertGreater(len(a), 1000 if root != "HKCC" else 100, root)
            self.assertIn(b"SystemFileAssociations" if root != "HKCC" else b"[", a, root)
            self.assertEqual(a, b, "%s changed" % root)


if __name__ == "__main__":
    unittest.main(verbosity=2)
