"""End-to-end tests of both buttons: the real program under Wine in a fresh prefix,
driven with real clicks and key presses, its boxes read with inspect.exe and the
registry read back with the system's reg tool and with regvalue.exe (exact bytes).

Runs in both tiers: the 64-bit build under wine64 (run_e2e.sh makes the prefix), and
the shipped 32-bit exe under WoW64 in the guest (tests/guest), each with its own build
of the tools. Needs APP_EXE, INSPECT_EXE, REGVALUE_EXE and PLANTED_REG_EXE (set by
CMake).
"""

import os
import shutil
import time
import unittest

import harness
from harness import child

TITLE = "请用管理员打开我"
INFO = "信息："
DIALOG_TITLE = "请选择默认图片修改软件"
BUTTON1_ID, BUTTON2_ID = 103, 104

TGA_KEY = r"SystemFileAssociations\.tga\Shell\edit\Command"
IMAGE_KEY = r"SystemFileAssociations\image\shell\edit\command"
DDS_KEY = r"SystemFileAssociations\.dds\Shell\edit\Command"
PAINT = '"%systemroot%\\system32\\mspaint.exe" "%1"'
# Another program's verb beside ours under the same Shell keys; restoring must keep it.
OTHER_VERB_KEYS = (r"SystemFileAssociations\.tga\Shell\convert\command",
                   r"SystemFileAssociations\.dds\Shell\convert\command")
OTHER_VERB = '"C:\\tex\\convert.exe" "%1"'
EDIT_KEYS = (r"SystemFileAssociations\.tga\Shell\edit", r"SystemFileAssociations\.dds\Shell\edit")
MARKER = "planted-reg-ran.txt"
# The editor's folder has a space in its name: the command must quote the path.
EDITORS = "image editors"

SET_SUCCEEDED = ["设定tga默认编辑程序成功", "设定jpg,png,bmp默认编辑程序成功", "设定dds默认编辑程序成功"]


