# SPDX-License-Identifier: MIT
"""The same screens on other terminals and locales: with only 8 colours, under
the plain C locale, and with either form of mouse report, every window reads
exactly as on the reference terminal, colours mapped as the terminal allows
and every text as readable as its design, and clicks work throughout."""

import os
import shutil
import subprocess
import unittest

import tmuxdriver
from drill_play import QUIT as DRILL_QUIT, START, Drill
from tmuxdriver import WHITE, Program

CAPTION = "ぬぺろの　もきさる"
OK_BUTTON = "わかりました"

# name, environment, the colours the terminal description counts, the
# colours the terminal shows once asked, whether mouse reports come in SGR
# form (otherwise in the legacy one): the program asks for SGR reports
# whatever the terminal description says, so they do everywhere here. tmux
# shows the 256-colour set whatever TERM says, and says so when asked; GNU
# screen tells nothing of the terminal outside it, so there the program
# keeps to eight colours.
REFERENCE = ("tmux-256color", {}, 256, 256, True)
OTHERS = [
    ("xterm-256color", {"TERM": "xterm-256color"}, 256, 256, True),
    ("screen", {"TERM": "screen"}, 8, 256, True),
    ("xterm", {"TERM": "xterm"}, 8, 256, True),
    ("plain C locale", {"LANG": None, "LC_ALL": "C"}, 256, 256, True),
    ("GNU screen", {"TERM": "screen"}, 8, 8, True),
]
IN_SCREEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "in_screen.sh")


# The screens of the tour that do not depend on the draw of problems.
DRAWN_ALIKE = ["main window", "addition menu", "about window", "how-to-use window", "drill window"]


def terminal_colours(env):
    term = env.get("TERM", "tmux-256color")
    return int(subprocess.run(["tput", "-T", term, "colors"], capture_output=True, text=True,
                              check=True).stdout)


# The eight-colour look is measured in xterm's own colours (ANSI order; bold
# lights 0-7 up as 8-15) against the design's, in the text-mode palette.
XTERM = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
         (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]
DESIGN = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
          (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
          (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def contrast(a, b):
    """WCAG 2's contrast ratio of two colours."""
    def luminance(rgb):
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in (v / 255 for v in rgb)]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def in_xterm(colour, bold=False):
    """xterm's colour for a program colour number 0-7 (blue and red swap)."""
    ansi = (colour & 0b1010) | ((colour & 1) << 2) | ((colour >> 2) & 1)
    return XTERM[ansi + (8 if bold else 0)]


def eight_colour_fault(want, got):
    """What is wrong with a cell in eight colours against the reference
    cell, or None. Its background is the dark twin; its text is as it always
    was (bright as bold) where that reads as well as the design allows (the
    design's contrast, or 4.5 if more), and otherwise some colour that does."""
    if got.ch != want.ch:
        return "character"
    if got.bg != want.bg & 7:
        return "background"
    if got.ch == " ":
        return None
    needed = min(contrast(DESIGN[want.fg], DESIGN[want.bg]), 4.5)
    readable = lambda fg, bold: contrast(in_xterm(fg, bold), in_xterm(got.bg)) >= needed - 1e-9
    as_always = (want.fg & 7, want.fg >= 8)
    if readable(*as_always):
        return None if (got.fg, got.bold) == as_always else "not as it always was"
    return None if readable(got.fg, got.bold) else "unreadable"


def as_seen(cell):
    """A cell as the user sees it: a blank's foreground does not show."""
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
    # A click outside closes it (GNU screen holds an Escape key back until
    # the next key comes).
    prog.click(0, 0)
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

    def run_tour(self, name, env, colours, shown, sgr_mouse):
        self.assertEqual(terminal_colours(env), colours, "the terminal description differs here")
        binary, env = tmuxdriver.BINARY, dict(env)
        if name == "GNU screen":
            binary, env["MOKISARU"] = IN_SCREEN, os.path.abspath(tmuxdriver.BINARY)
        with Program(binary, env=env) as prog:
            prog.wait_for_text(CAPTION)
            self.assertEqual("sgr" in prog.terminal_state().mouse_modes, sgr_mouse)
            screens = tour(prog, Drill(prog))
            self.assertEqual(prog.wait_exit(), 0)
            prog.check_terminal_given_back()
        for window, screen in screens.items():
            self.check_readable(window, screen)
        return screens

    def test_every_window_reads_the_same(self):
        reference = self.run_tour(*REFERENCE)
        for name, env, colours, shown, sgr_mouse in OTHERS:
            with self.subTest(name):
                if name == "GNU screen" and shutil.which("screen") is None:
                    self.skipTest("GNU screen is not installed")
                screens = self.run_tour(name, env, colours, shown, sgr_mouse)
                self.assertEqual(list(screens), list(reference))
                for window in DRAWN_ALIKE:
                    want, got = reference[window], screens[window]
                    self.assertEqual(got.lines(), want.lines(), f"{window}:\n{got.dump()}")
                    cells = [(r, c, want.cell(r, c), got.cell(r, c))
                             for r in range(got.height) for c in range(got.width)]
                    if shown < 16:
                        odd = [(r, c, fault, w, g) for r, c, w, g in cells
                               if (fault := eight_colour_fault(w, g))]
                    else:
                        odd = [(r, c, as_seen(w), as_seen(g)) for r, c, w, g in cells
                               if as_seen(w) != as_seen(g)]
                    self.assertEqual(odd[:5], [], f"{window}: cells (row, col, ...)")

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
