# SPDX-License-Identifier: MIT
"""The main window as a user meets it: drawn centred on the "#" desktop, its
menus opened by mouse and keyboard, and the end button giving the terminal
back as it was found."""

import unittest

import tmuxdriver
from tmuxdriver import LIGHT_CYAN, RED, WHITE, Program

CAPTION = "ぬぺろの　もきさる"
MENU_TITLES = ["せつめい", "たしざん", "ひきざん", "こんごう"]
ADDITIONS = [f"{n}までのたしざん" for n in ("５", "６", "７", "８", "９", "１０")]
QUIT = "おわり"

# The main window, 62 x 20, centred on the 80 x 25 screen.
WINDOW_TOP, WINDOW_LEFT, WINDOW_WIDTH = 2, 9, 62
# The end button's cells: three rows, twelve columns.
QUIT_ROWS, QUIT_COLUMNS = range(18, 21), range(57, 69)

TERMINALS = [
    ("80x25", 80, 25, {}),
    ("120x40, the 80x25 screen drawn centred", 120, 40, {}),
    ("plain C locale", 80, 25, {"LANG": None, "LC_ALL": "C"}),
    ("xterm-256color, mouse reported in SGR form", 80, 25, {"TERM": "xterm-256color"}),
]


class MainWindow(unittest.TestCase):

    def test_main_window_menus_and_end(self):
        for name, cols, rows, env in TERMINALS:
            with self.subTest(name), Program(tmuxdriver.BINARY, cols=cols, rows=rows, env=env) as prog:
                # Where the program's 80 x 25 screen lies in the pane.
                self.top, self.left = (rows - 25) // 2, (cols - 80) // 2
                prog.wait_for_text(CAPTION)
                self.check_layout(prog.screen(), cols, rows)
                self.check_menu_by_mouse(prog)
                self.check_menu_by_keyboard(prog)

                prog.click_text(QUIT)
                self.assertEqual(prog.wait_exit(), 0)
                prog.check_terminal_given_back()
                self.assertTrue(prog.screen().is_blank(), prog.screen().dump())

    def at(self, row, col):
        """A cell of the program's screen, as a cell of the pane."""
        return self.top + row, self.left + col

    def check_layout(self, screen, cols, rows):
        self.assertEqual(screen.find(CAPTION)[0], self.at(WINDOW_TOP, 0)[0], screen.dump())
        caption_col = screen.find(CAPTION)[1] - self.left
        self.assertGreater(caption_col, WINDOW_LEFT)
        self.assertLess(caption_col + 18, WINDOW_LEFT + WINDOW_WIDTH)

        desktop = {self.at(0, 0), self.at(0, 79), self.at(24, 0), self.at(24, 79),
                   (0, 0), (rows - 1, cols - 1)}
        for row, col in sorted(desktop):
            self.assertEqual(screen.cell(row, col).ch, "#", (row, col))
            self.assertEqual(screen.colours(row, col), (LIGHT_CYAN, RED), (row, col))

        bar = screen.text(self.at(WINDOW_TOP + 1, 0)[0])
        positions = [bar.find(title) for title in MENU_TITLES]
        self.assertTrue(all(p >= 0 for p in positions), bar)
        self.assertEqual(positions, sorted(positions), bar)

        row, col = screen.find(QUIT)
        self.assertIn(row - self.top, QUIT_ROWS, screen.dump())
        self.assertIn(col - self.left, QUIT_COLUMNS)
        self.assertIn(col - self.left + 5, QUIT_COLUMNS)
        # The client area between the menu bar and the button shows the
        # window's background.
        self.assertEqual(screen.colours(*self.at(10, 40))[1], WHITE)

    def check_additions_listed(self, prog):
        """The addition menu's drop-down: its six items, one a row, in order,
        below the menu bar and aligned on one column."""
        screen = prog.wait_for(lambda s: all(s.contains(item) for item in ADDITIONS),
                               what="the addition items")
        places = [screen.find(item) for item in ADDITIONS]
        first_row, col = places[0]
        self.assertGreater(first_row, self.at(WINDOW_TOP + 1, 0)[0])
        self.assertEqual(places, [(first_row + i, col) for i in range(len(ADDITIONS))])

    def check_menu_by_mouse(self, prog):
        prog.click_text("たしざん")
        self.check_additions_listed(prog)
        prog.send_keys("Escape")
        screen = prog.wait_for_no_text(ADDITIONS[0])
        self.assertTrue(screen.contains(CAPTION))

    def check_menu_by_keyboard(self, prog):
        screen = prog.screen()
        plain = screen.colours(*screen.find("たしざん"))
        prog.send_keys("F10", "Right")
        prog.wait_for(lambda s: s.colours(*s.find("たしざん")) != plain,
                      what="たしざん to be highlighted")
        prog.send_keys("Down")
        self.check_additions_listed(prog)
        # Escape folds the drop-down back to the bar, a second leaves the bar.
        prog.send_keys("Escape")
        prog.wait_for_no_text(ADDITIONS[0])
        prog.send_keys("Escape")
        prog.wait_for(lambda s: s.colours(*s.find("たしざん")) == plain,
                      what="the menu bar to be left")


if __name__ == "__main__":
    tmuxdriver.main()
