"""End-to-end tests of seteditor.exe editors and of names for EDITOR against Wine's
registry, in a prefix made for this run (run_e2e.sh test_editors.py): stand-in editors
(tests/wine/console/standin_editor.cpp, each copy with the version it needs written into
its version resource) registered the way their installers do, with one reg process.

    SETEDITOR_EXE        the program to run (the x64 build under wine64)
    STANDIN_EDITOR_EXE   the stand-in editor (any architecture: it is read, never run)
    WINE                 the Wine loader (default: wine64)

A run that printed nothing never passes: under wine64 a 32-bit exe does not run and yet
exits with 0.
"""

import glob
import json
import os
import struct
import tempfile
import unittest

from test_console import EXE, batched, drive_c, put, run_seteditor  # noqa: E402

STANDIN = os.environ.get("STANDIN_EDITOR_EXE", "")
APP_PATHS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths"
APP_PATHS_32 = r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\App Paths"
PS_2024 = r"C:\Program Files\Adobe\Adobe Photoshop 2024\Photoshop.exe"
PS_2025 = r"C:\Program Files\Adobe\Adobe Photoshop 2025\Photoshop.exe"
GIMP = r"C:\Program Files\GIMP 2\bin\gimp-2.10.exe"
OLD_TOOL = r"C:\Program Files (x86)\OldTool\oldtool.exe"
AFFINITY = r"C:\Program Files\Affinity\Photo 2\Photo.exe"
SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def user_local_folder():
    found = glob.glob(drive_c("users", "*", "AppData", "Local"))
    found = [f for f in found if os.sep + "Public" + os.sep not in f]
    return found[0]


def krita_path():
    # C:\users\<name>\AppData\Local\Programs\Krita\bin\krita.exe, as Wine names the user.
    local = user_local_folder()
    name = os.path.relpath(local, drive_c("users")).split(os.sep)[0]
    return "C:\\users\\%s\\AppData\\Local\\Programs\\Krita\\bin\\krita.exe" % name


def host_path(windows_path):
    return drive_c(*windows_path[3:].split("\\"))


