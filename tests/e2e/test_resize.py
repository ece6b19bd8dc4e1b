# SPDX-License-Identifier: MIT
"""The terminal resized under the program: smaller than the 80 x 25 screen
but large enough for its windows (73 x 22), it shows the part of the screen
that holds them, and clicks land where they are drawn; too small for them, it
says so in Japanese and English, naming that size, and takes no input but the
break key; large enough again, it shows the screen exactly as it was,
centred on the desktop."""

import unittest

import tmuxdriver
from drill_play import QUIT, START, Drill
from tmuxdriver import Program

CAPTION = "ぬぺろの　もきさる"
TOO_SMALL = ["ウィンドウを 73x22 いじょうに", "ひろげてください", "", "Please make the window", "at least 73x22"]

# One column or one row short of the windows' 73 x 22, and both.
SMALL_SIZES = [(72, 30), (100, 21), (72, 21)]
# Smaller than the screen, large enough for the windows: cols, rows, and
# the screen cell the pane's top left shows.
VIEWPORTS = [(80, 24, 0, 0), (80, 23, 1, 0), (73, 22, 1, 3), (100, 22, 1, -10)]
# Too small for the message itself.
TINY_SIZES = [(12, 4), (1, 1)]

# The main window's end button, focused at start: Enter, or a click on it,
# would end the program.
MAIN_QUIT_CENTRE = (19, 62)

def origin(cols, rows):
    """Where the program's 80 x 25 screen starts in a pane of cols x rows:
    centred, halves rounded toward zero as the program rounds them."""
    return int((rows - 25) / 2), int((cols - 80) / 2)


# Each sets the scene and returns the centre of the focused button.

def main_window(prog):
    return MAIN_QUIT_CENTRE


def drill_window_with_a_problem(prog):
    drill = Drill(prog)
    drill.choose("たしざん", "７までのたしざん")
    drill.start()
    return START.centre


