# SPDX-License-Identifier: MIT
"""The drill in the terminals people are given, as a child sees it: xterm,
mlterm, urxvt and st at their own size (80x24), each with its own TERM and
the VL Gothic font, ambiguous-width characters narrow; and GNU screen inside
xterm (TERM=screen).  What the screen shows is read from its pixels, as only
xterm can write its screen as text: a window is found by its title bar and
frame, a problem read by the shapes of its digits against the tiles' own.

    python3 tests/xterm/test_realterms.py --binary build/mokisaru --terminal mlterm
        [--geometry 80x25] [unittest options]

--terminal is xterm, mlterm, urxvt, st or screen.  Needs Xvfb, xdotool, xwd,
xwininfo, VL Gothic and the terminal (and screen); without them no test
runs: it says what is missing and exits with status 77 (a skip to ctest).  With
XTERM_SHOTS=FOLDER a failing test leaves its pictures there.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import xshot  # noqa: E402
from cell_pixels import (contrast, differing_cells, glyph_shape, has_ink, ink_on_paper,  # noqa: E402
                         nearest, paper, window_top)
from drill_play import (DRILL_WINDOW, FRAME1, MAIN_WINDOW, MONDAI, QUIT, SCORE, START, TILES,  # noqa: E402
                        TIME, Box, solve)

BINARY = TERMINAL = GEOMETRY = None   # from the command line
REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests

# Under screen the drill runs in xterm, at the TERM screen gives it.
SETUPS = {"xterm": "xterm", "mlterm": "mlterm", "urxvt": "urxvt", "st": "st", "screen": "xterm"}

# The 80x25 layout (drill_play's, and the two information windows); at
# another size a window may stand some rows off its place, never columns.
ABOUT = Box(4, 17, 17, 45)
HELP = Box(2, 3, 21, 73)
MIXED_MENU = (MAIN_WINDOW.top + 1, 44)            # こんごう: sums and differences
MIXED_SET = (MAIN_WINDOW.top + 3, 44)             # １０までのこんごう
INFO_MENU = (MAIN_WINDOW.top + 1, 12)             # せつめい
ABOUT_ITEM = (MAIN_WINDOW.top + 3, 12)            # プログラムについて
HELP_ITEM = (MAIN_WINDOW.top + 4, 12)             # つかいかた
MAIN_QUIT = (MAIN_WINDOW.top + 17, 59)            # おわり
ABOUT_OK = (ABOUT.top + 14, 36)                   # わかりました
HELP_OK = (HELP.top + 18, 36)                     # わかりました
HELP_TEXT = Box(HELP.top + 3, HELP.left + 5, 12, 63)

# The problem's four full-width characters ("　３＋４", "１０－９") on the
# label's text row, and where each tile shows its digits.
PROBLEM = [(MONDAI.text_row, MONDAI.left + 3 + 2 * k) for k in range(4)]
DIGIT_AT = {n: (TILES[n].text_row, TILES[n].left + 1) for n in range(1, 10)}
DIGIT_AT[0] = (TILES[10].text_row, TILES[10].left + 4)

# The keypad's frame, left of the tile 10: its paper.
KEYPAD_PAPER = [(FRAME1.top + 12, FRAME1.left + col) for col in range(1, 5)]
BROWNS = {(170, 85, 0), (175, 95, 0)}  # the text-mode palette's, the 256-colour set's (130)

# The colours of About's labels by the design (foreground, background), and
# where each one's text row lies.
TEXT_MODE = {0: (0, 0, 0), 2: (0, 170, 0), 4: (170, 0, 0), 5: (170, 0, 170),
             6: (170, 85, 0), 7: (170, 170, 170)}
SET_256 = {0: (0, 0, 0), 2: (0, 175, 0), 4: (175, 0, 0), 5: (175, 0, 175),
           6: (175, 95, 0), 7: (168, 168, 168)}
CLIENT_ROW, CLIENT_COL = ABOUT.top + 1, ABOUT.left + 1
ABOUT_LABELS = {  # text: (row, first column, width, foreground, background)
    "ぬぺろの　もきさる": (CLIENT_ROW + 2, CLIENT_COL + 11, 19, 5, 7),
    "ver 2.0": (CLIENT_ROW + 4, CLIENT_COL + 14, 14, 0, 7),
    "C++20 と terminfo で つくりました": (CLIENT_ROW + 6, CLIENT_COL + 3, 37, 2, 7),
    "ぽろみ　作成": (CLIENT_ROW + 8, CLIENT_COL + 9, 23, 4, 7),
    "1993/07/20": (CLIENT_ROW + 10, CLIENT_COL + 8, 25, 6, 7),
}


def design_contrast(fg, bg):
    """The design's colours drawn faithfully, in the text-mode palette or as
    the 256-colour set's nearest entries: the lower of the two contrasts."""
    return min(contrast(TEXT_MODE[fg], TEXT_MODE[bg]), contrast(SET_256[fg], SET_256[bg]))


