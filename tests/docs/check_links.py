#!/usr/bin/env python3
"""Checks that every relative link of the project's pages resolves:

    check_links.py SOURCE_DIR [PAGE...]

The pages are README.md and every docs/*.md (or the PAGEs given, relative to SOURCE_DIR).
A link or an image, [text](target) or ![text](target), whose target is not a URL must
name a file or folder that exists, relative to the page; a target's #anchor must be a
heading of the page it names, as GitHub makes anchors of headings (lower case, spaces
as hyphens, other punctuation dropped, -1, -2, ... for repeats). Links inside code spans
and code blocks are not links. Prints every broken one and exits with 1 if there is any."""

import glob
import os
import re
import sys

LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\]]*\])*)\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
URL = re.compile(r"[a-z][a-z0-9+.-]*:", re.I)
HEADING = re.compile(r" {0,3}#{1,6}\s+(.*?)\s*#*\s*$")


def text_lines(text):
    """(line number, line) of the page outside its code blocks, fenced or indented."""
    fence = None
    after_blank = True
    in_indented = False
    for number, line in enumerate(text.split("\n"), 1):
        opening = re.match(r" {0,3}(`{3,}|~{3,})", line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        # An indented code block starts after a blank line (a paragraph's or a list
        # item's next line may be indented too).
        if line.startswith("    ") and (after_blank or in_indented):
            in_indented = True
            continue
        in_indented = in_indented and not line.strip()
        after_blank = not line.strip()
        yield number, line


def paragraphs(text):
    """(first line number, text) of each run of lines outside code blocks up to a blank
    line: a link's text may go on to the next line."""
    block, first, last = [], 0, 0
    for number, line in text_lines(text):
        if block and (not line.strip() or number != last + 1):
            yield first, "\n".join(block)
            block = []
        if line.strip():
            if not block:
                first = number
            block.append(line)
            last = number
    if block:
        yield first, "\n".join(block)


def anchors(text):
    """The anchors GitHub gives the page's headings."""
    found, seen = set(), {}
    for _, line in text_lines(text):
        heading = HEADING.match(line)
        if not heading:
            continue
        # The heading as shown: a link's words, a code span's text.
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading.group(1)).replace("`", "")
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def broken_links(source_dir, pages):
    """([(page, line number, target, why)] of every link that does not resolve, the
    number of relative links looked at)."""
    broken, known, checked = [], {}, 0
    for page in pages:
        path = os.path.join(source_dir, page)
        for first, block in paragraphs(read(path)):
            # A code span's text is not a link.
            block = re.sub(r"(`+).+?\1", lambda m: re.sub(r"[^\n]", " ", m.group(0)), block, flags=re.S)
            for match in LINK.finditer(block):
                number = first + block.count("\n", 0, match.start())
                target = match.group(2)
                if not target or URL.match(target):
                    continue
                checked += 1
                file_part, _, anchor = target.partition("#")
                named = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
                if not os.path.exists(named):
                    broken.append((page, number, target, "no such file"))
                elif anchor:
                    if os.path.isdir(named) or not named.endswith(".md"):
                        broken.append((page, number, target, "an anchor in what is not a page"))
                        continue
                    if named not in known:
                        known[named] = anchors(read(named))
                    if anchor not in known[named]:
                        broken.append((page, number, target,
                                       "no such heading in %s" % os.path.relpath(named, source_dir)))
    return broken, checked


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: check_links.py SOURCE_DIR [PAGE...]")
    source_dir = sys.argv[1]
    pages = sys.argv[2:] or ["README.md"] + sorted(
        os.path.relpath(path, source_dir) for path in glob.glob(os.path.join(source_dir, "docs", "*.md")))
    broken, checked = broken_links(source_dir, pages)
    for page, number, target, why in broken:
        print("%s:%d: %s: %s" % (page, number, target, why))
    print("check_links: %d pages, %d relative links, %d broken" % (len(pages), checked, len(broken)))
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
