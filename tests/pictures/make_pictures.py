#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Plays the drill in tmux and keeps four of its screens as SVG pictures:

    docs/main-window.svg     the main window at start
    docs/round.svg           a round under way: a problem shown after a wrong
                             answer, progress boxes in all their colours
    docs/results.svg         the results of the round: time and score
    docs/round-contrast.svg  the same moment of a round played again with
                             --contrast: colours raised, boxes marked

    python3 tests/pictures/make_pictures.py --binary build/mokisaru [--out docs]

Runs from the repository root (the help file is read from there).
"""

import argparse
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import tmuxdriver  # noqa: E402
from svgscreen import screen_to_svg  # noqa: E402

CAPTION = "ぬぺろの　もきさる"
MENU = "たしざん"
SET = "１０までのたしざん"
START = "ようい　どん"
RIGHT, WRONG = "ヨロシイ", "モウイチド"
QUIT = "おわり"
# Problems answered wrongly once before the right answer: two misses leave
# eight first-attempt successes, the score that earns the praise.
MISSED = {2, 4}
# The round picture is taken at the miss of this problem.
ROUND_PICTURE_AT = 4
# A child's pause before each answer, so the time shown is not zero.
THINKING_SECONDS = 1.0

# The keypad of the drill window (62 x 22, centred: its client area starts at
# row 2, column 10; the tiles' frame at client column 16, their area one cell
# inside it).
KEYPAD_TOP, KEYPAD_LEFT = 2 + 1, 10 + 16 + 1
FULL_WIDTH_DIGITS = str.maketrans("０１２３４５６７８９", "0123456789")
PROBLEM = re.compile("([０-９]{1,2})([＋－])([０-９])")


def tile_centre(answer):
    """The centre cell of the tile for an answer 1-10: 1 2 3 / 4 5 6 /
    7 8 9 / 10."""
    if answer == 10:
        return KEYPAD_TOP + 9 + 1, KEYPAD_LEFT + 4 + 4
    row, col = divmod(answer - 1, 3)
    return KEYPAD_TOP + 3 * row + 1, KEYPAD_LEFT + 6 * col + 2


def shown_problem(screen):
    """The problem on display as (a, op, b), or None."""
    for line in screen.lines():
        match = PROBLEM.search(line)
        if match:
            a, op, b = match.groups()
            return int(a.translate(FULL_WIDTH_DIGITS)), op, int(b.translate(FULL_WIDTH_DIGITS))
    return None


def expected(problem):
    a, op, b = problem
    return a + b if op == "＋" else a - b


def click_tile(prog, answer):
    row, col = tile_centre(answer)
    prog.click(row, col)


class Pictures:
    def __init__(self, prog, out_dir):
        self.prog = prog
        self.out_dir = out_dir

    def keep(self, name, title):
        screen = self.prog.wait_stable()
        path = os.path.join(self.out_dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(screen_to_svg(screen, title))
        print(f"wrote {path}")
        return screen

    def run(self):
        prog = self.prog
        prog.wait_for_text(CAPTION)
        self.keep("main-window.svg", "The main window")
        self.start_round()
        for number in range(1, 11):
            self.play_problem(number, "round.svg", "A round under way")
        prog.wait_for(lambda s: s.contains("てん"), what="the score")
        self.keep("results.svg", "The results of a round")
        self.leave()

    def run_with_contrast(self):
        """The round again, up to the moment of its picture."""
        self.prog.wait_for_text(CAPTION)
        self.start_round()
        for number in range(1, ROUND_PICTURE_AT + 1):
            self.play_problem(number, "round-contrast.svg", "A round under way, with --contrast")
        self.leave()

    def start_round(self):
        self.prog.click_text(MENU)
        self.prog.click_text(SET)
        self.prog.wait_for_text(START)

    def leave(self):
        prog = self.prog
        prog.click_text(QUIT)
        prog.wait_for_text(CAPTION)
        prog.click_text(QUIT)
        status = prog.wait_exit()
        if status != 0:
            raise SystemExit(f"the program ended with status {status}")

    def play_problem(self, number, picture, title):
        prog = self.prog
        prog.click_text(START)
        screen = prog.wait_for(shown_problem, what=f"problem {number}")
        answer = expected(shown_problem(screen))
        time.sleep(THINKING_SECONDS)
        if number in MISSED:
            click_tile(prog, answer % 10 + 1)
            prog.wait_for_text(WRONG)
            if number == ROUND_PICTURE_AT:
                self.keep(picture, title)
        click_tile(prog, answer)
        prog.wait_for_text(RIGHT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--out", default="docs", help="folder for the pictures (default docs)")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    with tmuxdriver.Program(options.binary) as prog:
        Pictures(prog, options.out).run()
    with tmuxdriver.Program(options.binary, args=["--contrast"]) as prog:
        Pictures(prog, options.out).run_with_contrast()


if __name__ == "__main__":
    main()
