# SPDX-License-Identifier: MIT
"""Plays the drill window of the 80 x 25 screen as a child would: picks a set
from the main window's menus, presses ようい　どん, reads the problem off the
screen, works out its answer and clicks the tile that gives it.

    drill = Drill(prog)
    drill.choose("たしざん", "７までのたしざん")
    drill.start()
    drill.click_tile(drill.answer())
"""

import re
import time
from typing import NamedTuple

from tmuxdriver import BLUE, CYAN


class Box(NamedTuple):
    """A window or a framed control: its top-left corner on the screen and
    its size."""
    top: int
    left: int
    height: int
    width: int

    @property
    def text_row(self):
        return self.top + 1

    @property
    def centre(self):
        return self.top + self.height // 2, self.left + self.width // 2

    def inside(self, row, col):
        return self.top <= row < self.top + self.height and self.left <= col < self.left + self.width


# The main window, centred; the drill window at the top of the screen, its
# client area (no menu bar) one cell inside the frame.
MAIN_WINDOW = Box(2, 9, 20, 62)
DRILL_WINDOW = Box(1, 9, 22, 62)
CLIENT_TOP, CLIENT_LEFT = DRILL_WINDOW.top + 1, DRILL_WINDOW.left + 1


def _in_client(top, left, height, width):
    return Box(CLIENT_TOP + top, CLIENT_LEFT + left, height, width)


MONDAI = _in_client(0, 0, 3, 15)
START = _in_client(0, 38, 3, 16)
FEEDBACK = _in_client(4, 38, 3, 13)
TIME = _in_client(8, 38, 3, 2)  # its width follows its caption
FRAME1 = _in_client(0, 16, 14, 20)
PROGRESS = [_in_client(14, 6 * i, 3, 5) for i in range(10)]
SCORE = _in_client(17, 0, 3, 47)
QUIT = _in_client(17, 47, 3, 12)

# The tiles sit in Frame1's client area, one cell inside its frame, as a
# keypad 1 2 3 / 4 5 6 / 7 8 9 / 10.
_KEYPAD = {1: (0, 0), 2: (0, 6), 3: (0, 12), 4: (3, 0), 5: (3, 6), 6: (3, 12),
           7: (6, 0), 8: (6, 6), 9: (6, 12), 10: (9, 4)}
TILES = {n: Box(FRAME1.top + 1 + top, FRAME1.left + 1 + left, 3, 9 if n == 10 else 5)
         for n, (top, left) in _KEYPAD.items()}

# A second press on the same cell of a tile within half a second is a double
# click, which does not click.
_SAME_TILE_PAUSE = 0.6

_FULL_TO_HALF = str.maketrans("０１２３４５６７８９＋－−　", "0123456789+-- ")


def inner_text(screen, box):
    """The text on a framed box's one text row, inside the frame, without
    trailing blanks."""
    return screen.text_at(box.text_row, box.left + 1, box.width - 2).rstrip()


def inner_colours(screen, box):
    """(fg, bg) of the first cell inside the frame."""
    return screen.colours(box.text_row, box.left + 1)


def parse_problem(shown):
    """The problem as the label shows it, full-width ("　３＋４", "１０－９"),
    as (first, operation, second); None unless it has that form."""
    match = re.fullmatch(r"( \d|\d\d)([+-])(\d)", shown.translate(_FULL_TO_HALF))
    if len(shown) != 4 or not match:
        return None
    return int(match[1]), match[2], int(match[3])


def solve(problem):
    first, operation, second = problem
    return first + second if operation == "+" else first - second


