"""End-to-end tests of seteditor.exe with commands the ANSI code page cannot hold: status,
check, export and repair read them as the registry keeps them (UTF-16) and give back,
byte for byte, what set wrote. Read through the A functions every such character came
back as "?": status called a program that is there missing and check failed for it.

Here the usual prefix, in code page 936, with Thai, hangul and an emoji (run_e2e.sh
test_exact_reading.py); test_exact_reading_1252.py runs the same scenarios with Chinese
paths in a prefix whose ANSI code page is 1252, as on an English-language Windows. A
class run in another code page than its own is a failure, not a skip: it would prove
nothing.

    SETEDITOR_EXE        the program to run (the x64 build under wine64)
    STANDIN_EDITOR_EXE   the stand-in editor (repair's old and new versions)
    REGSAVE_EXE          the tool that saves registry trees to files (same architecture)
    WINE                 the Wine loader (default: wine64)
"""

import json
import os
import re
import shutil
import tempfile
import unittest

import test_changes  # the looks at the trees (module only: its tests stay its own)
from test_console import EXE, REGSAVE, batched, command, delete, drive_c, put, reg, run_seteditor, wine  # noqa: E402
from test_editors import STANDIN, host_path, place_standin  # noqa: E402

SFA_M = r"HKLM\Software\Classes\SystemFileAssociations"
SFA_U = r"HKCU\Software\Classes\SystemFileAssociations"
OLD = r"C:\Program Files\Adobe\Adobe Photoshop 2024\Photoshop.exe"
NEW = r"C:\Program Files\Adobe\Adobe Photoshop 2025\Photoshop.exe"


def ansi_code_page():
    """The prefix's ANSI code page, as Wine wrote it when it made the prefix from the
    locale (each run_e2e.sh makes its prefix and starts its server with the same one)."""
    _, out, _ = wine("reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage", "/v", "ACP")
    found = re.search(rb"ACP\s+REG_SZ\s+(\d+)", out)
    return int(found.group(1)) if found else 0


def reg_text(text):
    """A string as a .reg file writes it between its quotes."""
    return text.replace("\\", "\\\\").replace('"', '\\"')


