# SPDX-License-Identifier: MIT
"""--contrast, or MOKISARU_CONTRAST=1, in the real program: the progress
boxes carry ○ and × beside their colours, and a faint text is drawn in a
colour that reads on its background, which stays as designed."""

import unittest

import tmuxdriver
from drill_play import Drill
from tmuxdriver import BLUE, CYAN, LIGHT_RED, Program


class Contrast(unittest.TestCase):

    def test_marks_and_raised_colours(self):
        for how in ({"args": ["--contrast"]}, {"env": {"MOKISARU_CONTRAST": "1"}}):
            with self.subTest(**how), Program(tmuxdriver.BINARY, **how) as prog:
                drill = Drill(prog)
                drill.choose("たしざん", "５までのたしざん")
                drill.start()
                drill.answer_wrong()
                # Light red on blue, 4.36:1 with 256 colours, lighter.
                self.assertEqual(drill.progress(0), (" ×", "ansi:210", BLUE))
                drill.answer_right()
                drill.start()
                screen = drill.answer_right()
                # Light red on cyan, 1.10:1, darker; the box as ever.
                self.assertEqual(drill.progress(0, screen), (" ×", "ansi:52", CYAN), screen.dump())
                self.assertEqual(drill.progress(1, screen), (" ○", "ansi:52", CYAN), screen.dump())

    def test_without_it_the_boxes_keep_their_numbers(self):
        with Program(tmuxdriver.BINARY, env={"MOKISARU_CONTRAST": "0"}) as prog:
            drill = Drill(prog)
            drill.choose("たしざん", "５までのたしざん")
            drill.start()
            screen = drill.answer_right()
            self.assertEqual(drill.progress(0, screen), (" 1", LIGHT_RED, CYAN))


if __name__ == "__main__":
    tmuxdriver.main()