class Drill:
    """The drill window of a running Program."""

    def __init__(self, prog):
        self.prog = prog
        self._last_tile_click = {}

    def screen(self):
        return self.prog.screen()

    def choose(self, menu, item):
        """Opens the set from the main window's menu; waits for the drill
        window with ようい　どん."""
        self.prog.click_text(menu)
        self.prog.click_text(item)
        return self.wait(lambda s: (s.find("ようい　どん") or (None,))[0] == START.text_row,
                         what="the drill window")

    # reading the window

    def shown_problem(self, screen=None):
        """The problem label's text, stripped: "　３＋４", or "" when empty."""
        return inner_text(screen or self.screen(), MONDAI).strip(" ")

    def problem(self, screen=None):
        shown = self.shown_problem(screen)
        problem = parse_problem(shown)
        if problem is None:
            raise AssertionError(f"no problem on display: {shown!r}\n{(screen or self.screen()).dump()}")
        return problem

    def answer(self, screen=None):
        return solve(self.problem(screen))

    def feedback(self, screen=None):
        """(caption, background) of the feedback display."""
        screen = screen or self.screen()
        return inner_text(screen, FEEDBACK).strip(), inner_colours(screen, FEEDBACK)[1]

    def progress(self, i, screen=None):
        """(text, fg, bg) of progress box i (0-9)."""
        screen = screen or self.screen()
        return (inner_text(screen, PROGRESS[i]),) + inner_colours(screen, PROGRESS[i])

    def score(self, screen=None):
        """(text, fg, bg) of the score box."""
        screen = screen or self.screen()
        return (inner_text(screen, SCORE),) + inner_colours(screen, SCORE)

    def time_label(self, screen=None):
        """(caption, fg, bg, width) of the time label, None while hidden. The
        label sizes itself to its caption."""
        screen = screen or self.screen()
        if screen.cell(TIME.top, TIME.left).ch != "┌":
            return None
        width = next(col for col in range(TIME.left, screen.width)
                     if screen.cell(TIME.top, col).ch == "┐") - TIME.left + 1
        label = TIME._replace(width=width)
        return (inner_text(screen, label),) + inner_colours(screen, label) + (width,)

    # acting

    def start(self, by_key=False):
        """Asks for the next problem with a click on ようい　どん (or Enter);
        waits for it and returns it."""
        presented = self._presented_count()
        if by_key:
            self.prog.send_keys("Enter")
        else:
            self.prog.click(*START.centre)
        screen = self.wait(lambda s: self._presented_count(s) == presented + 1 and self.shown_problem(s),
                           what=f"problem {presented + 1}")
        return self.problem(screen)

    def click_tile(self, n):
        """Clicks the tile that answers n (1-10) in its middle, pausing first
        if that tile was clicked moments ago."""
        since = time.monotonic() - self._last_tile_click.get(n, -1e9)
        if since < _SAME_TILE_PAUSE:
            time.sleep(_SAME_TILE_PAUSE - since)
        self.prog.click(*TILES[n].centre)
        self._last_tile_click[n] = time.monotonic()

    def answer_right(self):
        """Clicks the right tile; waits for ヨロシイ, the label emptied and the
        current progress box marked answered."""
        current = self._presented_count() - 1
        self.click_tile(self.answer())
        return self.wait(lambda s: self.feedback(s)[0] == "ヨロシイ" and not self.shown_problem(s)
                         and self.progress(current, s)[2] == CYAN,
                         what="ヨロシイ")

    def answer_wrong(self):
        """Clicks a tile that does not answer; waits for モウイチド with the
        current progress box marked missed."""
        current = self._presented_count() - 1
        self.click_tile(self.answer() % 10 + 1)
        return self.wait(lambda s: self.feedback(s)[0] == "モウイチド" and self.progress(current, s)[2] == BLUE,
                         what="モウイチド")

    def wait(self, predicate, what):
        """Waits for the predicate, then for the screen to settle: a capture
        may catch the program halfway through drawing its answer."""
        self.prog.wait_for(predicate, what=what)
        return self.prog.wait_stable()

    def _presented_count(self, screen=None):
        screen = screen or self.screen()
        return sum(1 for i in range(10) if self.progress(i, screen)[0])