def missing_tools():
    needed = ["Xvfb", "xdotool", "xwd", "xwininfo", SETUPS[TERMINAL]]
    if TERMINAL == "screen":
        needed.append("screen")
    tools = [t for t in needed if shutil.which(t) is None]
    fonts = subprocess.run(["fc-list", "VL Gothic"], capture_output=True, text=True).stdout \
        if shutil.which("fc-list") else ""
    return tools + ([] if fonts.strip() else ["the VL Gothic font"])


class InTerminal(unittest.TestCase):
    """A session of the drill in the terminal under test.  Rows are the
    80x25 layout's; `shift` is how far the window now shown stands off its
    place there."""

    def start(self, term=None):
        command = shlex.quote(BINARY)
        if TERMINAL == "screen":
            screens = tempfile.mkdtemp(prefix="screens-")
            self.addCleanup(shutil.rmtree, screens, True)
            os.chmod(screens, 0o700)
            command = "SCREENDIR=%s screen -q -c /dev/null -T screen %s" % (shlex.quote(screens), command)
        self.session = xshot.Session(command, cwd=REPOSITORY, terminal=SETUPS[TERMINAL],
                                     term=term, geometry=GEOMETRY)
        self.session.start()
        self.addCleanup(self.session.stop)
        self.shift = 0
        self.window_shown(MAIN_WINDOW)

    # reading the screen

    def until(self, seen, what, timeout=5):
        """The first picture in which `seen(picture)` holds, once the screen
        has been still for a moment; fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            self.session.wait_still()
            picture = self.session.capture()
            if seen(picture):
                return picture
            if time.monotonic() > deadline:
                self.keep(picture, what)
                self.fail(f"{TERMINAL}: {what} did not come within {timeout} s")

    def keep(self, picture, name):
        folder = os.environ.get("XTERM_SHOTS")
        if folder:
            path = os.path.join(folder, f"{TERMINAL}-{self._testMethodName}-{name}.png")
            with open(path, "wb") as f:
                f.write(xshot.encode_png(picture))

    def window_shown(self, box, timeout=10):
        """Waits for the window of `box` to show whole; from then on, places
        are taken in it."""
        found = {}

        def whole(picture):
            found["top"] = window_top(picture, self.session, box.left, box.width, box.height)
            return found["top"] is not None

        picture = self.until(whole, f"the window at {box} whole", timeout)
        self.shift = found["top"] - box.top
        return picture

    def cells(self, *places):
        return [(row + self.shift, col) for row, col in places]

    def ink(self, picture, row, col):
        return has_ink(picture, self.session, row + self.shift, col)

    # acting

    def click(self, row, col, button=1):
        self.session.click(row + self.shift, col, button)

    def open_window(self, menu, item, box):
        closed = self.session.capture()
        self.click(*menu)
        self.until(lambda picture: picture.rgb != closed.rgb, "the menu")
        self.click(*item)
        return self.window_shown(box)

    # the drill window

    def digit_shapes(self, picture):
        return {n: glyph_shape(picture, self.session, row, col)
                for n, (row, col) in zip(DIGIT_AT, self.cells(*DIGIT_AT.values()))}

    def read_problem(self, picture, digits):
        """(first, operation, second) as the label shows it, by the shapes
        of its characters: digits as the tiles draw them, the operation a
        plus where its ink reaches above and below the minus's one stroke."""
        shapes = [glyph_shape(picture, self.session, row, col) for row, col in self.cells(*PROBLEM)]
        tens, ones, operation, second = shapes
        first = 10 * nearest(tens, digits) if tens else 0
        height = len({y for _, y in operation})
        return first + nearest(ones, digits), "+" if height > 3 else "-", nearest(second, digits)

    def expect_readable(self, picture, text):
        """The contrast of a label's ink on its paper is at least the design's."""
        row, left, width, fg, bg = ABOUT_LABELS[text]
        cells = self.cells(*[(row, col) for col in range(left, left + width)])
        ink, back = ink_on_paper(picture, self.session, cells)
        self.assertGreaterEqual(contrast(ink, back), design_contrast(fg, bg),
                                f"{text}: ink {ink} on {back}")

    def play_a_round(self):
        self.open_window(MIXED_MENU, MIXED_SET, DRILL_WINDOW)
        digits = self.digit_shapes(self.session.capture())
        last_character = PROBLEM[-1]
        for turn in range(1, 11):
            self.click(*START.centre)
            picture = self.until(lambda p: self.ink(p, *last_character), f"problem {turn}")
            problem = self.read_problem(picture, digits)
            self.assertIn(solve(problem), TILES, f"problem {turn} read as {problem}")
            self.click(*TILES[solve(problem)].centre)
            self.until(lambda p: not any(self.ink(p, *place) for place in PROBLEM),
                       f"problem {turn} ({problem}) taken as answered")
        results = self.until(lambda p: self.ink(p, *SCORE.centre), "the score")
        self.assertTrue(any(self.ink(results, TIME.text_row, TIME.left + k) for k in range(1, 5)),
                        "the time taken")
        self.click(*QUIT.centre)
        self.window_shown(MAIN_WINDOW)
        self.click(*MAIN_QUIT)
        self.assertEqual(self.session.wait_exit(5), 0, "おわり ends the program")


