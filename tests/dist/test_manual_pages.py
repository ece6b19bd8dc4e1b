#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The English and the Japanese manual page describe the same program: the
same synopsis, the same options, files, variables and exit statuses (the
tags of their tagged paragraphs), in sections that correspond one to one.

    test_manual_pages.py
"""

import os
import re
import unittest

DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist")


def sections(page):
    """The page's sections, each as the list of its lines, headings left out."""
    with open(os.path.join(DIST, page), encoding="utf-8") as f:
        text = f.read()
    return [part.split("\n")[1:] for part in re.split(r"^\.SH ", text, flags=re.M)[1:]]


def tags(lines):
    """The line after each .TP: what its paragraph describes."""
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP"]


class BothPages(unittest.TestCase):
    def test_describe_the_same_things(self):
        english, japanese = sections("mokisaru.6.in"), sections("mokisaru.ja.6.in")
        self.assertEqual(len(english), len(japanese), "the sections")
        synopsis = 1
        self.assertEqual(english[synopsis], japanese[synopsis], "the synopsis")
        for number, (ours, theirs) in enumerate(zip(english, japanese)):
            with self.subTest(section=number + 1):
                self.assertEqual(tags(ours), tags(theirs))
        # What is compared is there: the options are found as tags.
        self.assertTrue(any(r"\-\-help" in tag for part in english for tag in tags(part)))


if __name__ == "__main__":
    unittest.main()
