"""End-to-end tests of seteditor.exe set, restore and export against Wine's registry, in
a prefix made for this run (run_e2e.sh test_changes.py), compared with what Wine's own
reg tool does with the same .reg files.

    SETEDITOR_EXE   the program to run (the x64 build under wine64)
    KEYRIGHTS_EXE   the tool that takes write rights away from a key (same architecture)
    REGSAVE_EXE     the tool that saves registry trees to files (same architecture)
    WINE            the Wine loader (default: wine64)

A run that printed nothing never passes: under wine64 a 32-bit exe does not run and yet
exits with 0.
"""

import glob
import json
import os
import shutil
import tempfile
import unittest

# The registry helpers of the status and check scenario: the same prefix set-up, the same
# retry of a reg process that now and then ends with no output.
from test_console import (EXE, REGSAVE, assert_usage_errors, batched, command, delete, drive_c, put,  # noqa: E402
                          reg, run_seteditor, save_trees, wine)

CLASSES_M = r"HKLM\Software\Classes"
CLASSES_U = r"HKCU\Software\Classes"
SFA_M = CLASSES_M + r"\SystemFileAssociations"
SFA_U = CLASSES_U + r"\SystemFileAssociations"
EDITOR = r"C:\Tools\Editor\editor.exe"
# A path in code page 936: the bytes read back must be those the window stores.
CHINESE_EDITOR = "C:\\工具\\编辑器.exe"
OTHER = r"C:\Other Tools\other.exe"
KEYRIGHTS = os.environ.get("KEYRIGHTS_EXE", "")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class ChangesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not EXE or not os.path.isfile(EXE):
            raise unittest.SkipTest("SETEDITOR_EXE is not set")
        if not REGSAVE:
            raise AssertionError("REGSAVE_EXE is not set")
        # Paint where Windows 10 has it (Wine has none): restore without an undo file writes
        # its command only where it is there.
        cls.paint = drive_c("windows", "system32", "mspaint.exe")
        cls.planted_paint = not os.path.exists(cls.paint)
        for path in (drive_c("Tools", "Editor", "editor.exe"), drive_c("Other Tools", "other.exe"),
                     drive_c("工具", "编辑器.exe"), cls.paint):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"MZ")
        cls.folder = tempfile.mkdtemp(prefix="seteditor-changes.")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)
        # The WoW64 guest runs every module in one prefix: a later one may need Paint gone.
        if cls.planted_paint and os.path.exists(cls.paint):
            os.remove(cls.paint)

    def setUp(self):
        with batched():
            for root in (SFA_M, SFA_U):
                delete(root)
        for folder in (drive_c("ProgramData", "SetImageEditor"),
                       os.path.dirname(self.user_undo_file())):
            if os.path.isdir(folder):
                shutil.rmtree(folder)
            elif os.path.exists(folder):
                os.remove(folder)

    @staticmethod
    def user_undo_file():
        found = glob.glob(drive_c("users", "*", "AppData", "Local"))
        return os.path.join(found[0] if found else drive_c("nowhere"), "SetImageEditor", "undo-user.reg")

    def run_program(self, *args):
        return run_seteditor(self, *args)

    def lived_in(self):
        """The machine's classes with other programs' verbs beside the edit verb and an
        edit command of each kind."""
        with batched():
            put(SFA_M + r"\.tga\Shell\view\command", 'viewer.exe "%1"')
            put(SFA_M + r"\.dds\Shell\convert\command", 'tex.exe /convert "%1"')
            put(SFA_M + r"\.dds\Shell\edit\Command", '"%ProgramFiles%\\Tex\\tex.exe" "%1"', kind="REG_EXPAND_SZ")
            put(SFA_M + r"\image\shell\edit\command", '"%systemroot%\\system32\\mspaint.exe" "%1"',
                kind="REG_EXPAND_SZ")
            put(SFA_M + r"\image\shell\edit", "3", "Flags", kind="REG_DWORD")

    def export(self, key, tag):
        """The key's tree as Wine's reg exports it (bytes), or None when it is absent."""
        path = os.path.join(self.folder, "%s.reg" % tag)
        code, _, _ = wine("reg", "export", key, windows_path(path), "/y", "/reg:64")
        if code != 0:
            return None
        with open(path, "rb") as f:
            return f.read()

    def classes(self, tag):
        """The machine's and the user's SystemFileAssociations trees as Wine's server
        stores them, without the times of last change (None for an absent one), both
        read by one regsave process."""
        return tuple(save_trees([(key, os.path.join(self.folder, "%s-%s.reg" % (tag, scope)))
                                       for key, scope in ((SFA_M, "m"), (SFA_U, "u"))]))

    def status(self):
        code, out, err = self.run_program("status", "--json")
        self.assertEqual(code, 0, err)
        return {entry["extension"].lower(): entry for entry in json.loads(out)["extensions"]}

    @staticmethod
    def place(entry, name):
        return next(p for p in entry["places"] if p["place"] == name)

    # ---- set, status, restore

    def test_set_then_restore_gives_back_the_same_bytes(self):
        for scope in ([], ["--user"]):
            self.setUp()
            self.lived_in()
            before = self.classes("before")
            code, out, err = self.run_program("set", EDITOR, *scope)
            self.assertEqual(code, 0, err)
            self.assertIn("已修改 (changed)", out)
            self.assertNotEqual(self.classes("set"), before)
            code, out, err = self.run_program("set", EDITOR, "--json", *scope)
            self.assertEqual((code, json.loads(out)["result"]), (0, "unchanged"), err)
            code, out, err = self.run_program("restore", *scope)
            self.assertEqual(code, 0, err)
            self.assertEqual(self.classes("after"), before, scope)
            self.assertIn("撤销文件已应用并改名为", out)
            folder = (os.path.dirname(self.user_undo_file()) if scope
                      else drive_c("ProgramData", "SetImageEditor"))
            retired = glob.glob(os.path.join(folder, "undo-*-*T*Z.reg"))
            self.assertEqual(len(retired), 1, os.listdir(folder))

    def test_a_character_the_code_page_lacks_comes_back(self):
        # Thai is not in code page 936: read with the A functions it would come back "?".
        put(SFA_M + r"\.tga\Shell\edit\Command", command("C:\\Tools\\กราฟิก\\แก้ไข.exe"))
        before = self.classes("before")
        # Wine's server writes each character above ASCII as \x and its code in hex.
        self.assertIn("".join("\\x%x" % ord(c) for c in "กราฟิก").encode("ascii"), before[0])
        for args in (("set", EDITOR), ("restore",)):
            code, _, err = self.run_program(*args)
            self.assertEqual(code, 0, err)
        self.assertEqual(self.classes("after"), before)

    def test_set_stores_the_windows_bytes_and_status_sees_them(self):
        code, _, err = self.run_program("set", CHINESE_EDITOR)
        self.assertEqual(code, 0, err)
        # The window's bytes went in; the registry keeps them in UTF-16, and so does bytes.
        expected = (command(CHINESE_EDITOR) + "\0").encode("utf-16-le").hex()
        entries = self.status()
        for extension in (".tga", ".dds"):
            place = self.place(entries[extension], "machineExtension")
            self.assertEqual((place["type"], place["bytes"]), ("REG_SZ", expected), extension)
        code, out, _ = self.run_program("check", CHINESE_EDITOR, "--types", "tga,dds")
        self.assertEqual(code, 0, out)

    def test_an_editor_path_the_code_page_lacks_is_stored_as_typed(self):
        # Thai, hangul and n with a tilde: none of them in code page 936, so they reach the
        # program only in UTF-16, and only the wide call stores them.
        typed = "C:\\Tools\\กราฟิก 도구\\mañana.exe"
        made = drive_c("Tools", "กราฟิก 도구", "mañana.exe")
        too_long = "C:\\" + "a" * 250 + "\\editor.exe"  # 264 characters
        for path in (made, drive_c("a" * 250, "editor.exe")):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"MZ")
        code, _, err = self.run_program("set", typed, "--types", "tga")
        self.assertEqual(code, 0, err)
        # reg export writes the value in UTF-16, as typed; the server's own file escapes it.
        machine = self.export(SFA_M, "typed")
        stored = '@="%s"' % command(typed).replace("\\", "\\\\").replace('"', '\\"')
        self.assertIn(stored.encode("utf-16-le"), machine)
        code, _, err = self.run_program("set", too_long)
        self.assertEqual(code, 2, err)
        self.assertIn("太长", err)
        self.assertNotIn("EDITOR 不存在:", err)

    def test_a_per_user_set_wins_in_status(self):
        self.lived_in()
        put(SFA_M + r"\.tga\Shell\edit\Command", command(EDITOR))
        code, _, err = self.run_program("set", OTHER, "--user", "--types", "tga")
        self.assertEqual(code, 0, err)
        entry = self.status()[".tga"]
        self.assertEqual((entry["winner"], entry["program"]), ("userExtension", OTHER))
        self.assertEqual(self.place(entry, "machineExtension")["text"], command(EDITOR))

    def test_restore_defaults_keeps_other_verbs(self):
        self.lived_in()
        with batched():
            for name in (r".tga\Shell\edit\Command", r".dds\Shell\edit\Command", r"image\shell\edit\command"):
                put(SFA_M + "\\" + name, command(EDITOR))
        code, out, err = self.run_program("restore", "--defaults")
        self.assertEqual(code, 0, err)
        self.assertIn("按系统默认值还原", out)
        after = self.export(SFA_M, "default").decode("utf-16")
        self.assertIn(r"\.tga\Shell\view\command]", after)
        self.assertIn(r"\.dds\Shell\convert\command]", after)
        self.assertNotIn(r"\.tga\Shell\edit", after)
        self.assertNotIn(r"\.dds\Shell\edit", after)
        # Paint's command as REG_EXPAND_SZ: "%systemroot%...
        self.assertIn('command]\r\n@=hex(2):22,00,25,00,73,00,79,00,73,00,74,00,65,00,6d,00,72,00,6f,00,6f,00,74,', after)
        code, out, _ = self.run_program("restore", "--defaults", "--json")
        self.assertEqual((code, json.loads(out)["result"]), (0, "unchanged"))

    def test_restore_twice_keeps_what_the_first_put_back(self):
        # Another program's edit commands of each kind, a REG_EXPAND_SZ one among them:
        # the first restore puts them back exactly; the second finds nothing of set's to
        # undo and changes nothing (what a deployment tool's retry of an uninstall does).
        self.lived_in()
        with batched():
            put(SFA_M + r"\.tga\Shell\edit\Command", '"%ProgramFiles%\\Other\\other.exe" "%1"', kind="REG_EXPAND_SZ")
            put(SFA_U + r"\.dds\Shell\edit\Command", command(OTHER))
        before = self.classes("before")
        for scope in ([], ["--user"]):
            code, _, err = self.run_program("set", EDITOR, *scope)
            self.assertEqual(code, 0, err)
        for scope in ([], ["--user"]):
            code, out, err = self.run_program("restore", *scope)
            self.assertEqual(code, 0, err)
            self.assertIn("撤销文件已应用并改名为", out)
        self.assertEqual(self.classes("restored"), before)
        for scope in ([], ["--user"]):
            code, out, err = self.run_program("restore", *scope)
            self.assertEqual((code, err), (0, ""))
            self.assertIn("没有撤销文件,什么也没改 (unchanged)", out)
            self.assertIn("restore --defaults", out)
            code, out, err = self.run_program("restore", "--json", *scope)
            self.assertEqual(code, 0, err)
            self.assertEqual(json.loads(out), {"result": "unchanged", "scope": "user" if scope else "machine",
                                               "undoFile": None, "reason": "noUndoState"})
        self.assertEqual(self.classes("restored-again"), before)

    # ---- any extension

    def artists_extensions(self):
        """A viewer's open verb for .exr, a paint program's own edit command for .psd, and
        another program's edit verb for .kra, an extension of no perceived type."""
        with batched():
            put(SFA_M + r"\.exr\Shell\open\command", 'viewer.exe "%1"')
            put(SFA_M + r"\.psd\Shell\edit\Command", '"%ProgramFiles%\\Paint\\paint.exe" "%1"',
                kind="REG_EXPAND_SZ")
            put(SFA_M + r"\.kra\shell\edit\command", command(OTHER))

    def test_extensions_set_export_and_restore_exactly(self):
        self.lived_in()
        self.artists_extensions()
        before = self.export(SFA_M, "extensions-before")
        self.assertIsNotNone(before)
        code, out, err = self.run_program("set", EDITOR, "--types", ".PSD,.exr")
        self.assertEqual(code, 0, err)
        for key in (r"\.exr\Shell\edit\Command", r"\.psd\Shell\edit\Command"):
            self.assertIn("已修改 (changed): HKEY_LOCAL_MACHINE\\Software\\Classes\\SystemFileAssociations" + key, out)
        expected = (command(EDITOR) + "\0").encode("utf-16-le").hex()
        entries = self.status()
        for extension in (".psd", ".exr"):
            place = self.place(entries[extension], "machineExtension")
            self.assertEqual((entries[extension]["winner"], place["type"], place["bytes"]),
                             ("machineExtension", "REG_SZ", expected), extension)
        # The other program's extension is shown because it has an edit command.
        self.assertEqual((entries[".kra"]["winner"], entries[".kra"]["program"]), ("machineExtension", OTHER))
        # The window's types were left as they were.
        self.assertEqual(self.place(entries[".dds"], "machineExtension")["type"], "REG_EXPAND_SZ")
        code, out, _ = self.run_program("check", EDITOR, "--types", ".exr,.psd")
        self.assertEqual(code, 0, out)
        code, out, _ = self.run_program("check", EDITOR, "--types", ".psd,tga")
        self.assertEqual(code, 1, out)
        set_tree = self.export(SFA_M, "extensions-set")

        exported = os.path.join(self.folder, "extensions.reg")
        code, _, err = self.run_program("export", EDITOR, "--reg", windows_path(exported), "--types", ".psd,.exr")
        self.assertEqual(code, 0, err)
        with open(exported, "rb") as f:
            text = f.read().decode("utf-16")
        self.assertEqual(text.count("\\Shell\\edit\\Command]"), 2, text)

        code, out, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        self.assertEqual(self.export(SFA_M, "extensions-after"), before)
        # Wine's reg import of the exported file makes set's setting again, byte for byte.
        reg("import", windows_path(exported))
        self.assertEqual(self.export(SFA_M, "extensions-imported"), set_tree)

    def test_reg_import_of_an_undo_file_naming_extensions_gives_what_restore_gives(self):
        # A fresh machine: the file names the absent SystemFileAssociations and, after it,
        # each extension's key, which the reg tool finds gone already.
        code, _, err = self.run_program("set", EDITOR, "--types", ".psd,.exr,tga")
        self.assertEqual(code, 0, err)
        undo = drive_c("ProgramData", "SetImageEditor", "undo-machine.reg")
        with open(undo, "rb") as f:
            saved = f.read()
        text = saved.decode("utf-16")
        for key in ("", r"\.tga", r"\.exr", r"\.psd"):
            self.assertIn("[-HKEY_LOCAL_MACHINE\\Software\\Classes\\SystemFileAssociations%s]\r\n" % key, text)
        code, _, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        ours = self.classes("restored")
        self.assertEqual(self.run_program("set", EDITOR, "--types", ".psd,.exr,tga")[0], 0)
        copy = os.path.join(self.folder, "undo-extensions.reg")
        with open(copy, "wb") as f:
            f.write(saved)
        reg("import", windows_path(copy))
        self.assertEqual(self.classes("imported"), ours)

    def test_restore_leaves_an_edit_verb_another_program_added_since(self):
        # No SystemFileAssociations before the first set: restore removes it again, but
        # not the edit verbs another program has put below it since.
        self.assertIsNone(self.export(SFA_M, "absent"))
        code, _, err = self.run_program("set", EDITOR, "--types", "dds,.psd,.exr")
        self.assertEqual(code, 0, err)
        with batched():
            put(SFA_M + r"\.kra\shell\edit\command", command(OTHER))
            put(SFA_M + r"\.tga\shell\edit\command", command(OTHER))
        code, _, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        entries = self.status()
        self.assertEqual((entries[".kra"]["program"], entries[".tga"]["program"]), (OTHER, OTHER))
        self.assertNotIn(".psd", entries)
        self.assertNotIn(".exr", entries)
        after = self.export(SFA_M, "others-after")
        # The same two verbs put in an absent SystemFileAssociations, and nothing else.
        with batched():
            delete(SFA_M)
            put(SFA_M + r"\.kra\shell\edit\command", command(OTHER))
            put(SFA_M + r"\.tga\shell\edit\command", command(OTHER))
        self.assertEqual(after, self.export(SFA_M, "others-only"))

    # ---- what Wine's own reg import makes of our files

    def test_reg_import_of_the_undo_file_gives_what_restore_gives(self):
        self.lived_in()
        code, _, err = self.run_program("set", EDITOR)
        self.assertEqual(code, 0, err)
        undo = os.path.join(self.folder, "undo-copy.reg")
        code, _, err = self.run_program("export", "--undo", windows_path(undo))
        self.assertEqual(code, 0, err)
        with open(drive_c("ProgramData", "SetImageEditor", "undo-machine.reg"), "rb") as f:
            with open(undo, "rb") as copy:
                self.assertEqual(copy.read(), f.read())
        code, _, err = self.run_program("restore")
        self.assertEqual(code, 0, err)
        ours = self.classes("restored")
        code, _, err = self.run_program("set", EDITOR)
        self.assertEqual(code, 0, err)
        reg("import", windows_path(undo))
        self.assertEqual(self.classes("imported"), ours)

    def test_reg_import_of_the_exported_file_gives_what_set_gives(self):
        for scope in ([], ["--user"]):
            self.setUp()
            self.lived_in()
            exported = os.path.join(self.folder, "setting.reg")
            code, out, err = self.run_program("export", CHINESE_EDITOR, "--reg", windows_path(exported), *scope)
            self.assertEqual(code, 0, err)
            code, _, err = self.run_program("set", CHINESE_EDITOR, *scope)
            self.assertEqual(code, 0, err)
            ours = self.classes("set")
            code, _, err = self.run_program("restore", *scope)
            self.assertEqual(code, 0, err)
            reg("import", windows_path(exported))
            self.assertEqual(self.classes("imported"), ours, scope)

    # ---- refusals

    def test_an_undo_file_that_cannot_be_written_changes_nothing(self):
        self.lived_in()
        before = self.classes("before")
        # A file where the undo folder should be: the folder cannot be made.
        os.makedirs(drive_c("ProgramData"), exist_ok=True)
        with open(drive_c("ProgramData", "SetImageEditor"), "wb") as f:
            f.write(b"x")
        code, out, err = self.run_program("set", EDITOR)
        self.assertEqual(code, 5, out + err)
        self.assertIn("无法写入文件", err)
        self.assertEqual(self.classes("after"), before)

    def deny_writes(self, key):
        """Wine refuses to open the key for writing from now on, as Windows does for a key
        whose permissions shut the user out."""
        code, out, err = wine(KEYRIGHTS, "deny-writes", key)
        self.assertEqual(code, 0, out + err)
        self.addCleanup(wine, KEYRIGHTS, "allow-all", key)

    def others_below_the_edit_verbs(self):
        """Another program's values and keys below the edit verbs, one of them named in a
        script the ANSI code page lacks: restore deletes these trees, and a run refused
        after that must make every one of them again."""
        with batched():
            put(SFA_M + r"\.tga\Shell\edit", "用纹理工具编辑")
            put(SFA_M + r"\.tga\Shell\edit", r"%ProgramFiles%\Tex\tex.exe,0", "Icon", kind="REG_EXPAND_SZ")
            put(SFA_M + r"\.tga\Shell\edit\DropTarget", "{0D1E5F9A-1}", "Clsid")
            put(SFA_M + r"\.dds\Shell\edit", "ไทย", "แก้ไข")
            put(SFA_M + r"\.dds\Shell\edit\ddeexec\topic", "System")

    def assert_refused_and_put_back(self, args, key, before):
        code, out, err = self.run_program(*args)
        self.assertEqual(code, 4, out + err)
        self.assertIn("修改被拒绝: HKEY_LOCAL_MACHINE\\Software\\Classes\\SystemFileAssociations\\" + key
                      + " 错误代码 5 ", err)
        self.assertIn("注册表已恢复到运行前的样子。", err)
        self.assertEqual(self.classes("after"), before)

    def test_a_write_refused_by_the_registry_midway_puts_everything_back(self):
        self.assertTrue(KEYRIGHTS, "KEYRIGHTS_EXE is not set")
        with self.subTest("set: .tga written, .dds refused"):
            self.lived_in()
            self.deny_writes(SFA_M + r"\.dds\Shell\edit\Command")
            before = self.classes("before")
            self.assert_refused_and_put_back(["set", EDITOR], r".dds\Shell\edit\Command", before)
            self.assertFalse(os.path.exists(drive_c("ProgramData", "SetImageEditor", "undo-machine.reg")))

        with self.subTest("restore --defaults: two edit verb trees deleted, Paint refused"):
            self.setUp()
            self.lived_in()
            with batched():
                for name in (r".tga\Shell\edit\Command", r".dds\Shell\edit\Command", r"image\shell\edit\command"):
                    put(SFA_M + "\\" + name, command(EDITOR))
            self.others_below_the_edit_verbs()
            self.deny_writes(SFA_M + r"\image\shell\edit\command")
            before = self.classes("before")
            self.assert_refused_and_put_back(["restore", "--defaults"], r"image\shell\edit\command", before)

        with self.subTest("restore from the undo file: the .tga edit verb deleted, .dds refused"):
            self.setUp()
            self.lived_in()
            self.assertEqual(self.run_program("set", EDITOR)[0], 0)
            self.others_below_the_edit_verbs()
            self.deny_writes(SFA_M + r"\.dds\Shell\edit\Command")
            undo = drive_c("ProgramData", "SetImageEditor", "undo-machine.reg")
            with open(undo, "rb") as f:
                saved = f.read()
            before = self.classes("before")
            self.assert_refused_and_put_back(["restore"], r".dds\Shell\edit\Command", before)
            with open(undo, "rb") as f:
                self.assertEqual(f.read(), saved)

    def test_a_damaged_undo_file_is_refused(self):
        self.lived_in()
        self.assertEqual(self.run_program("set", EDITOR)[0], 0)
        path = drive_c("ProgramData", "SetImageEditor", "undo-machine.reg")
        with open(path, "rb") as f:
            good = f.read()
        before = self.classes("before")
        for damaged in (good.decode("utf-16").encode("utf-8"), good[:len(good) // 2 + 1],
                        good.replace("SystemFileAssociations".encode("utf-16-le"),
                                     "SystemFileAssociationz".encode("utf-16-le"))):
            with open(path, "wb") as f:
                f.write(damaged)
            code, _, err = self.run_program("restore")
            self.assertEqual(code, 5, err)
            self.assertIn("撤销文件已损坏", err)
            self.assertEqual(self.classes("after"), before)

    def test_bad_arguments_exit_with_two_and_help_lists_every_code(self):
        assert_usage_errors(self, (["set"], ["set", "editor.exe"], ["set", EDITOR, "--user", "--machine"],
                                   ["set", r"C:\Nowhere\x.exe"], ["restore", "--types", "tga"], ["set", EDITOR, "--defaults"], ["export", EDITOR],
                                   ["export", "--reg"], ["set", EDITOR, "--types", "gif"],
                                   ["set", EDITOR, "--types", ".ps d"], ["export", EDITOR, "--reg", "C:\\e.reg",
                                   "--types", r".psd\shell"], ["check", EDITOR, "--types", ".p*d"],
                                   ["status", "--types", "tga,.a.b"]), range(9))


if __name__ == "__main__":
    unittest.main(verbosity=2)
