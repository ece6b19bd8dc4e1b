#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The SVG picture of a captured screen: cells where they belong, in the
program's colours, and nothing from the screen that could break the file."""

import os
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgscreen  # noqa: E402
from svgscreen import CELL_HEIGHT, CELL_WIDTH, screen_to_svg, tmuxdriver  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"


def picture(capture, cols=8, rows=2):
    root = ET.fromstring(screen_to_svg(tmuxdriver.parse_capture(capture, cols, rows)))
    return root


def texts(root):
    return [(t.text, float(t.get("x")), int(t.get("y")) // CELL_HEIGHT, t.get("class"))
            for t in root.iter(SVG + "text")]


def rects(root):
    """The background runs: (row, first column, columns, class), the
    picture's own backdrop left out."""
    return [(int(r.get("y")) // CELL_HEIGHT, int(r.get("x")) // CELL_WIDTH,
             int(r.get("width")) // CELL_WIDTH, r.get("class"))
            for r in root.iter(SVG + "rect") if r.get("x") is not None]


class Picture(unittest.TestCase):

    def test_background_runs_in_program_colours(self):
        # ANSI 41 is the program's red (4), 44 its blue (1), 106 its light
        # cyan (11); the terminal's default background leaves no rectangle.
        root = picture("\x1b[41mab\x1b[44mc\x1b[49m d\n\x1b[106m" + " " * 8)
        self.assertEqual(rects(root), [(0, 0, 2, "c4"), (0, 2, 1, "c1"), (1, 0, 8, "c11")])

    def test_characters_centred_on_their_cells(self):
        # A wide character spans its cell and the next; a foreground of the
        # terminal's default is drawn light grey (7).
        cases = [
            ("x", [("x", 0.5 * CELL_WIDTH, 0, "c7")]),
            ("\x1b[93mあb", [("あ", 1.0 * CELL_WIDTH, 0, "c14"), ("b", 2.5 * CELL_WIDTH, 0, "c14")]),
            ("\nゃ\x1b[0m　z", [("ゃ", 1.0 * CELL_WIDTH, 1, "c7"), ("z", 4.5 * CELL_WIDTH, 1, "c7")]),
        ]
        for capture, expected in cases:
            with self.subTest(capture=capture):
                self.assertEqual(texts(picture(capture)), expected)

    def test_box_drawing_becomes_strokes(self):
        root = picture("┌─╔═╗\n└─╚═╝")
        self.assertEqual(texts(root), [])
        paths = [p.get("d") for p in root.iter(SVG + "path")]
        self.assertEqual(len(paths), 10)
        # A single corner is two arms from the centre; a double one is an
        # outer and an inner bend that meet the double lines beside it.
        self.assertEqual(paths[0], "M5 10H10M5 10V20")
        self.assertEqual(paths[2], "M30 7.5H22.5V20M30 12.5H27.5V20")
        self.assertEqual(paths[3], "M30 7.5H40M30 12.5H40")

    def test_markup_and_controls_never_reach_the_file(self):
        screen = tmuxdriver.parse_capture("<&>\"", 8, 1)
        screen.rows[0][4] = screen.rows[0][4]._replace(ch="\x07")
        root = ET.fromstring(screen_to_svg(screen, title="a & b"))
        self.assertEqual([t[0] for t in texts(root)], ["<", "&", ">", '"'])
        self.assertEqual(root.find(SVG + "title").text, "a & b")

    def test_colours_beyond_the_sixteen_by_their_values(self):
        self.assertEqual(svgscreen.colour_number("ansi:52", 7), "5f0000")  # the cube
        self.assertEqual(svgscreen.colour_number("ansi:237", 7), "3a3a3a")  # the greys
        self.assertEqual(svgscreen.colour_number("rgb:#393913", 7), "393913")
        self.assertEqual(svgscreen.colour_number(None, 0), 0)
        self.assertEqual(svgscreen.colour_number(13, 0), 13)
        # Their classes are defined, and only where they are used.
        root = picture("\x1b[38;5;52;48;5;37mx")
        self.assertEqual(texts(root), [("x", 0.5 * CELL_WIDTH, 0, "c5f0000")])
        self.assertEqual(rects(root)[0][3], "c3")  # 37 is the program's cyan
        style = root.find(SVG + "style").text
        self.assertIn(".c5f0000{fill:#5f0000}", style)
        self.assertNotIn("{fill:#5f0000}", ET.tostring(picture("x")).decode())

if __name__ == "__main__":
    unittest.main()
