# SPDX-License-Identifier: MIT
"""The same screens on other terminals and locales: with only 8 colours, under
the plain C locale, and with either form of mouse report, every window reads
exactly as on the reference terminal, colours mapped as the terminal allows,
and clicks work throughout."""

import subprocess
import unittest

import tmuxdriver
from drill_play import QUIT as DRILL_QUIT, START, Drill
from tmuxdriver import WHITE, Program

CAPTION = "ぬぺろの　もきさる"
OK_BUTTON = "わかりました"

# name, environment, the terminal's colours, whether mouse reports come in
# SGR form (otherwise in the legacy one): the program asks for SGR reports
# whatever the terminal description says, so they do everywhere here.
REFERENCE = ("tmux-256color", {}, 256, True)
OTHERS = [
    ("xterm-256color", {"TERM": "xterm-256color"}, 256, True),
    ("screen", {"TERM": "screen"}, 8, True),
    ("xterm", {"TERM": "xterm"}, 8, True),
    ("plain C locale", {"LANG": None, "LC_ALL": "C"}, 256, True),
]


# The screens of the tour that do not depend on the draw of problems.
DRAWN_ALIKE = ["main window", "addition menu", "about window", "how-to-use window", "drill window"]


def terminal_colours(env):
    term = env.get("TERM", "tmux-256color")
    return int(subprocess.run(["tput", "-T", term, "colors"], capture_output=True, text=True,
                              check=True).stdout)


def shown_as(cell, colours):
    """How a reference cell (16 colours) looks on a terminal of `colours`:
    with 8, a bright foreground is its dark twin in bold, a bright background
    its dark twin. A blank's foreground does not show."""
    fg, bg, bold = cell.fg, cell.bg, False
    if colours < 16:
        fg, bg, bold = fg & 7, bg & 7, fg >= 8
    return (cell.ch, None if cell.ch == " " else (fg, bold), bg)


def as_seen(cell):
    return (cell.ch, None if cell.ch == " " else (cell.fg, cell.bold), cell.bg)


def tour(prog, drill):
    """Visits every window by mouse; returns the screens met on the way, by
    name, in order."""
    screens = {}

    def keep(name):
        screens[name] = prog.wait_stable()

    prog.wait_for_text(CAPTION)
    keep("main window")
    prog.click_text("たしざん", offset=1)
    prog.wait_for_text("１０までのたしざん")
    keep("addition menu")
    prog.send_keys("Escape")
    prog.wait_for_no_text("１０までのたしざん")

    for item, name in (("プログラムについて", "about window"), ("つかいかた", "how-to-use window")):
        prog.click_text("せつめい", offset=1)
        prog.click_text(item, offset=1)
        prog.wait_for_text(OK_BUTTON)
        keep(name)
        prog.click_text(OK_BUTTON, offset=1)
        prog.wait_for_text(CAPTION)

    drill.choose("ひきざん", "９までのひきざん")
    keep("drill window")
    drill.start()
    drill.answer_wrong()
    keep("wrong answer")
    drill.answer_right()
    keep("right answer")
    prog.click(*DRILL_QUIT.centre)
    prog.wait_for_text(CAPTION)
    prog.click_text("おわり", offset=1)
    return screens


class OtherTerminals(unittest.TestCase):

    def run_tour(self, env, colours, sgr_mouse):
        self.assertEqual(terminal_colours(env), colours, "the terminal description differs here")
        with Program(tmuxdriver.BINARY, env=env) as prog:
            prog.wait_for_text(CAPTION)
            self.assertEqual("sgr" in prog.terminal_state().mouse_modes, sgr_mouse)
            screens = tour(prog, Drill(prog))
            self.assertEqual(prog.wait_exit(), 0)
            prog.check_terminal_given_back()
        for window, screen in screens.items():
            self.check_readable(window, screen)
        return screens

    def test_every_window_reads_the_same(self):
        reference = self.run_tour(*REFERENCE[1:])
        for name, env, colours, sgr_mouse in OTHERS:
            with self.subTest(name):
                screens = self.run_tour(env, colours, sgr_mouse)
                self.assertEqual(list(screens), list(reference))
                for window in DRAWN_ALIKE:
                    want, got = reference[window], screens[window]
                    self.assertEqual(got.lines(), want.lines(), f"{window}:\n{got.dump()}")
                    odd = [(r, c, shown_as(want.cell(r, c), colours), as_seen(got.cell(r, c)))
                           for r in range(got.height) for c in range(got.width)
                           if shown_as(want.cell(r, c), colours) != as_seen(got.cell(r, c))]
                    self.assertEqual(odd[:5], [], f"{window}: cells (row, col, wanted, shown)")

    # A window drawn over half of a wide character, on a terminal that claims
    # background-colour erase: no cell is left in the terminal's default
    # colours.
    def test_window_drawn_over_half_a_wide_character(self):
        with Program(tmuxdriver.BINARY, env={"TERM": "xterm-256color"}) as prog:
            prog.wait_for_text(CAPTION)
            prog.click_text("せつめい", offset=1)
            prog.click_text("プログラムについて", offset=1)
            prog.wait_for_text(OK_BUTTON)
            screen = prog.wait_idle()
            row, col = 19, 60
            self.assertEqual(screen.text_at(row, col - 1, 3), "  │", screen.dump())
            self.assertEqual(screen.colours(row, col)[1], WHITE, "the About window's background")

    def test_clicks_in_the_x10_form(self):
        """A terminal that ignores the request for SGR reports sends the X10
        form: a set chosen and a problem asked for by mouse."""
        self.play_by_x10_clicks(cols=120)

    # An X10 coordinate past 93 is byte 0x7F or a byte that is not UTF-8: it
    # is read raw all the same.
    def test_x10_clicks_past_column_93(self):
        self.play_by_x10_clicks(cols=232)

    def play_by_x10_clicks(self, cols):
        with Program(tmuxdriver.BINARY, cols=cols) as prog:
            prog.mouse_form = {"standard"}
            left = (cols - 80) // 2
            prog.wait_for_text(CAPTION)
            for text in ("たしざん", "６までのたしざん"):
                row, col = prog.wait_for_text(text, timeout=3)
                prog.click(row, col + 1)
            prog.wait_for_text("ようい　どん", timeout=3)
            prog.click(START.centre[0], START.centre[1] + left)
            drill = Drill(prog)
            prog.wait_for(lambda s: drill.progress(0, s.region(0, left, 25, 80))[0] == " 1",
                          what="the first problem", timeout=3)

    def check_readable(self, window, screen):
        """Every character stands out from its background."""
        hidden = [(r, c, cell) for r, row in enumerate(screen.rows) for c, cell in enumerate(row)
                  if cell.ch.strip() and cell.fg is not None and cell.fg == cell.bg]
        self.assertEqual(hidden, [], f"{window}:\n{screen.dump()}")


if __name__ == "__main__":
    tmuxdriver.main()