class ExactReading:
    """The scenarios; each subclass names its code page and its paths."""

    CODE_PAGE = None
    EDITORS = ()   # paths set writes in UTF-16, each made on disk
    ARGUMENTS = ""  # arguments of a command that repair must keep as they are
    GONE = ""      # a program that is not there, in a folder the code page cannot name
    NEWER = ""     # a newer Photoshop.exe, installed in a folder the code page cannot name
    APP_PATHS_NAME = ""  # an App Paths key named in a script the code page lacks

    @classmethod
    def setUpClass(cls):
        if not EXE or not os.path.isfile(EXE):
            raise unittest.SkipTest("SETEDITOR_EXE is not set")
        if not STANDIN or not os.path.isfile(STANDIN):
            raise unittest.SkipTest("STANDIN_EDITOR_EXE is not set")
        if not REGSAVE:
            raise AssertionError("REGSAVE_EXE is not set")
        found = ansi_code_page()
        if found != cls.CODE_PAGE:
            raise AssertionError("the prefix's code page is %d, not %d" % (found, cls.CODE_PAGE))
        for editor in cls.EDITORS:
            path = host_path(editor)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"MZ")
        cls.folder = tempfile.mkdtemp(prefix="seteditor-exact.")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    setUp = test_changes.ChangesTest.setUp
    user_undo_file = staticmethod(test_changes.ChangesTest.user_undo_file)
    classes = test_changes.ChangesTest.classes
    export = test_changes.ChangesTest.export
    status = test_changes.ChangesTest.status
    place = staticmethod(test_changes.ChangesTest.place)

    def run_program(self, *args):
        return run_seteditor(self, *args)

    def test_status_check_and_export_give_back_what_set_wrote(self):
        for editor in self.EDITORS:
            with self.subTest(editor=editor):
                self.setUp()
                code, _, err = self.run_program("set", editor, "--types", "tga,dds")
                self.assertEqual(code, 0, err)
                written = (command(editor) + "\0").encode("utf-16-le")
                # What set wrote, as the reg tool exports it: UTF-16, as typed.
                self.assertIn(('@="%s"' % reg_text(command(editor))).encode("utf-16-le"), self.export(SFA_M, "set"))

                entries = self.status()
                for extension in (".tga", ".dds"):
                    entry = entries[extension]
                    self.assertEqual((entry["command"], entry["program"], entry["programExists"]),
                                     (command(editor), editor, True), extension)
                    place = self.place(entry, "machineExtension")
                    self.assertEqual((place["text"], place["bytes"]), (command(editor), written.hex()), extension)
                code, out, _ = self.run_program("status", "--types", "tga")
                self.assertIn(editor, out)
                code, out, _ = self.run_program("check", editor, "--types", "tga,dds")
                self.assertEqual(code, 0, out)

                # export's file, imported, gives what set gave.
                ours = self.classes("set")
                exported = os.path.join(self.folder, "setting.reg")
                code, _, err = self.run_program("export", editor, "--reg", test_changes.windows_path(exported),
                                                "--types", "tga,dds")
                self.assertEqual(code, 0, err)
                code, _, err = self.run_program("restore")
                self.assertEqual(code, 0, err)
                reg("import", test_changes.windows_path(exported))
                self.assertEqual(self.classes("imported"), ours)

    def test_repair_keeps_the_arguments_exactly_and_names_what_it_cannot_mend(self):
        place_standin(OLD, (25, 12, 0, 0))
        place_standin(NEW, (26, 1, 0, 0))
        with batched():
            put(r"HKLM\SOFTWARE\Adobe\Photoshop\150.0", r"C:\Program Files\Adobe\Adobe Photoshop 2024" + "\\",
                "ApplicationPath")
            put(r"HKLM\SOFTWARE\Adobe\Photoshop\160.0", r"C:\Program Files\Adobe\Adobe Photoshop 2025" + "\\",
                "ApplicationPath")
            put(SFA_M + r"\.tga\Shell\edit\Command", '"%s" %s "%%1"' % (OLD, self.ARGUMENTS))
            put(SFA_M + r"\.dds\Shell\edit\Command", command(self.GONE))
        os.remove(host_path(OLD))

        entries = self.status()
        self.assertEqual((entries[".tga"]["programExists"], entries[".dds"]["program"],
                          entries[".dds"]["programExists"]), (False, self.GONE, False))
        replacement = entries[".tga"]["replacement"]
        self.assertEqual(replacement["path"].lower(), NEW.lower(), entries[".tga"])
        repaired = '"%s" %s "%%1"' % (replacement["path"], self.ARGUMENTS)
        self.assertEqual(replacement["command"], repaired)

        code, out, err = self.run_program("repair", "--types", "tga,dds", "--json")
        self.assertEqual(code, 0, err)
        result = json.loads(out)
        self.assertEqual((result["result"], len(result["repaired"])), ("changed", 1), out)
        self.assertEqual([item["program"] for item in result["unrepaired"]], [self.GONE])
        self.assertIn(('@="%s"' % reg_text(repaired)).encode("utf-16-le"), self.export(SFA_M, "repaired"))
        place = self.place(self.status()[".tga"], "machineExtension")
        self.assertEqual(place["bytes"], (repaired + "\0").encode("utf-16-le").hex())

        code, _, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        self.assertEqual(self.status()[".tga"]["command"], '"%s" %s "%%1"' % (OLD, self.ARGUMENTS))

    def test_repair_moves_to_a_newer_version_in_a_folder_the_code_page_cannot_name(self):
        # The newer version under a version key of its own, as the yearly editors install
        # them; it is the newest there, whatever another scenario left, and gone after.
        place_standin(OLD, (25, 12, 0, 0))
        place_standin(self.NEWER, (27, 0, 0, 0))
        self.addCleanup(os.remove, host_path(self.NEWER))
        key = r"HKLM\SOFTWARE\Adobe\Photoshop\170.0"
        self.addCleanup(delete, key)
        with batched():
            put(key, self.NEWER[:self.NEWER.rindex("\\") + 1], "ApplicationPath")
            put(SFA_M + r"\.tga\Shell\edit\Command", command(OLD))
        os.remove(host_path(OLD))

        code, out, err = self.run_program("editors", "--json")
        self.assertEqual(code, 0, err)
        rows = [row for row in json.loads(out)["editors"] if row["path"] == self.NEWER]
        self.assertEqual([(row["exists"], row["version"]) for row in rows], [(True, "27.0.0.0")], out)

        replacement = self.status()[".tga"]["replacement"]
        self.assertEqual(replacement["path"], self.NEWER, replacement)
        code, out, err = self.run_program("repair", "--types", "tga", "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual(len(json.loads(out)["repaired"]), 1, out)
        repaired = command(self.NEWER)
        self.assertIn(('@="%s"' % reg_text(repaired)).encode("utf-16-le"), self.export(SFA_M, "repaired"))
        place = self.place(self.status()[".tga"], "machineExtension")
        self.assertEqual(place["bytes"], (repaired + "\0").encode("utf-16-le").hex())

        code, _, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        self.assertEqual(self.status()[".tga"]["command"], command(OLD))

    def test_editors_lists_a_program_under_an_app_paths_key_the_code_page_cannot_name(self):
        # Listed through the A functions its name was "?", and that key was not there.
        key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths" + "\\" + self.APP_PATHS_NAME
        self.addCleanup(delete, key)
        put(key, self.EDITORS[0])
        code, out, err = self.run_program("editors", "--json")
        self.assertEqual(code, 0, err)
        rows = [row for row in json.loads(out)["editors"]
                if row["path"] == self.EDITORS[0] and "appPaths" in [place["place"] for place in row["places"]]]
        self.assertEqual([row["exists"] for row in rows], [True], out)


class CodePage936Test(ExactReading, unittest.TestCase):
    CODE_PAGE = 936
    # Thai and hangul, then an emoji beside a blank: none of them in code page 936.
    EDITORS = ("C:\\ทดสอบ\\편집기.exe", "C:\\Tools\\😀 art\\editor.exe")
    ARGUMENTS = '--title "ทดสอบ 편집 😀"'
    GONE = "C:\\ทดสอบ\\ไม่มี.exe"
    NEWER = "C:\\ทดสอบ\\편집 😀 2026\\Photoshop.exe"
    APP_PATHS_NAME = "편집기.exe"


if __name__ == "__main__":
    unittest.main(verbosity=2)