class Resizing(unittest.TestCase):

    def test_too_small_and_back(self):
        for set_up in (main_window, drill_window_with_a_problem):
            with self.subTest(set_up.__name__), Program(tmuxdriver.BINARY) as prog:
                prog.wait_for_text(CAPTION)
                focused_button = set_up(prog)
                before = prog.wait_stable()

                for cols, rows, top, left in VIEWPORTS:
                    prog.resize(cols, rows)
                    self.check_viewport(prog, before, cols, rows, top, left)
                for cols, rows in SMALL_SIZES:
                    prog.resize(cols, rows)
                    self.check_too_small_message(prog, cols, rows)
                    self.send_press_of(prog, focused_button, cols, rows)
                for cols, rows in TINY_SIZES:
                    prog.resize(cols, rows)
                    self.check_message_cut(prog, cols, rows)
                prog.wait_idle()
                self.assertTrue(prog.running(), "input taken while the terminal was too small")

                prog.resize(80, 25)
                prog.wait_for(lambda s: s.rows == before.rows, what="the screen as it was before")

                prog.resize(120, 40)
                top, left = origin(120, 40)
                screen = prog.wait_for(lambda s: s.region(top, left, 25, 80).rows == before.rows,
                                       what="the screen centred in 120x40")
                desktop = before.cell(0, 0)
                margin = [(r, c) for r in range(40) for c in range(120)
                          if not (top <= r < top + 25 and left <= c < left + 80)]
                odd = [(r, c) for r, c in margin if screen.cell(r, c) != desktop]
                self.assertEqual(odd, [], f"margin cells not {desktop}:\n{screen.dump()}")

                self.check_clicks_translated(prog, set_up, top, left)

    def test_break_while_too_small(self):
        with Program(tmuxdriver.BINARY) as prog:
            prog.wait_for_text(CAPTION)
            prog.resize(60, 20)
            self.check_too_small_message(prog, 60, 20)
            prog.send_keys("C-c")
            prog.wait_idle()
            prog.resize(80, 25)
            prog.wait_for(lambda s: s.text(1).rstrip() == "   *Break*", what="the break message")
            prog.send_keys("Space")
            self.assertEqual(prog.wait_exit(), 0)
            prog.check_terminal_given_back()

    def test_a_round_plays_at_80x24(self):
        """The size most terminals open at: the screen's last desktop row is
        left out, and everything else is where it is on 80 x 25."""
        with Program(tmuxdriver.BINARY, cols=80, rows=24) as prog:
            prog.wait_for_text(CAPTION)
            drill = Drill(prog)
            drill.choose("たしざん", "７までのたしざん")
            for i in range(10):
                drill.start()
                if i == 3:
                    drill.answer_wrong()
                screen = drill.answer_right()
            self.assertEqual(drill.score(screen)[0], "　９０てん。よくできました。かんしんです。", screen.dump())
            self.assertIsNotNone(drill.time_label(screen))
            prog.click(*QUIT.centre)
            prog.wait_for_text(CAPTION)
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)
            prog.check_terminal_given_back()

    def check_viewport(self, prog, before, cols, rows, top, left):
        """The pane shows the screen from (top, left) on, as it was; where the
        pane is wider than the screen, the screen stands centred on the
        desktop."""
        def shown(screen):
            if (screen.width, screen.height) != (cols, rows):
                return False
            if left >= 0:
                return screen.rows == before.region(top, left, rows, cols).rows
            margin = -left
            inner = screen.region(0, margin, rows, 80)
            desktop = before.cell(0, 0)
            return (inner.rows == before.region(top, 0, rows, 80).rows and
                    all(screen.cell(r, c) == desktop for r in range(rows)
                        for c in list(range(margin)) + list(range(margin + 80, cols))))
        prog.wait_for(shown, what=f"the screen from ({top}, {left}) in {cols}x{rows}")

    def check_too_small_message(self, prog, cols, rows):
        """The message alone on the screen, each line centred, the block of
        lines too."""
        top = (rows - len(TOO_SMALL)) // 2
        expected = [""] * rows
        for i, line in enumerate(TOO_SMALL):
            width = sum(2 if tmuxdriver.is_wide(ch) else 1 for ch in line)
            expected[top + i] = (" " * ((cols - width) // 2) + line).rstrip()
        prog.wait_for(lambda s: s.width == cols and [line.rstrip() for line in s.lines()] == expected,
                      what=f"the too-small message alone, centred in {cols}x{rows}")

    def check_message_cut(self, prog, cols, rows):
        """What fits of the message, and nothing else; in a single cell not
        even a character fits."""
        def drawn(screen):
            lines = [line.strip() for line in screen.lines()]
            return ((screen.width, screen.height) == (cols, rows) and
                    (cols == 1 or any(lines)) and
                    all(any(m.startswith(line) for m in TOO_SMALL) for line in lines))
        prog.wait_for(drawn, what=f"the start of the too-small message in {cols}x{rows}")
        prog.wait_stable()

    def send_press_of(self, prog, button, cols, rows):
        """Enter, and a click where the focused button would be were the
        screen drawn: neither may act."""
        top, left = origin(cols, rows)
        row, col = button[0] + top, button[1] + left
        prog.send_keys("Enter")
        if 0 <= row < rows and 0 <= col < cols:
            prog.click(row, col)

    def check_clicks_translated(self, prog, set_up, top, left):
        if set_up is main_window:
            row, col = prog.wait_for_text("たしざん")
            prog.click(row, col + 1)
            row, col = prog.wait_for_text("７までのたしざん")
            prog.click(row, col + 1)
            self.assertEqual(prog.wait_for_text("ようい　どん")[0], top + START.text_row)
        else:
            prog.click(START.centre[0] + top, START.centre[1] + left)
            # Progress box 2 shows its number once the second problem is asked.
            box = Drill(prog)
            prog.wait_for(lambda s: box.progress(1, s.region(top, left, 25, 80))[0] == " 2",
                          what="the second problem")


if __name__ == "__main__":
    tmuxdriver.main()