class Everywhere(InTerminal):

    def test_every_window_shows_whole(self):
        self.start()
        self.open_window(MIXED_MENU, MIXED_SET, DRILL_WINDOW)
        self.click(*QUIT.centre)
        self.window_shown(MAIN_WINDOW)
        self.open_window(INFO_MENU, ABOUT_ITEM, ABOUT)
        self.click(*ABOUT_OK)
        self.window_shown(MAIN_WINDOW)
        self.open_window(INFO_MENU, HELP_ITEM, HELP)
        self.click(*HELP_OK)
        self.window_shown(MAIN_WINDOW)

    def test_a_round_plays(self):
        self.start()
        self.play_a_round()


class Colours(InTerminal):
    """Under xterm's own TERM (xterm, eight colours in terminfo)."""

    def test_the_keypad_frame_is_brown(self):
        self.start(term="xterm")
        picture = self.open_window(MIXED_MENU, MIXED_SET, DRILL_WINDOW)
        papers = {tuple(paper(picture, self.session, row, col)) for row, col in self.cells(*KEYPAD_PAPER)}
        self.assertEqual(len(papers), 1, papers)
        self.assertIn(papers.pop(), BROWNS)

    def test_the_date_in_about_reads_as_well_as_designed(self):
        self.start(term="xterm")
        picture = self.open_window(INFO_MENU, ABOUT_ITEM, ABOUT)
        self.expect_readable(picture, "1993/07/20")


class Spill(InTerminal):
    """Ambiguous-width characters one column wide, in a font whose box lines
    and symbols are two wide: their ink spills into the next cell."""

    def test_a_wheel_notch_in_the_help_text_leaves_no_ink(self):
        self.start()
        self.open_window(INFO_MENU, HELP_ITEM, HELP)
        before = self.session.repaint()   # whatever opening the window left, gone
        self.click(HELP_TEXT.top + 4, 30, xshot.BUTTONS["wheel-down"])
        scrolled = self.until(lambda p: p.rgb != before.rgb, "the text scrolled")
        fresh = self.session.repaint()
        # the text and the frame's sides beside it
        box = Box(HELP_TEXT.top + self.shift, HELP_TEXT.left - 1, HELP_TEXT.height, HELP_TEXT.width + 2)
        stray = differing_cells(self.session, scrolled, fresh, box)
        if stray:
            self.keep(scrolled, "scrolled")
            self.keep(fresh, "repainted")
        self.assertEqual(stray, [], "cells whose ink differs from a fresh paint's")


class UnderScreen(InTerminal):
    """GNU screen's eight colours: every label of About as readable as
    designed."""

    def test_about_reads_as_well_as_designed(self):
        self.start()
        picture = self.open_window(INFO_MENU, ABOUT_ITEM, ABOUT)
        for text in ABOUT_LABELS:
            with self.subTest(text):
                self.expect_readable(picture, text)


CASES = {
    "xterm": [Everywhere, Colours, Spill],
    "mlterm": [Everywhere, Spill],
    "urxvt": [Everywhere],
    "st": [Everywhere, Spill],
    "screen": [Everywhere, UnderScreen],
}


def main():
    global BINARY, TERMINAL, GEOMETRY
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--terminal", choices=sorted(SETUPS), required=True)
    parser.add_argument("--geometry", default="80x24")
    options, rest = parser.parse_known_args()
    BINARY, TERMINAL = os.path.abspath(options.binary), options.terminal
    GEOMETRY = xshot.parse_geometry(options.geometry)
    missing = missing_tools()
    if missing:
        print("skipped: %s needs %s" % (TERMINAL, ", ".join(missing)))
        return SKIPPED
    loader = unittest.TestLoader()
    names = [a for a in rest if not a.startswith("-")]
    suite = unittest.TestSuite(
        loader.loadTestsFromNames(names, sys.modules[__name__]) if names else
        [loader.loadTestsFromTestCase(case) for case in CASES[TERMINAL]])
    verbosity = 2 if "-v" in rest else 1
    return 0 if unittest.TextTestRunner(verbosity=verbosity).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
