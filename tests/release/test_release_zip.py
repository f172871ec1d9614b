#!/usr/bin/env python3
"""Checks the release zip that scripts/release wrote:

    test_release_zip.py ZIP_DIR SOURCE_DIR WINDOW_EXE CONSOLE_EXE [unittest options]

WINDOW_EXE and CONSOLE_EXE are the exes the tests ran (build/SetImageEditor.exe and
build/seteditor.exe). Reads the zip both with Python's zipfile, as a user's tool would,
and byte by byte, where the format leaves room for the build machine's state."""

import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pe"))
import check_pe  # noqa: E402  (the PE reader and the texts.h parser of the static checks)

ZIP_DIR = SOURCE_DIR = WINDOW_EXE = CONSOLE_EXE = None
GUIDE = "使用说明.txt"
ENTRIES = ["SetImageEditor.exe", "seteditor.exe", GUIDE, "README-admin.txt", "SHA256SUMS"]
UTF8_NAMES = 0x0800


def read(path):
    with open(path, "rb") as f:
        return f.read()


def crlf_only(test, data, name):
    test.assertTrue(data.endswith(b"\r\n"), "%s does not end with a line end" % name)
    test.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "%s has a line end without CR" % name)
    test.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "%s has a CR without LF" % name)


class ReleaseZip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.version = read(os.path.join(SOURCE_DIR, "VERSION")).decode("ascii").strip()
        zips = sorted(name for name in os.listdir(ZIP_DIR) if name.endswith(".zip") or name.endswith(".part"))
        cls.zip_names = zips
        cls.path = os.path.join(ZIP_DIR, "SetImageEditor-%s.zip" % cls.version)
        cls.data = read(cls.path)
        with zipfile.ZipFile(cls.path) as archive:
            cls.infos = archive.infolist()
            cls.files = {info.filename: archive.read(info) for info in cls.infos}
        cls.texts = check_pe.program_texts(read(os.path.join(SOURCE_DIR, "core", "texts.h")).decode("utf-8"))

    def test_one_zip_named_with_the_version_holding_exactly_the_release_files(self):
        self.assertEqual(self.zip_names, ["SetImageEditor-%s.zip" % self.version])
        self.assertEqual([info.filename for info in self.infos], ENTRIES)

    def test_exes_are_the_tested_ones_byte_for_byte(self):
        self.assertEqual(self.files["SetImageEditor.exe"], read(WINDOW_EXE))
        self.assertEqual(self.files["seteditor.exe"], read(CONSOLE_EXE))

    def test_entries_carry_nothing_of_the_machine_that_made_them(self):
        stamps = {info.date_time for info in self.infos}
        self.assertEqual(len(stamps), 1, "one fixed time stamp: %s" % stamps)
        for info in self.infos:
            with self.subTest(entry=info.filename):
                self.assertTrue(info.flag_bits & UTF8_NAMES, "the UTF-8 flag (bit 11) is not set")
                self.assertEqual(info.extra, b"", "an extra field in the central directory")
                self.assertEqual(info.comment, b"")
                self.assertEqual(info.create_system, 3, "Info-ZIP's unzip mangles UTF-8 names made on MS-DOS")
                self.assertEqual(info.external_attr, 0o100644 << 16, "the packing machine's file mode")
                # The local header too: a reader may take the name and flags from there.
                at = info.header_offset
                signature, _, flags = struct.unpack_from("<IHH", self.data, at)
                name_length, extra_length = struct.unpack_from("<HH", self.data, at + 26)
                self.assertEqual(signature, 0x04034B50)
                self.assertTrue(flags & UTF8_NAMES)
                self.assertEqual(extra_length, 0, "an extra field in the local header")
                self.assertEqual(self.data[at + 30:at + 30 + name_length], info.filename.encode("utf-8"))

    def test_info_zip_lists_the_names_as_themselves(self):
        # Explorer, 7-Zip and Python take the UTF-8 flag; Info-ZIP's unzip also looks at
        # the system that made the entry.
        listed = subprocess.run(["unzip", "-Z1", self.path], stdout=subprocess.PIPE, check=True, timeout=60,
                                env=dict(os.environ, LC_ALL="C")).stdout
        self.assertEqual(listed.decode("utf-8").splitlines(), ENTRIES)

    def test_sha256sums_verifies_the_unpacked_exes_and_catches_a_changed_byte(self):
        # Its verdicts untranslated, whatever locale the test run has (scripts/test: Chinese).
        untranslated = dict(os.environ, LC_ALL="C")
        with tempfile.TemporaryDirectory() as folder:
            with zipfile.ZipFile(self.path) as archive:
                archive.extractall(folder)
            result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=60, env=untranslated)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertEqual(result.stdout.decode().splitlines(), ["SetImageEditor.exe: OK", "seteditor.exe: OK"])
            changed = bytearray(read(os.path.join(folder, "seteditor.exe")))
            changed[len(changed) // 2] ^= 1
            with open(os.path.join(folder, "seteditor.exe"), "wb") as f:
                f.write(changed)
            result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=60, env=untranslated)
            self.assertNotEqual(result.returncode, 0, result.stdout)

    def test_chinese_guide_is_utf8_with_bom_and_crlf_and_names_the_buttons_as_the_window_shows_them(self):
        data = self.files[GUIDE]
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no byte order mark")
        crlf_only(self, data, GUIDE)
        guide = data[3:].decode("utf-8")
        window = self.files["SetImageEditor.exe"]
        for name in ("kButton1", "kButton2", "kWindowTitle"):
            with self.subTest(text=name):
                text = self.texts[name]
                self.assertIn(text, guide)
                # The very text the shipped window stores (and so shows), in code page 936.
                self.assertIn(text.encode("gbk") + b"\0", window)
        for needed in ("以管理员身份运行", "seteditor.exe status", "Get-FileHash", "SHA256SUMS",
                       "SetImageEditor %s " % self.version):
            self.assertIn(needed, guide)
        self.assertNotIn("@", guide, "a template name was left in the guide")

    def test_admin_guide_is_ascii_with_crlf_and_lists_every_verb_and_exit_code(self):
        data = self.files["README-admin.txt"]
        crlf_only(self, data, "README-admin.txt")
        guide = data.decode("ascii")
        verbs = re.findall(r'\{"(\w+)", Run\w+\}', read(os.path.join(SOURCE_DIR, "console", "main.cpp")).decode())
        self.assertGreaterEqual(len(verbs), 5, "the verb table of console/main.cpp was not understood")
        for verb in verbs + ["--help", "--version"]:
            self.assertIn("seteditor %s" % verb, guide)
        codes = re.findall(r"\bkExit\w+ = (\d+)", read(os.path.join(SOURCE_DIR, "console", "console.h")).decode())
        self.assertGreaterEqual(len(codes), 7, "the exit codes of console/console.h were not understood")
        listed = re.findall(r"^  (\d+)   ", guide, re.M)
        self.assertEqual(sorted(listed, key=int), sorted(codes, key=int), "the exit codes the guide lists")
        for needed in ("Get-FileHash", "sha256sum -c SHA256SUMS", '"seteditor %s"' % self.version):
            self.assertIn(needed, guide)
        # The reference quotes .reg lines (@="..."), so only a whole template name counts.
        self.assertNotRegex(guide, r"@[A-Z_]+@", "a template name was left in the guide")

    def test_admin_guide_carries_the_console_reference_whole_and_without_markup(self):
        guide = self.files["README-admin.txt"].decode("ascii").replace("\r\n", "\n")
        with open(os.path.join(SOURCE_DIR, "docs", "console.md"), encoding="utf-8") as f:
            reference = f.read()
        lines = guide.split("\n")
        # Every heading, underlined, in the order of the reference.
        at = 0
        for title in re.findall(r"^#+ (.*)$", reference, re.M):
            title = title.replace("`", "")
            with self.subTest(heading=title):
                self.assertIn(title, lines[at:], "missing, or out of order")
                at = lines.index(title, at)
                self.assertRegex(lines[at + 1], r"^[=~-]+$")
                self.assertEqual(len(lines[at + 1]), len(title))
        # Every line of every example, as it is: the JSON an administrator copies.
        for block in re.findall(r"^```\w*\n(.*?)^```", reference, re.M | re.S):
            for line in block.splitlines():
                self.assertIn("    " + line, lines)
        # The words of every paragraph, in order, whatever the line breaks.
        words = guide.split()
        for paragraph in re.split(r"\n\s*\n", re.sub(r"^```.*?^```", "", reference, flags=re.M | re.S)):
            if paragraph.startswith(("#", "|", "    ")) or re.search(r"[^\x00-\x7f]", paragraph):
                continue
            plain = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", paragraph).replace("`", "").replace("**", "")
            plain = re.sub(r"\*(\w+)\*", r"\1", plain).split()
            with self.subTest(paragraph=" ".join(plain[:8])):
                self.assertTrue(any(words[i:i + len(plain)] == plain for i in range(len(words))),
                                "not found in README-admin.txt")
        for markup in ("`", "**", "](", "```"):
            self.assertNotIn(markup, guide)

    def test_console_version_resource_is_the_release_version(self):
        pe = check_pe.PeFile(self.files["seteditor.exe"])
        versions = pe.resources().get((check_pe.RT_VERSION, 1))
        self.assertTrue(versions, "seteditor.exe has no version resource")
        (key, fixed, children), _ = check_pe.version_blocks(versions[0][1])
        self.assertEqual(key, "VS_VERSION_INFO")
        major, minor, patch = (int(part) for part in self.version.split("."))
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed, 0)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls), ((major << 16) | minor, patch << 16))
        self.assertEqual((product_ms, product_ls), ((major << 16) | minor, patch << 16))
        strings = {}
        for child_key, _, tables in children:
            if child_key == "StringFileInfo":
                for _, _, values in tables:
                    strings.update({k: v for k, v, _ in values})
        self.assertEqual((strings.get("FileVersion"), strings.get("ProductVersion")), (self.version, self.version))
        self.assertEqual(strings.get("OriginalFilename"), "seteditor.exe")

    def test_printed_sha256_is_the_zips(self):
        # What scripts/release printed, kept beside the zip by the ctest that ran it.
        log = os.path.join(ZIP_DIR, "release.log")
        printed = re.findall(r"^release: SHA-256 ([0-9a-f]{64})  (\S+)$", read(log).decode("utf-8"), re.M)
        self.assertEqual(printed, [(hashlib.sha256(self.data).hexdigest(), os.path.basename(self.path))])


def main():
    global ZIP_DIR, SOURCE_DIR, WINDOW_EXE, CONSOLE_EXE
    if len(sys.argv) < 5:
        sys.exit("usage: test_release_zip.py ZIP_DIR SOURCE_DIR WINDOW_EXE CONSOLE_EXE [unittest options]")
    ZIP_DIR, SOURCE_DIR, WINDOW_EXE, CONSOLE_EXE = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)


if __name__ == "__main__":
    main()
