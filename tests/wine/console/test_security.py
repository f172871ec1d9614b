"""End-to-end tests of what a standard user could steer in an administrator's run, under
Wine (run_e2e.sh test_security.py): the machine's undo folder and a program others can
change as the machine-wide edit command.

    SETEDITOR_EXE   the program to run (the x64 build under wine64)
    WINE            the Wine loader (default: wine64)

Wine derives a file's owner and DACL from its Unix owner and permissions, measured in a
fresh prefix: everything is owned by the running user (S-1-5-21-0-0-0-1000, a member of
Administrators), who has full control beside SYSTEM; the permissions for others become an
ACE for Everyone (S-1-1-0): read for 0755, (A;OICI;0x1301ff;;;WD) once writable for
others. So "writable for others" on the Linux side is "Everyone may change it" here.
"""

import json
import os
import shutil
import stat
import unittest

from test_console import batched, delete, drive_c, put  # noqa: E402
import test_changes  # noqa: E402
from test_changes import SFA_M, SFA_U  # noqa: E402

EDITOR = r"C:\Tools\Editor\editor.exe"
UNDO_FOLDER = r"C:\ProgramData\SetImageEditor"
UNDO_FILE = UNDO_FOLDER + r"\undo-machine.reg"
EVERYONE = "S-1-1-0"


def linux(path):
    return drive_c(*path[3:].split("\\"))


def writable_for_others(path, writable):
    mode = os.stat(linux(path)).st_mode
    os.chmod(linux(path), mode | stat.S_IWOTH if writable else mode & ~stat.S_IWOTH)


class SecurityTest(unittest.TestCase):
    # The prefix's set-up, the program's run and the registry's export as set and restore
    # have them.
    run_program = test_changes.ChangesTest.run_program
    export = test_changes.ChangesTest.export

    @classmethod
    def setUpClass(cls):
        test_changes.ChangesTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        test_changes.ChangesTest.tearDownClass.__func__(cls)

    def setUp(self):
        with batched():
            for root in (SFA_M, SFA_U):
                delete(root)
            put(SFA_M + r"\.tga\Shell\view\command", 'viewer.exe "%1"')
            put(SFA_M + r"\image\shell\edit\command", '"%systemroot%\\system32\\mspaint.exe" "%1"',
                kind="REG_EXPAND_SZ")
        shutil.rmtree(linux(UNDO_FOLDER), ignore_errors=True)
        os.chmod(linux(r"C:\Tools\Editor"), 0o755)

    def assert_refused(self, code, out, err, named, before):
        self.assertEqual(code, 8, err)
        self.assertEqual(out, "")
        self.assertIn(named + " 除管理员外还可以修改它的: Everyone (%s)" % EVERYONE, err)
        self.assertEqual(self.export(SFA_M, "refused"), before)

    def test_restore_and_set_refuse_an_undo_folder_others_can_write(self):
        code, _, err = self.run_program("set", EDITOR)
        self.assertEqual(code, 0, err)
        with open(linux(UNDO_FILE), "rb") as f:
            undo = f.read()
        after_set = self.export(SFA_M, "set")
        for path in (UNDO_FOLDER, UNDO_FILE):
            writable_for_others(path, True)
            code, out, err = self.run_program("restore")
            self.assert_refused(code, out, err, path, after_set)
            self.assertIn("修复: ", err)
            writable_for_others(path, False)
        self.assertEqual(sorted(os.listdir(linux(UNDO_FOLDER))), ["undo-machine.reg"])
        with open(linux(UNDO_FILE), "rb") as f:
            self.assertEqual(f.read(), undo)
        # Back to the folder's own permissions, the same run passes.
        code, out, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        self.assertIn("撤销文件已应用并改名为", out)

    def test_set_refuses_a_folder_someone_made_before_it(self):
        os.makedirs(linux(UNDO_FOLDER))
        os.chmod(linux(UNDO_FOLDER), 0o777)
        before = self.export(SFA_M, "before")
        code, out, err = self.run_program("set", EDITOR)
        self.assert_refused(code, out, err, UNDO_FOLDER, before)
        self.assertEqual(os.listdir(linux(UNDO_FOLDER)), [])
        os.chmod(linux(UNDO_FOLDER), 0o750)
        code, _, err = self.run_program("set", EDITOR)
        self.assertEqual(code, 0, err)

    def test_a_program_in_a_folder_others_can_write(self):
        writable_for_others(r"C:\Tools\Editor", True)
        before = self.export(SFA_M, "before")
        code, out, err = self.run_program("set", EDITOR, "--machine")
        self.assert_refused(code, out, err, r"C:\Tools\Editor", before)
        self.assertIn("--allow-writable", err)
        self.assertFalse(os.path.exists(linux(UNDO_FOLDER)))
        # An administrator may insist; status and check then tell who can change it.
        code, out, err = self.run_program("set", EDITOR, "--allow-writable", "--types", "tga,dds", "--json")
        self.assertEqual((code, json.loads(out)["result"]), (0, "changed"), err)
        self.assertIn("警告: EDITOR 可被管理员以外的人修改 (--allow-writable): " + EDITOR, err)
        code, out, err = self.run_program("status", "--json")
        self.assertEqual(code, 0, err)
        tga = next(e for e in json.loads(out)["extensions"] if e["extension"] == ".tga")
        self.assertEqual((tga["program"], tga["fine"]), (EDITOR, False))
        self.assertEqual([(w["path"], w["kind"], w["sid"]) for w in tga["writableBy"]],
                         [(r"C:\Tools\Editor", "allowed", EVERYONE)])
        code, out, _ = self.run_program("check", EDITOR, "--types", "tga,dds")
        self.assertEqual(code, 1, out)
        self.assertIn(".tga: 启动的程序可被管理员以外的人修改:", out)
        writable_for_others(r"C:\Tools\Editor", False)
        code, out, _ = self.run_program("check", EDITOR, "--types", "tga,dds")
        self.assertEqual(code, 0, out)
        # The user's own command runs in the user's session alone: no check.
        writable_for_others(r"C:\Tools\Editor", True)
        code, _, err = self.run_program("set", EDITOR, "--user", "--types", "tga")
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
