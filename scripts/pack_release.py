#!/usr/bin/env python3
"""Writes the release zip from the two shipped exes (scripts/release runs it):

    pack_release.py SOURCE_DIR WINDOW_EXE CONSOLE_EXE OUT_DIR

OUT_DIR/SetImageEditor-<VERSION>.zip holds, in this order: SetImageEditor.exe and
seteditor.exe (the given files, byte for byte), the Chinese guide and the
administrators' guide (made from docs/release/*.in: the version from VERSION, the
window's texts from core/texts.h, CRLF line ends; the Chinese one UTF-8 with a byte
order mark, for Notepad on a Chinese Windows) and SHA256SUMS (as sha256sum writes it).
The administrators' guide is ASCII: its template's header, then docs/console.md, the
console program's reference, as plain text (markdown_text below), so that the reference
is written once, in the sources, and the zip carries the same words.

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
# The administrators' guide: its template names the reference where it goes.
CONSOLE_REFERENCE = os.path.join("docs", "console.md")
TEXT_WIDTH = 88
# What a code span holding Chinese (the program's own messages) becomes in ASCII.
CHINESE_SPAN = "[Chinese text]"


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


class MarkdownError(Exception):
    pass


def _inline(text, where):
    """Markdown text (one line or a paragraph) as plain text: links become their text, code spans their
    contents, emphasis goes. Anything else that looks like markup, or a character outside
    ASCII outside a code span, is an error: the reference must read well as ASCII text."""
    text = re.sub(r"\[([^\]]*)\]\(([^)\s]*)\)", r"\1", text)
    # Bold may hold a code span: it goes first.
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    parts = text.split("`")
    if len(parts) % 2 == 0:
        raise MarkdownError("%s: a code span that does not close" % where)
    out = []
    for i, part in enumerate(parts):
        if i % 2:
            if all(ord(c) < 128 for c in part):
                out.append(part)
            elif any("\u3000" <= c <= "\u9fff" or "\uff00" <= c <= "\uffef" for c in part):
                out.append(CHINESE_SPAN)
            else:
                raise MarkdownError("%s: a code span with characters outside ASCII that are not Chinese" % where)
            continue
        part = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"\1", part)
        for mark in ("*", "](", "<!--", "<br"):
            if mark in part:
                raise MarkdownError("%s: %r, markup this rendering does not know" % (where, mark))
        if any(ord(c) >= 128 for c in part):
            raise MarkdownError("%s: a character outside ASCII outside a code span" % where)
        out.append(part)
    return "".join(out)


def _wrap(text, indent, first_indent):
    """Greedy word wrap to TEXT_WIDTH; a word longer than a line stands alone."""
    lines, line = [], ""
    for word in text.split():
        lead = first_indent if not lines else indent
        if line and len(lead) + len(line) + 1 + len(word) > TEXT_WIDTH:
            lines.append(lead + line)
            line = word
        else:
            line = word if not line else line + " " + word
    lines.append((first_indent if not lines else indent) + line)
    return lines


def _table_cells(line, where):
    if not (line.startswith("|") and line.rstrip().endswith("|")):
        raise MarkdownError("%s: a table row must start and end with |" % where)
    cells = re.split(r"(?<!\\)\|", line.strip()[1:-1])
    return [cell.strip().replace("\\|", "|") for cell in cells]


def markdown_text(path):
    """docs/console.md as plain ASCII text, the same words in the same order: paragraphs
    and list items wrapped to TEXT_WIDTH, headings underlined, code blocks indented by
    four, tables of two columns as a key and its text wrapped beside it, links as their
    text, code spans as their contents. Only what
    the reference uses is known; anything else stops the release with the line named."""
    with open(path, encoding="utf-8") as f:
        source = f.read().split("\n")
    out = []

    def blank(count):
        while out and out[-1] == "":
            out.pop()
        if out:
            out.extend([""] * count)

    underline = {1: "=", 2: "-", 3: "~"}
    i = 0
    while i < len(source):
        line = source[i].rstrip()
        where = "%s:%d" % (path, i + 1)
        if line.startswith("```"):
            # A fenced block: its lines as they are, indented.
            i += 1
            while i < len(source) and not source[i].startswith("```"):
                if any(ord(c) >= 128 for c in source[i]):
                    raise MarkdownError("%s:%d: a character outside ASCII in a code block" % (path, i + 1))
                out.append(("    " + source[i]).rstrip())
                i += 1
            if i == len(source):
                raise MarkdownError("%s: a code block that does not close" % where)
            i += 1
            continue
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            level = len(heading.group(1))
            if level not in underline:
                raise MarkdownError("%s: a heading of level %d" % (where, level))
            title = _inline(heading.group(2), where)
            blank(2 if level < 3 else 1)
            out.extend([title, underline[level] * len(title), ""])
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < len(source) and source[i].startswith("|"):
                rows.append(_table_cells(source[i].rstrip(), "%s:%d" % (path, i + 1)))
                i += 1
            if len(rows) < 3 or any(len(row) != 2 for row in rows) or not all(
                    re.fullmatch(r":?-+:?", cell) for cell in rows[1]):
                raise MarkdownError("%s: a table must have two columns, a header and rows" % where)
            body = [(_inline(key, where), _inline(text, where)) for key, text in rows[2:]]
            width = max(len(key) for key, _ in body)
            header = [_inline(cell, where) for cell in rows[0]]
            out.append("  %s: %s" % tuple(header))
            for key, text in body:
                out.extend(_wrap(text, " " * (2 + width + 3), "  " + key.ljust(width) + "   "))
            continue
        if line.startswith("    ") and (not out or out[-1] == "" or out[-1].startswith("    ")):
            # An indented code block: as it is.
            if any(ord(c) >= 128 for c in line):
                raise MarkdownError("%s: a character outside ASCII in a code block" % where)
            out.append(line)
            i += 1
            continue
        if not line:
            blank(1)
            i += 1
            continue
        # A paragraph, or a list of items, up to a blank line, wrapped anew (a code span
        # may go on to the next line).
        items = []
        while i < len(source) and source[i].strip() and not re.match(r"```|#+ |\|", source[i]):
            if source[i].startswith("- ") or not items:
                items.append([])
            items[-1].append(source[i].strip())
            i += 1
        for item in items:
            text = _inline(" ".join(item), where)
            if text.startswith("- "):
                out.extend(_wrap(text[2:], "  ", "- "))
            else:
                out.extend(_wrap(text, "", ""))
    while out and out[-1] == "":
        out.pop()
    return "\n".join(out)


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
    try:
        values["CONSOLE_REFERENCE"] = markdown_text(os.path.join(source_dir, CONSOLE_REFERENCE))
    except MarkdownError as error:
        sys.exit("pack_release: %s" % error)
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
