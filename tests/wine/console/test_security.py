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
import subprocess
import unittest

import harness

from test_console import EXE, batched, delete, drive_c, put, reg, wine, _server  # noqa: E402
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


def files_below(*paths):
    """Every file and link below the folders (Windows paths), by path, with its bytes or
    where the link leads: what a refused run must leave exactly as it was."""
    found = {}
    for path in paths:
        for folder, folders, files in os.walk(linux(path)):
            for name in folders + files:
                full = os.path.join(folder, name)
                if os.path.islink(full):
                    found[full] = "-> " + os.readlink(full)
                elif os.path.isfile(full):
                    with open(full, "rb") as f:
                        found[full] = f.read()
    return found


LINK = "链接 (重解析点)"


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


class WholePathTest(unittest.TestCase):
    """Every folder from the program or the undo folder up to the root, links on the way,
    drives that are not this computer's own disk, and where the machine's undo folder is.
    Wine shows a Unix symbolic link to a folder as a reparse point (0x410)."""
    run_program = SecurityTest.run_program
    export = SecurityTest.export

    @classmethod
    def setUpClass(cls):
        test_changes.ChangesTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        test_changes.ChangesTest.tearDownClass.__func__(cls)

    def setUp(self):
        SecurityTest.setUp(self)
        os.chmod(linux("C:\\Tools"), 0o755)
        for link in (r"C:\Tools\Linked", UNDO_FOLDER):
            if os.path.islink(linux(link)):
                os.remove(linux(link))
        for folder in (r"C:\OwnerOnly", r"C:\Elsewhere"):
            shutil.rmtree(linux(folder), ignore_errors=True)

    def assert_left_alone(self, code, out, err, named, why, before, folders):
        self.assertEqual(code, 8, err)
        self.assertEqual(out, "")
        self.assertIn(named + " 除管理员外还可以修改它的: " + why, err)
        self.assertIn("修复: ", err)
        self.assertEqual(self.export(SFA_M, "refused"), before[0])
        self.assertEqual(files_below(*folders), before[1])

    def test_a_grandparent_others_can_change(self):
        # C:\Tools 0777: Everyone may rename C:\Tools\Editor away and make another.
        os.chmod(linux("C:\\Tools"), 0o777)
        folders = (r"C:\Tools", r"C:\ProgramData")
        before = (self.export(SFA_M, "before"), files_below(*folders))
        code, out, err = self.run_program("set", EDITOR, "--machine")
        self.assert_left_alone(code, out, err, r"C:\Tools", "Everyone (%s): 删除, 删除子项" % EVERYONE, before, folders)
        self.assertNotIn(r"C:\Tools\Editor 除", err)
        # Insisted on, status names the folder and the rights.
        code, _, err = self.run_program("set", EDITOR, "--allow-writable", "--types", "tga")
        self.assertEqual(code, 0, err)
        code, out, err = self.run_program("status", "--json")
        tga = next(e for e in json.loads(out)["extensions"] if e["extension"] == ".tga")
        self.assertEqual([(w["path"], w["kind"], w["sid"], w["rights"]) for w in tga["writableBy"]],
                         [(r"C:\Tools", "allowed", EVERYONE, "0x00010040")])
        os.chmod(linux("C:\\Tools"), 0o755)
        code, _, err = self.run_program("set", EDITOR, "--machine")
        self.assertEqual(code, 0, err)

    def test_a_linked_undo_folder(self):
        # Made before the first run, to a folder only its owner can write: every check of
        # the target would pass, and the link could be pointed elsewhere later.
        os.makedirs(linux(r"C:\OwnerOnly"))
        os.chmod(linux(r"C:\OwnerOnly"), 0o700)
        os.symlink(linux(r"C:\OwnerOnly"), linux(UNDO_FOLDER))
        folders = (r"C:\OwnerOnly", r"C:\ProgramData")
        before = (self.export(SFA_M, "before"), files_below(*folders))
        for args in (("set", EDITOR), ("restore",), ("export", "--undo", r"C:\OwnerOnly\copy.reg")):
            with self.subTest(args=args):
                code, out, err = self.run_program(*args)
                self.assert_left_alone(code, out, err, UNDO_FOLDER, LINK, before, folders)
        self.assertEqual(os.listdir(linux(r"C:\OwnerOnly")), [])
        os.remove(linux(UNDO_FOLDER))
        code, _, err = self.run_program("set", EDITOR)
        self.assertEqual(code, 0, err)

    def test_a_linked_editor_folder(self):
        os.symlink(linux(r"C:\Tools\Editor"), linux(r"C:\Tools\Linked"))
        linked = r"C:\Tools\Linked\editor.exe"
        folders = (r"C:\Tools", r"C:\ProgramData")
        before = (self.export(SFA_M, "before"), files_below(*folders))
        code, out, err = self.run_program("set", linked, "--machine")
        self.assert_left_alone(code, out, err, r"C:\Tools\Linked", LINK, before, folders)
        self.assertIn("--allow-writable", err)
        code, _, err = self.run_program("set", linked, "--allow-writable", "--types", "tga")
        self.assertEqual(code, 0, err)
        self.assertIn("警告: EDITOR 可被管理员以外的人修改 (--allow-writable): " + linked, err)

    def test_a_program_on_a_network_drive(self):
        # Drive N: is C:\Tools, of type network. Wine's mount manager reads the drives'
        # types when it starts: the server is started again (the registry server with it).
        dosdevice = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "n:")
        os.symlink("../drive_c/Tools", dosdevice)
        self.addCleanup(os.remove, dosdevice)
        reg("add", r"HKLM\Software\Wine\Drives", "/v", "n:", "/d", "network", "/f")
        self.addCleanup(reg, "delete", r"HKLM\Software\Wine\Drives", "/v", "n:", "/f")
        _server.close()
        server = os.environ.get("WINESERVER", "wineserver")
        subprocess.run([server, "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([server, "-w"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([server, "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's services start now, with nothing of ours open: they outlive the program
        # that starts them and would keep its output open.
        harness.run(["cmd.exe", "/c", "exit"], timeout=120, keep_output=False)
        folders = (r"C:\Tools", r"C:\ProgramData")
        before = (self.export(SFA_M, "before"), files_below(*folders))
        code, out, err = self.run_program("set", r"N:\Editor\editor.exe", "--machine")
        self.assert_left_alone(code, out, err, "N:\\", "不是本机固定磁盘的驱动器 (映射的网络驱动器或可移动磁盘),类型 4",
                               before, folders)
        # The same file through C: is this computer's own disk.
        code, _, err = self.run_program("set", EDITOR, "--machine", "--types", "tga")
        self.assertEqual(code, 0, err)

    def test_an_environment_whose_program_data_points_elsewhere(self):
        # A Windows parent's environment passes on to its child (Wine sets ProgramData
        # from its registry only for a process started from Linux).
        os.makedirs(linux(r"C:\Elsewhere"))
        program = "Z:" + os.path.abspath(EXE).replace("/", "\\")
        # (Neither path holds a blank: cmd would need quotes Wine cannot pass to it.)
        code, out, err = wine("cmd.exe", "/c", "set ProgramData=C:\\Elsewhere&& %s set %s --types tga" % (program, EDITOR))
        self.assertEqual(code, 0, err)
        self.assertIn(UNDO_FILE, out.decode("utf-8"))
        self.assertTrue(os.path.isfile(linux(UNDO_FILE)))
        self.assertEqual(files_below(r"C:\Elsewhere"), {})
        # The proof that the variable is what the child's environment holds.
        code, out, _ = wine("cmd.exe", "/c", "set ProgramData=C:\\Elsewhere&& set ProgramData")
        self.assertIn(b"ProgramData=C:\\Elsewhere", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
