#!/usr/bin/env python3
"""The link check finds what it is there to find: pages written here, each with links
that resolve and links that do not, checked as check_links.py checks the project's."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_links  # noqa: E402


class LinkCheck(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.root = self.folder.name
        os.makedirs(os.path.join(self.root, "docs"))
        self.write("docs/other.md", "# Other page\n\n## The `status --json` output\n\n## Step\n\n## Step\n")
        self.write("docs/shot.png", "")

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
            f.write(text)

    def broken(self, text):
        self.write("README.md", text)
        broken, _ = check_links.broken_links(self.root, ["README.md"])
        return [(number, target) for _, number, target, _ in broken]

    def test_links_that_resolve_pass(self):
        self.assertEqual(self.broken(
            "# Title\n\n## Two commands\n\n"
            "[a page](docs/other.md), ![a shot](docs/shot.png), [a folder](docs),\n"
            "[a heading](docs/other.md#the-status---json-output), [here](#two-commands),\n"
            "[the second Step](docs/other.md#step-1), [a site](https://example.org/x.md).\n"), [])

    def test_a_missing_file_an_image_and_a_missing_heading_are_each_named_with_their_line(self):
        self.assertEqual(self.broken(
            "# Title\n\n"
            "[a page](docs/gone.md)\n"
            "![a shot](docs/gone.png)\n"
            "[a heading](docs/other.md#no-such-heading) and [here](#two-commands)\n"
            "[a third Step](docs/other.md#step-2)\n"),
            [(3, "docs/gone.md"), (4, "docs/gone.png"), (5, "docs/other.md#no-such-heading"),
             (5, "#two-commands"), (6, "docs/other.md#step-2")])

    def test_a_link_whose_text_goes_on_to_the_next_line_is_checked(self):
        self.assertEqual(self.broken("# Title\n\nsee [the other\npage](docs/gone.md) there\n"),
                         [(3, "docs/gone.md")])

    def test_an_anchor_into_what_is_not_a_page_is_broken(self):
        self.assertEqual(self.broken("[a shot](docs/shot.png#top)\n"), [(1, "docs/shot.png#top")])

    def test_code_is_not_a_link(self):
        self.assertEqual(self.broken(
            "Text `[x](gone.md)` here.\n\n    [x](gone.md) in an indented block\n\n"
            "```\n[x](gone.md)\n```\n"), [])

    def test_the_command_fails_on_a_broken_link_and_passes_without_one(self):
        self.write("README.md", "[a page](docs/gone.md)\n")
        failed = subprocess.run([sys.executable, os.path.join(HERE, "check_links.py"), self.root],
                                stdout=subprocess.PIPE, universal_newlines=True, timeout=60)
        self.assertEqual(failed.returncode, 1, failed.stdout)
        self.assertIn("README.md:1: docs/gone.md: no such file", failed.stdout)
        self.write("README.md", "[a page](docs/other.md)\n")
        passed = subprocess.run([sys.executable, os.path.join(HERE, "check_links.py"), self.root],
                                stdout=subprocess.PIPE, universal_newlines=True, timeout=60)
        self.assertEqual(passed.returncode, 0, passed.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
