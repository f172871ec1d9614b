"""End-to-end tests of seteditor.exe repair against Wine's registry, in a prefix made for
this run (run_e2e.sh test_repair.py): two versions of a stand-in editor, each under a
version key of its own as the yearly editors install them; the edit commands set to the
older one, which an upgrade then removes.

    SETEDITOR_EXE        the program to run (the x64 build under wine64)
    STANDIN_EDITOR_EXE   the stand-in editor (any architecture: it is read, never run)
    REGSAVE_EXE          the tool that saves registry trees to files (same architecture)
    WINE                 the Wine loader (default: wine64)

A run that printed nothing never passes: under wine64 a 32-bit exe does not run and yet
exits with 0.
"""

import json
import os
import shutil
import tempfile
import unittest

import test_changes  # the look at both trees (module only: its tests stay its own)
from test_console import EXE, REGSAVE, batched, delete, drive_c, put, run_seteditor  # noqa: E402
from test_editors import STANDIN, host_path, place_standin, user_local_folder  # noqa: E402

SFA_M = r"HKLM\Software\Classes\SystemFileAssociations"
SFA_U = r"HKCU\Software\Classes\SystemFileAssociations"
OLD = r"C:\Program Files\Adobe\Adobe Photoshop 2024\Photoshop.exe"
NEW = r"C:\Program Files\Adobe\Adobe Photoshop 2025\Photoshop.exe"
PAINT = '"%systemroot%\\system32\\mspaint.exe" "%1"'


class RepairTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not EXE or not os.path.isfile(EXE):
            raise unittest.SkipTest("SETEDITOR_EXE is not set")
        if not STANDIN or not os.path.isfile(STANDIN):
            raise unittest.SkipTest("STANDIN_EDITOR_EXE is not set")
        if not REGSAVE:
            raise AssertionError("REGSAVE_EXE is not set")
        cls.folder = tempfile.mkdtemp(prefix="seteditor-repair.")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        place_standin(OLD, (25, 12, 0, 0))
        place_standin(NEW, (26, 1, 0, 0))
        with batched():
            for root in (SFA_M, SFA_U):
                delete(root)
            put(r"HKLM\SOFTWARE\Adobe\Photoshop\150.0", r"C:\Program Files\Adobe\Adobe Photoshop 2024" + "\\",
                "ApplicationPath")
            put(r"HKLM\SOFTWARE\Adobe\Photoshop\160.0", r"C:\Program Files\Adobe\Adobe Photoshop 2025" + "\\",
                "ApplicationPath")
            # The machine as it was before: another program's verb and Paint for images.
            put(SFA_M + r"\.tga\Shell\view\command", 'viewer.exe "%1"')
            put(SFA_M + r"\image\shell\edit\command", PAINT, kind="REG_EXPAND_SZ")
        for folder in (drive_c("ProgramData", "SetImageEditor"), os.path.join(user_local_folder(), "SetImageEditor")):
            shutil.rmtree(folder, ignore_errors=True)

    def run_program(self, *args):
        return run_seteditor(self, *args)

    classes = test_changes.ChangesTest.classes

    def status(self):
        code, out, err = self.run_program("status", "--json")
        self.assertEqual(code, 0, err)
        return {entry["extension"].lower(): entry for entry in json.loads(out)["extensions"]}

    def test_the_older_version_removed_repair_moves_to_the_newer_and_restore_undoes_all(self):
        before = self.classes("before")
        code, _, err = self.run_program("set", OLD)
        self.assertEqual(code, 0, err)
        os.remove(host_path(OLD))

        entry = self.status()[".tga"]
        self.assertEqual((entry["program"], entry["programExists"]), (OLD, False))
        replacement = entry["replacement"]
        self.assertEqual(replacement["path"].lower(), NEW.lower(), entry)
        self.assertEqual((replacement["version"], replacement["reason"]), ("26.1.0.0", "sameFileName"))
        self.assertEqual(replacement["command"].lower(), ('"%s" "%%1"' % NEW).lower())

        code, out, err = self.run_program("repair", "--json")
        self.assertEqual(code, 0, err)
        result = json.loads(out)
        self.assertEqual((result["result"], len(result["repaired"]), result["unrepaired"]), ("changed", 3, []), out)
        for extension, entry in self.status().items():
            if entry["winner"] in ("machineExtension", "machinePerceivedType"):
                self.assertEqual((entry["program"].lower(), entry["programExists"]), (NEW.lower(), True), entry)
                self.assertIsNone(entry["replacement"])

        repaired = self.classes("repaired")
        code, out, err = self.run_program("repair")
        self.assertEqual(code, 0, err)
        self.assertIn("unchanged", out)
        self.assertEqual(self.classes("again"), repaired)

        code, _, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        self.assertEqual(self.classes("restored"), before)

    def test_nothing_to_replace_it_is_listed_and_nothing_changes(self):
        code, _, err = self.run_program("set", OLD, "--user")
        self.assertEqual(code, 0, err)
        os.remove(host_path(OLD))
        os.remove(host_path(NEW))
        before = self.classes("before")
        self.assertIsNone(self.status()[".tga"]["replacement"])
        code, out, err = self.run_program("repair", "--user", "--json")
        self.assertEqual(code, 0, err)
        result = json.loads(out)
        self.assertEqual((result["result"], result["repaired"]), ("unchanged", []), out)
        self.assertEqual([item["program"] for item in result["unrepaired"]], [OLD] * 3)
        self.assertEqual(self.classes("after"), before)

    def test_restore_defaults_without_paint_writes_its_alias_or_no_command(self):
        # Windows 11 with the new Paint, or without any: no mspaint.exe in system32 (Wine has
        # none, but another module in the same prefix may have put one there).
        paint = drive_c("windows", "system32", "mspaint.exe")
        if os.path.exists(paint):
            aside = paint + ".aside"
            os.replace(paint, aside)
            self.addCleanup(os.replace, aside, paint)
        alias = os.path.join(user_local_folder(), "Microsoft", "WindowsApps", "mspaint.exe")
        os.makedirs(os.path.dirname(alias), exist_ok=True)
        with open(alias, "wb") as f:
            f.write(b"MZ")
        try:
            code, out, err = self.run_program("restore", "--defaults")
            self.assertEqual(code, 0, err)
            self.assertIn("mspaint.exe", out)
            machine, _ = self.classes("alias")
            self.assertIn(b"%LOCALAPPDATA%", machine)
            self.assertIn(b"WindowsApps", machine)
        finally:
            os.remove(alias)
        code, out, err = self.run_program("restore", "--defaults")
        self.assertEqual(code, 0, err)
        machine, _ = self.classes("none")
        # Only the other program's verb is left.
        self.assertIn(b"view", machine)
        self.assertNotIn(b"edit", machine.lower())


if __name__ == "__main__":
    unittest.main(verbosity=2)
