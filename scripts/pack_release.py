#!/usr/bin/env python3
"""Writes the release zip from the two shipped exes (scripts/release runs it):

    pack_release.py SOURCE_DIR WINDOW_EXE CONSOLE_EXE OUT_DIR

OUT_DIR/SetImageEditor-<VERSION>.zip holds, in this order: SetImageEditor.exe and
seteditor.exe (the given files, byte for byte), the Chinese guide and the
administrators' guide (made from docs/release/*.in: the version from VERSION, the
window's texts from core/texts.h, CRLF line ends; the Chinese one UTF-8 with a byte
order mark, for Notepad on a Chinese Windows) and SHA256SUMS (as sha256sum writes it).

The same inputs give the same bytes: the entries are written here field by field,
stored rather than compressed (a compressor's output may change with its version), with
one fixed time stamp, no extra fields, one fixed file mode, and every name in UTF-8
with the UTF-8 flag (bit 11) set, so that Explorer, 7-Zip, Bandizip and Python all show
the Chinese name as itself. The entries say they were made on Unix: Info-ZIP's unzip
reads a name made on MS-DOS as an OEM code page name, flag or not, and mangles it."""

import hashlib
import os
import re
import struct
import sys
import zlib

# 2026-01-01 00:00:00, local time as the zip format knows it.
ENTRY_TIME = (2026, 1, 1, 0, 0, 0)
UTF8_NAMES = 0x0800
STORED = 0
# Unix (3) as the system that made the entries, format version 2.0; a regular file that
# everyone may read (the mode is the high half of the external attributes).
MADE_BY = (3 << 8) | 20
NEEDED = 20
FILE_ATTRIBUTES = 0o100644 << 16
GUIDE_NAME = "使用说明.txt"
ADMIN_NAME = "README-admin.txt"
SUMS_NAME = "SHA256SUMS"
# The window's texts the Chinese guide names: its title and the two button captions.
GUIDE_TEXTS = {"TITLE": "kWindowTitle", "BUTTON_SET": "kButton2", "BUTTON_RESTORE": "kButton1"}


def read_version(source_dir):
    with open(os.path.join(source_dir, "VERSION"), encoding="ascii") as f:
        version = f.readline().strip()
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        sys.exit("pack_release: VERSION must hold MAJOR.MINOR.PATCH, not %r" % version)
    return version


def program_texts(source_dir):
    """{name: text} of the `inline constexpr char kName[] = "..." "...";` in core/texts.h."""
    escapes = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}
    with open(os.path.join(source_dir, "core", "texts.h"), encoding="utf-8") as f:
        header = f.read()
    texts = {}
    for match in re.finditer(r'constexpr\s+char\s+(\w+)\[\]\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;', header):
        body = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(2)))
        texts[match.group(1)] = re.sub(r"\\(.)", lambda m: escapes[m.group(1)], body)
    return texts


def fill_template(path, values):
    """The template with every @NAME@ replaced, its LF line ends made CRLF."""
    with open(path, encoding="utf-8") as f:
        template = f.read()
    if "\r" in template:
        sys.exit("pack_release: %s must have LF line ends (CRLF is made here)" % path)

    def value(match):
        if match.group(1) not in values:
            sys.exit("pack_release: %s names @%s@, which is not known" % (path, match.group(1)))
        # A caption's own line break becomes a line break of the guide.
        return values[match.group(1)].replace("\r\n", "\n")

    text = re.sub(r"@([A-Z_]+)@", value, template)
    return text.replace("\n", "\r\n")


def dos_time(stamp):
    year, month, day, hour, minute, second = stamp
    return (hour << 11) | (minute << 5) | (second // 2), ((year - 1980) << 9) | (month << 5) | day


def zip_bytes(entries):
    """A zip of (name, data) entries, in the given order."""
    time, date = dos_time(ENTRY_TIME)
    local, central = bytearray(), bytearray()
    for name, data in entries:
        encoded = name.encode("utf-8")
        fields = (NEEDED, UTF8_NAMES, STORED, time, date, zlib.crc32(data), len(data), len(data), len(encoded))
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, *fields, 0) + encoded + data
        # No extra field, no comment, disk 0, no internal attributes, the one file mode.
        central += struct.pack("<IH", 0x02014B50, MADE_BY) + struct.pack(
            "<HHHHHIIIHHHHHII", *fields, 0, 0, 0, 0, FILE_ATTRIBUTES, offset) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return bytes(local + central + end)


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: pack_release.py SOURCE_DIR WINDOW_EXE CONSOLE_EXE OUT_DIR")
    source_dir, window_exe, console_exe, out_dir = sys.argv[1:]
    version = read_version(source_dir)
    texts = program_texts(source_dir)
    values = {key: texts[name] for key, name in GUIDE_TEXTS.items()}
    values["VERSION"] = version
    with open(window_exe, "rb") as f:
        window = f.read()
    with open(console_exe, "rb") as f:
        console = f.read()
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name)
                   for name, data in (("SetImageEditor.exe", window), ("seteditor.exe", console)))
    templates = os.path.join(source_dir, "docs", "release")
    guide = fill_template(os.path.join(templates, "guide-zh.txt.in"), values)
    admin = fill_template(os.path.join(templates, "README-admin.txt.in"), values)
    archive = zip_bytes([
        ("SetImageEditor.exe", window),
        ("seteditor.exe", console),
        (GUIDE_NAME, b"\xef\xbb\xbf" + guide.encode("utf-8")),
        (ADMIN_NAME, admin.encode("ascii")),
        (SUMS_NAME, sums.encode("ascii")),
    ])
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, "SetImageEditor-%s.zip" % version)
    # Under another name first: a half-written zip never carries the release's name.
    with open(path + ".part", "wb") as f:
        f.write(archive)
    os.replace(path + ".part", path)
    print("release: %s (%d bytes)" % (path, len(archive)))
    print("release: SHA-256 %s  %s" % (hashlib.sha256(archive).hexdigest(), os.path.basename(path)))


if __name__ == "__main__":
    main()