def place_standin(windows_path, version):
    """A copy of the stand-in at the path, its file version set to `version`."""
    with open(STANDIN, "rb") as f:
        data = bytearray(f.read())
    at = data.find(SIGNATURE)
    assert at >= 0, "the stand-in has no version resource"
    a, b, c, d = version
    data[at + 8:at + 16] = struct.pack("<II", (a << 16) | b, (c << 16) | d)
    path = host_path(windows_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def command(program):
    return '"%s" "%%1"' % program


class EditorsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not EXE or not os.path.isfile(EXE):
            raise unittest.SkipTest("SETEDITOR_EXE is not set")
        if not STANDIN or not os.path.isfile(STANDIN):
            raise unittest.SkipTest("STANDIN_EDITOR_EXE is not set")
        cls.krita = krita_path()
        place_standin(PS_2024, (25, 12, 0, 0))
        place_standin(PS_2025, (26, 1, 0, 0))
        place_standin(GIMP, (2, 10, 38, 0))
        place_standin(cls.krita, (5, 2, 6, 0))
        place_standin(OLD_TOOL, (1, 0, 0, 0))
        place_standin(AFFINITY, (2, 5, 0, 0))
        with batched():
            # Two yearly versions side by side, App Paths to the newer.
            put(r"HKLM\SOFTWARE\Adobe\Photoshop\150.0", r"C:\Program Files\Adobe\Adobe Photoshop 2024" + "\\",
                "ApplicationPath")
            put(r"HKLM\SOFTWARE\Adobe\Photoshop\160.0", r"C:\Program Files\Adobe\Adobe Photoshop 2025" + "\\",
                "ApplicationPath")
            put(APP_PATHS + r"\Photoshop.exe", PS_2025)
            # Applications\<name-with-version>.exe, Capabilities, RegisteredApplications.
            app = r"HKLM\Software\Classes\Applications\gimp-2.10.exe"
            put(app + r"\shell\open\command", command(GIMP))
            put(app + r"\SupportedTypes", "", ".xcf")
            put(app + r"\SupportedTypes", "", ".png")
            put(r"HKLM\SOFTWARE\GIMP 2\Capabilities", "GIMP", "ApplicationName")
            put(r"HKLM\SOFTWARE\GIMP 2\Capabilities\FileAssociations", "GIMP2.xcf", ".xcf")
            put(r"HKLM\Software\Classes\GIMP2.xcf\shell\open\command", command(GIMP))
            put(r"HKLM\SOFTWARE\RegisteredApplications", r"SOFTWARE\GIMP 2\Capabilities", "GIMP")
            # A per-user install.
            put(r"HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\krita.exe", cls.krita)
            put(r"HKCU\Software\Classes\Applications\krita.exe", "Krita", "FriendlyAppName")
            put(r"HKCU\Software\Classes\Applications\krita.exe\SupportedTypes", "", ".kra")
            # A 32-bit program in the 32-bit view.
            put(APP_PATHS_32 + r"\oldtool.exe", OLD_TOOL)
            put(r"HKLM\Software\Wow6432Node\OldTool\Capabilities", "Old Tool", "ApplicationName")
            put(r"HKLM\Software\Wow6432Node\OldTool\Capabilities\FileAssociations", "OldTool.dds", ".dds")
            put(r"HKLM\Software\Wow6432Node\RegisteredApplications", r"Software\OldTool\Capabilities", "Old Tool")
            put(r"HKLM\Software\Classes\OldTool.dds\shell\open\command", command(OLD_TOOL))
            # Known only through a ProgID in the extension's OpenWithProgids.
            put(r"HKLM\Software\Classes\.png", "pngfile")
            put(r"HKLM\Software\Classes\.png\OpenWithProgids", "", "Affinity.Photo.png")
            put(r"HKLM\Software\Classes\Affinity.Photo.png\shell\open\command", command(AFFINITY))
            # A dangling App Paths entry.
            put(APP_PATHS + r"\gone.exe", r"C:\Program Files\Gone\gone.exe")
        cls.folder = tempfile.mkdtemp(prefix="seteditor-editors.")

    def run_program(self, *args):
        return run_seteditor(self, *args)

    def test_editors_json_lists_the_stand_ins_with_their_versions_and_places(self):
        code, out, err = self.run_program("editors", "--json")
        self.assertEqual(code, 0, err)
        listing = json.loads(out)
        rows = {row["path"].lower(): row for row in listing["editors"]}

        def row(path):
            self.assertIn(path.lower(), rows, out)
            return rows[path.lower()]

        def places(path):
            return sorted((p["place"], p["where"]) for p in row(path)["places"] if p["place"] != "shellHandlers")

        expected = [
            (PS_2025, "26.1.0.0", [("appPaths", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"
                                    "\\App Paths\\Photoshop.exe"),
                                   ("knownPlace", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Photoshop\\160.0")]),
            (PS_2024, "25.12.0.0", [("knownPlace", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Photoshop\\150.0")]),
            (GIMP, "2.10.38.0", [("applications", "HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\gimp-2.10.exe"),
                                 ("registeredApplications", "HKEY_LOCAL_MACHINE\\SOFTWARE\\GIMP 2\\Capabilities")]),
            (self.krita, "5.2.6.0", [("appPaths", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"
                                      "\\App Paths\\krita.exe"),
                                     ("applications", "HKEY_CURRENT_USER\\Software\\Classes\\Applications\\krita.exe")]),
            (OLD_TOOL, "1.0.0.0", [("appPaths", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows"
                                    "\\CurrentVersion\\App Paths\\oldtool.exe"),
                                   ("registeredApplications",
                                    "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\OldTool\\Capabilities")]),
        ]
        for path, version, where in expected:
            with self.subTest(path=path):
                self.assertEqual(row(path)["version"], version)
                self.assertTrue(row(path)["exists"])
                self.assertTrue(row(path)["editor"])
                # Wine keeps App Paths as one key for both views: it shows in the 32-bit
                # view too, and the row names both.
                found = places(path)
                for place in where:
                    self.assertIn(place, found)
                self.assertEqual([p for p in found if p not in where and "App Paths" not in p[1]], [])
        self.assertEqual(row(GIMP)["name"], "GIMP")
        self.assertEqual(sorted(row(GIMP)["types"]), [".png", ".xcf"])
        self.assertEqual(row(OLD_TOOL)["types"], [".dds"])
        gone = row(r"C:\Program Files\Gone\gone.exe")
        self.assertFalse(gone["exists"])
        self.assertFalse(gone["editor"])
        # Editors first, the newer version of a program before the older.
        order = [r["path"].lower() for r in listing["editors"]]
        self.assertLess(order.index(PS_2025.lower()), order.index(PS_2024.lower()))
        self.assertLess(order.index(OLD_TOOL.lower()), order.index(gone["path"].lower()))
        # What Wine's own list of handlers gives, for docs/console.md: the shell places found.
        shell = sorted((r["path"], p["where"]) for r in listing["editors"] for p in r["places"]
                       if p["place"] == "shellHandlers")
        print("\nshell handlers under Wine: %r; unreadable: %r" % (shell, listing["unreadable"]))
        # Wine 8 answers the listing with success and no handler at all, also for .png with
        # a ProgID in its OpenWithProgids: every row above came from the other places.
        self.assertEqual(listing["unreadable"], [])

    def test_names_resolve_to_the_newest_existing_version_or_are_refused(self):
        code, out, err = self.run_program("set", "photoshop", "--user", "--types", "tga", "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(out)["editor"], PS_2025)
        code, out, err = self.run_program("restore", "--user")
        self.assertEqual(code, 0, err)
        code, out, err = self.run_program("set", "o", "--user")
        self.assertEqual(code, 2)
        self.assertEqual(out, "")
        self.assertIn(OLD_TOOL, err)
        self.assertIn(PS_2025, err)
        code, out, err = self.run_program("check", "nonesuch")
        self.assertEqual(code, 2)
        self.assertIn("nonesuch", err)

    def test_check_and_export_take_a_name(self):
        try:
            code, out, err = self.run_program("set", GIMP, "--user", "--types", "tga")
            self.assertEqual(code, 0, err)
            code, out, err = self.run_program("check", "gimp", "--types", "tga")
            self.assertEqual(code, 0, out + err)
            self.assertIn(GIMP, out)
        finally:
            self.run_program("restore", "--user")
        path = os.path.join(self.folder, "krita.reg")
        code, out, err = self.run_program("export", "krita", "--reg", "Z:" + path.replace("/", "\\"))
        self.assertEqual(code, 0, err)
        self.assertIn(self.krita, out)
        with open(path, "rb") as f:
            text = f.read().decode("utf-16")
        self.assertIn(self.krita.replace("\\", "\\\\"), text)


if __name__ == "__main__":
    unittest.main()
