# SPDX-License-Identifier: MIT
"""The drill in a real xterm, with a Japanese font, as a child sees it: what
the program draws bit by bit must look exactly as when it paints the whole
screen afresh, in xterm's cells and in its pixels, whether ambiguous-width
characters are one column or two; and its colours are those of the
text-mode palette.

    python3 tests/xterm/test_xterm.py --binary build/mokisaru

Needs Xvfb, xterm, xdotool, xwd and the VL Gothic font (see README); without
them the tests are skipped, saying what is missing.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import xshot  # noqa: E402
from cell_pixels import differing_cells  # noqa: E402
from drill_play import MAIN_WINDOW, MONDAI, START, TILES, inner_text, parse_problem, solve  # noqa: E402

BINARY = None
REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))
CAPTION = "ぬぺろの　もきさる"
# The exit status that tells ctest the test could not run here (SKIP_RETURN_CODE).
SKIPPED = 77


def missing_tools():
    tools = [t for t in ("Xvfb", "xterm", "xdotool", "xwd", "xwininfo") if shutil.which(t) is None]
    fonts = subprocess.run(["fc-list", "VL Gothic"], capture_output=True, text=True).stdout \
        if shutil.which("fc-list") else ""
    return tools + ([] if fonts.strip() else ["the VL Gothic font"])


# The how-to-use window's text box on the screen: its text rows, between
# its frame's sides.
HELP_BOX_TOP, HELP_BOX_ROWS = 5, 12


def help_box_line(row):
    """The text between the box's frame, without trailing blanks."""
    inside = row.split("|")[2]
    return inside.rstrip()


def padded(lines, count):
    return (lines + [""] * count)[:count]


def cell_pixels(session, row, col):
    left, top, width, height = xshot.cell_box(session.origin, session.cell, row, col)
    return [(x, y) for x in range(left, left + width) for y in range(top, top + height)]


def text_rows(cells):
    return xshot.screen_text(cells)


def find(cells, text):
    """(row, column) of the first cell of `text` on the screen, or None."""
    for row, line in enumerate(cells):
        chars, columns = [], []
        for col, cell in enumerate(line):
            if cell:
                chars.append(cell)
                columns.extend([col] * len(cell))
        at = "".join(chars).find(text)
        if at >= 0:
            return row, columns[at]
    return None


class CellsOf:
    """Reads a framed box off xterm's cells as drill_play reads tmux's."""

    def __init__(self, cells):
        self.rows = text_rows(cells)
        self.cells = cells

    def text_at(self, row, col, width):
        return "".join(self.cells[row][col:col + width])


