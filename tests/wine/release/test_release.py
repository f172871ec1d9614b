"""The release as a user gets it: the zip unpacked with this machine's own tools (Python's
zipfile) into a folder on the C: drive whose name holds Chinese characters and a space,
checked with sha256sum, and both programs started from there. Runs in both tiers:

    RELEASE_ZIP   the zip to unpack: in the WoW64 guest the release zip itself, with
                  the shipped 32-bit exes; under wine64 one packed the same way
                  (scripts/pack_release.py) around the 64-bit build, which wine64 runs
    WINE, WINEPREFIX, DISPLAY, INSPECT_EXE   as for every end-to-end test (harness.py)
"""

import os
import re
import shutil
import subprocess
import unittest
import zipfile

import harness

TITLE = "请用管理员打开我"
GUIDE = "使用说明.txt"
ENTRIES = ["README-admin.txt", "SHA256SUMS", "SetImageEditor.exe", "seteditor.exe", GUIDE]
# Where an artist might unpack it: Chinese characters and a space in the name.
FOLDER = "美术 工具"
# The first two lines of status: the extensions with a problem, then the fine ones.
PROBLEM_GROUP = "有问题: "
FINE_GROUP = "正常: "


def release_zip():
    path = os.environ.get("RELEASE_ZIP")
    if not path or not os.path.isfile(path):
        raise harness.HarnessError("RELEASE_ZIP does not name the release zip: %r" % path)
    return path


class UnpackedRelease(harness.WineTestCase):
    """One unpacked copy for all the cases; the folder goes again at the end."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.zip = release_zip()
        match = re.fullmatch(r"SetImageEditor-(\d+\.\d+\.\d+)\.zip", os.path.basename(cls.zip))
        if not match:
            raise harness.HarnessError("not the name of a release zip: %s" % cls.zip)
        cls.version = match.group(1)
        cls.folder = os.path.join(os.environ["WINEPREFIX"], "drive_c", FOLDER)
        cls.windows_folder = "C:\\" + FOLDER
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(cls.folder)
        with zipfile.ZipFile(cls.zip) as archive:
            archive.extractall(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def guide(self):
        # newline="": the guide's CRLF as it is, as in a button's two-line caption.
        with open(os.path.join(self.folder, GUIDE), encoding="utf-8-sig", newline="") as f:
            return f.read()

    def run_console(self, *args):
        # As a user types it in the folder: the Windows path, Chinese characters and all.
        code, out, err = harness.run([self.windows_folder + "\\seteditor.exe"] + list(args), under_test=True,
                                     timeout=120, cwd=self.folder)
        return code, out.decode("utf-8"), err.decode("utf-8", "replace")

    def test_unpacks_to_the_release_files_under_their_own_names_and_verifies(self):
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(ENTRIES))
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=self.folder, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_window_starts_from_there_with_the_buttons_the_guide_names(self):
        exe = os.path.join(self.folder, "SetImageEditor.exe")
        program = harness.Program(exe, cwd=self.folder).start()
        self.addCleanup(program.kill)
        window = program.wait_window(TITLE, timeout=60)
        self.assertEqual(harness.host_process_bits("SetImageEditor.exe"), {harness.pe_bits(exe)})
        captions = harness.texts(window, cls="Button")
        self.assertEqual(len(captions), 2, captions)
        guide = self.guide()
        for caption in captions + [window["text"]]:
            self.assertIn(caption, guide)
        harness.screenshot(window, "release-unpacked.png")

    def test_console_program_runs_from_there(self):
        code, out, err = self.run_console("--version")
        self.assertEqual((code, out, err), (0, "seteditor %s\r\n" % self.version, ""))
        self.assertIn(self.version, self.guide())
        code, out, err = self.run_console("status")
        self.assertEqual(code, 0, err)
        lines = out.split("\r\n")
        self.assertTrue(lines[0].startswith(PROBLEM_GROUP) and lines[1].startswith(FINE_GROUP), out)
        self.assertIn("seteditor.exe status", self.guide())


if __name__ == "__main__":
    unittest.main()