def drive_c(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


def wine(*args, timeout=60):
    """A set-up or inspection program (the reg tool, regvalue) run to its end."""
    code, out, _ = harness.run(args, timeout=timeout)
    return code, out.decode("gbk", errors="replace")


def view_option(view):
    return {64: [], 32: ["--32"], "own": ["--own"]}[view]


def read_values(*queries):
    """The default values of HKCR\\key for (key, view) pairs, all read by one regvalue
    process (under an emulated CPU each Wine process costs seconds): its raw answers, in
    order. view 64 is the 64-bit view; 32: asked for the 32-bit view; "own": regvalue's
    own view, which is the 32-bit one in the WoW64 tier."""
    args = []
    for key, view in queries:
        args += view_option(view) + [key]
    _, out = wine(os.environ["REGVALUE_EXE"], *args)
    answers = [line.strip() for line in out.splitlines() if line.strip()]
    if len(answers) != len(queries):
        raise harness.HarnessError("regvalue answered %r to %r" % (answers, queries))
    return answers


def parse_stored(answer):
    """(type, bytes) of a regvalue answer, or None for no key or no value."""
    if not answer.startswith("type "):
        return None
    fields = answer.split()
    return int(fields[1]), bytes.fromhex(fields[3]) if len(fields) > 3 else b""


def stored_values(*keys, view=64):
    return [parse_stored(answer) for answer in read_values(*[(key, view) for key in keys])]


def keys_exist(*keys, view=64):
    return [answer != "no key" for answer in read_values(*[(key, view) for key in keys])]


def reg_query_default(key):
    """What "reg query HKCR\\key /ve" shows for the default value: (type name, data)."""
    code, out = wine("reg", "query", "HKEY_CLASSES_ROOT\\" + key, "/ve")
    if code != 0:
        return None
    for line in out.splitlines():
        fields = line.strip().split("    ")
        if len(fields) == 3 and fields[1].startswith("REG_"):
            return fields[1], fields[2]
    return None


def wait_gone(window, timeout=10):
    code, _ = harness.inspect("--wait-gone", window["hwnd"], "--timeout", int(harness.scaled(timeout) * 1000),
                              timeout=timeout + 30)
    if code != 0:
        raise harness.HarnessError("window %s did not go away" % window["hwnd"])


class CommandsTest(harness.WineTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A program folder with a reg.exe planted beside the program, one without, and
        # the folder of the "editor", where the dialog leaves the current directory and
        # where a reg.exe is planted too.
        for folder in ("planted", "clean", EDITORS):
            shutil.rmtree(drive_c(folder), ignore_errors=True)
            os.makedirs(drive_c(folder))
        for folder in ("planted", "clean"):
            shutil.copy(harness.app_exe(), drive_c(folder, "SetImageEditor.exe"))
        shutil.copy(os.environ["PLANTED_REG_EXE"], drive_c("planted", "reg.exe"))
        shutil.copy(os.environ["PLANTED_REG_EXE"], drive_c(EDITORS, "reg.exe"))
        shutil.copy(os.environ["REGVALUE_EXE"], drive_c(EDITORS, "myeditor.exe"))

    def start(self, folder):
        program = harness.Program(drive_c(folder, "SetImageEditor.exe")).start()
        self.addCleanup(program.kill)
        window = program.wait_window(TITLE, timeout=30)
        return program, window

    def read_box(self, program, screenshot=None):
        """Waits for the next message box, checks it, dismisses it with Return; its text."""
        box = program.wait_window(INFO, cls="#32770", timeout=15)
        self.assertEqual(box["owner"], "0x0")
        child(box, cls="Button", text="确定")
        texts = harness.texts(box, cls="Static")
        if screenshot:
            time.sleep(0.3)  # let it paint
            harness.screenshot(box, screenshot)
        self.dismiss(program, box)
        return texts[0] if texts else None

    def dismiss(self, program, box, attempts=5):
        """Return on the box. The reg processes that 按钮1 starts show console windows
        that take the activation from it, sometimes only after it appeared; a user then
        clicks the box first, and so does harness.press (an empty corner of it, never its
        button). A console that took the activation between that click and the key got
        the key instead: the box is still there, and the user presses again."""
        for _ in range(attempts):
            harness.press(box, "Return")
            try:
                wait_gone(box, timeout=2)
                return
            except harness.HarnessError:
                if not any(w["hwnd"] == box["hwnd"] for w in program.windows()):
                    return
        raise harness.HarnessError("the box %s did not go away with Return" % box["hwnd"])

    def assert_no_more_boxes(self, program):
        time.sleep(1.0)
        self.assertEqual([w for w in program.windows() if w["class"] == "#32770"], [])

    def click_button(self, program, control_id):
        harness.click(child(program.window(), id=control_id))

    def open_dialog(self, program, screenshot=None):
        self.click_button(program, BUTTON2_ID)
        dialog = program.wait_window(DIALOG_TITLE, cls="#32770", timeout=20)
        if screenshot:
            time.sleep(0.5)
            harness.screenshot(dialog, screenshot)
        return dialog

    def wait_deleted(self, keys, planted_in):
        """Waits for the reg processes that 按钮1 starts to delete the keys. A reg.exe
        planted in that folder only leaves its mark: once the system's reg tool has
        deleted every key, each process that was started has run, and the mark would be
        there already had one of them been the planted one."""
        marker = drive_c(planted_in, MARKER)
        def deleted():
            self.assertFalse(os.path.exists(marker), "the planted reg.exe ran")
            return not any(keys_exist(*keys))
        harness.wait_until(deleted, timeout=30, message="the reg processes to delete %s" % (keys,))
        self.assertFalse(os.path.exists(marker), "the planted reg.exe ran")

    # --------------------------------------------------------------------------------

    def test_set_editor_restore_and_restore_again(self):
        program, _ = self.start("clean")
        dialog = self.open_dialog(program, screenshot="commands-open-dialog.png")
        # The dialog starts in "C:": the user goes into C:\image editors (which moves the
        # current directory there) and picks the editor; no name needs a shifted key.
        harness.type_text(dialog, EDITORS)
        harness.press(dialog, "Return")
        time.sleep(1.0)
        harness.type_text(dialog, "myeditor.exe")
        harness.press(dialog, "Return")
        wait_gone(dialog)

        messages = [self.read_box(program, screenshot="commands-message-box.png" if i == 0 else None)
                    for i in range(3)]
        self.assertEqual(messages, SET_SUCCEEDED)
        self.assert_no_more_boxes(program)

        command = '"C:\\image editors\\myeditor.exe" "%1"'
        keys = (TGA_KEY, IMAGE_KEY, DDS_KEY)
        answers = read_values(*[(key, view) for key in keys for view in (64, "own", 32)])
        for key, (ours, own, asked_32) in zip(keys, zip(*[iter(answers)] * 3)):
            self.assertEqual(parse_stored(ours), (1, command.encode("gbk") + b"\0"), key)
            self.assertEqual(reg_query_default(key), ("REG_SZ", command), key)
            # Wine keeps one SystemFileAssociations for both views (no Wow6432Node
            # copy): a 32-bit program sees the very same value in its own view.
            self.assertEqual(parse_stored(own), parse_stored(ours), key)
            # What an explicit KEY_WOW64_32KEY shows differs between the tiers; the
            # test output keeps it.
            print("\n  %s asked for the 32-bit view: %s" % (key, asked_32), end=" ")

        for key in OTHER_VERB_KEYS:
            code, _ = wine("reg", "add", "HKEY_CLASSES_ROOT\\" + key, "/ve", "/d", OTHER_VERB, "/f")
            self.assertEqual(code, 0)

        # The dialog left the current directory in C:\image editors, where a reg.exe waits.
        self.click_button(program, BUTTON1_ID)
        self.assertEqual(self.read_box(program), "操作完成")
        self.assert_no_more_boxes(program)
        self.wait_deleted(EDIT_KEYS, planted_in=EDITORS)
        # Everything the restore left, read by one process.
        asked = ([(key, view) for key in OTHER_VERB_KEYS for view in (64, "own")] +
                 [(key, view) for view in (64, "own") for key in EDIT_KEYS] +
                 [(IMAGE_KEY, 64), (IMAGE_KEY, "own")])
        answers = dict(zip(asked, read_values(*asked)))
        for key in OTHER_VERB_KEYS:
            self.assertEqual(parse_stored(answers[key, 64]), (1, OTHER_VERB.encode("gbk") + b"\0"), key)
            self.assertEqual(parse_stored(answers[key, "own"]), parse_stored(answers[key, 64]), key)
        for view in (64, "own"):
            for key in EDIT_KEYS:
                self.assertEqual(answers[key, view], "no key", (view, key))
        self.assertEqual(parse_stored(answers[IMAGE_KEY, 64]), (2, PAINT.encode("gbk") + b"\0"))
        self.assertEqual(parse_stored(answers[IMAGE_KEY, "own"]), parse_stored(answers[IMAGE_KEY, 64]))
        self.assertEqual(reg_query_default(IMAGE_KEY), ("REG_EXPAND_SZ", PAINT))

        self.click_button(program, BUTTON1_ID)
        self.assertEqual(self.read_box(program), "您没有改变默认图片打开程序,不需要点此选项")
        self.assert_no_more_boxes(program)

    def test_restore_does_not_start_a_reg_exe_beside_the_program(self):
        # An editor set before (only the probed key matters), then the program started
        # from a folder that holds a reg.exe; it is also the current directory then.
        for key in (TGA_KEY, DDS_KEY):
            code, _ = wine("reg", "add", "HKEY_CLASSES_ROOT\\" + key, "/ve", "/d", "x", "/f")
            self.assertEqual(code, 0)
        program, _ = self.start("planted")
        self.click_button(program, BUTTON1_ID)
        self.assertEqual(self.read_box(program), "操作完成")
        self.wait_deleted(EDIT_KEYS, planted_in="planted")

    def test_cancel_shows_one_message_and_changes_nothing(self):
        before = stored_values(TGA_KEY, IMAGE_KEY, DDS_KEY)
        program, _ = self.start("clean")
        dialog = self.open_dialog(program)
        harness.click(child(dialog, id=2, cls="Button"))  # 取消
        wait_gone(dialog)
        self.assertEqual(self.read_box(program), "请选择一个需要指定的图片编辑器")
        self.assert_no_more_boxes(program)
        self.assertEqual(stored_values(TGA_KEY, IMAGE_KEY, DDS_KEY), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