class RealXterm(unittest.TestCase):

    def setUpClass():  # noqa: N805 (unittest calls it on the class)
        missing = missing_tools()
        if missing:
            raise unittest.SkipTest("needs " + ", ".join(missing))

    def start(self, ambiguous, term="xterm-256color"):
        session = xshot.Session(BINARY, cwd=REPOSITORY, ambiguous=ambiguous, term=term)
        session.start()
        self.addCleanup(session.stop)
        self.wait_for(session, CAPTION)
        return session

    def wait_for(self, session, text, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            cells = session.cells()
            if find(cells, text):
                return cells
            if time.monotonic() > deadline:
                self.fail(f"{text!r} did not come:\n" + "\n".join(text_rows(cells)))

    def click_text(self, session, text, offset=1):
        row, col = find(self.wait_for(session, text), text)
        session.click(row, col + offset)

    def program_pid(self, session):
        for pid, _ in session.tracked:
            try:
                if os.path.samefile(f"/proc/{pid}/exe", BINARY):
                    return pid
            except OSError:
                continue
        self.fail("the program's process is not among xterm's")

    def repainted(self, session):
        """The picture and the cells once the program has painted the whole
        screen afresh (as after a change of size)."""
        os.kill(self.program_pid(session), signal.SIGWINCH)
        time.sleep(0.2)
        session.wait_still()
        return session.capture(), session.cells(wait=False)

    def expect_as_painted_afresh(self, session, what):
        session.wait_still()
        picture, cells = session.capture(), session.cells(wait=False)
        fresh_picture, fresh_cells = self.repainted(session)
        self.assertEqual(text_rows(cells), text_rows(fresh_cells), f"{what}: xterm's cells")
        stray = differing_cells(session, picture, fresh_picture)
        if stray:
            if os.environ.get("XTERM_SHOTS"):
                for name, image in (("incremental", picture), ("fresh", fresh_picture)):
                    with open(os.path.join(os.environ["XTERM_SHOTS"], f"{what}-{name}.png"), "wb") as f:
                        f.write(xshot.encode_png(image))
            self.fail(f"{what}: ink where a fresh paint has none, or none where it has, in cells {stray[:8]}")
        return cells

    # Ambiguous-width characters drawn two columns wide (-cjk_width): the
    # help text scrolled by pages shows the help file's lines and nothing of
    # what was there before.
    def test_paging_through_the_help_text_leaves_no_stale_glyph(self):
        with open(os.path.join(REPOSITORY, "filemsg.msg"), "rb") as f:
            lines = f.read().decode("cp932").split("\r\n")
        session = self.start("wide")
        self.click_text(session, "せつめい")
        self.click_text(session, "つかいかた")
        self.wait_for(session, "わかりました")
        session.click(HELP_BOX_TOP + 3, 20)  # into the text box
        for page in range(3):
            session.key(["Next"])
            cells = self.expect_as_painted_afresh(session, f"page {page + 1}")
            shown = [help_box_line(row) for row in text_rows(cells)[HELP_BOX_TOP:HELP_BOX_TOP + HELP_BOX_ROWS]]
            starts = [k for k in range(len(lines)) if padded(lines[k:], HELP_BOX_ROWS) == shown]
            self.assertTrue(starts, f"page {page + 1}: the box shows no run of the file's lines:\n" + "\n".join(shown))

    # Ambiguous-width characters one column wide, in a font that draws box
    # lines two wide: the focus frame of ようい　どん spills into the cell
    # beside it; once the button is gone, none of its ink may stay there,
    # nor on the main window afterwards.
    def test_a_control_that_goes_leaves_no_ink(self):
        session = self.start("narrow")
        session.wait_still()
        main_window_at_start = session.capture()
        self.click_text(session, "たしざん")
        self.click_text(session, "５までのたしざん")
        self.wait_for(session, "ようい　どん")
        for turn in range(10):
            session.click(*START.centre)
            deadline = time.monotonic() + 5
            while True:
                board = CellsOf(session.cells())
                problem = parse_problem(inner_text(board, MONDAI).strip(" "))
                if problem or time.monotonic() > deadline:
                    break
            self.assertIsNotNone(problem, "\n".join(board.rows))
            session.click(*TILES[solve(problem)].centre)
            time.sleep(0.1)
        session.wait_still()
        # Where the button and its frame were, one colour and no ink.
        picture = session.capture()
        area = [(row, col) for row in range(START.top, START.top + START.height)
                for col in range(START.left - 1, START.left + START.width + 1)]
        self.assertEqual({session.cells(wait=False)[row][col] for row, col in area}, {" "})
        inks = {picture.pixel(x, y) for row, col in area for x, y in cell_pixels(session, row, col)}
        self.assertEqual(len(inks), 1, f"ink where ようい　どん was: {sorted(inks)[:6]}")
        self.expect_as_painted_afresh(session, "the results")
        self.click_text(session, "おわり", offset=2)
        self.wait_for(session, "こんごう")
        session.wait_still()
        stray = differing_cells(session, main_window_at_start, session.capture(), MAIN_WINDOW)
        self.assertEqual(stray, [], "the main window after a round, against the one at start")

    # 256 colours: the palette's own brown, not the terminal's yellow, for
    # the date in About, on its light grey.
    def test_colours_are_the_text_mode_palette(self):
        session = self.start("narrow")
        self.click_text(session, "せつめい")
        self.click_text(session, "プログラムについて")
        cells = self.wait_for(session, "1993/07/20")
        row, col = find(cells, "1993/07/20")
        picture = session.capture()
        colours = set()
        for c in range(col, col + 10):
            left, top, width, height = xshot.cell_box(session.origin, session.cell, row, c)
            colours |= {picture.pixel(x, y) for x in range(left, left + width) for y in range(top, top + height)}
        self.assertIn((168, 168, 168), colours, "the window's light grey (256-colour entry 248)")
        self.assertIn((175, 95, 0), colours, "brown (entry 130)")


def main():
    global BINARY
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary", required=True)
    options, rest = parser.parse_known_args()
    BINARY = os.path.abspath(options.binary)
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun == 0 and result.skipped:
        sys.exit(SKIPPED)


if __name__ == "__main__":
    main()
