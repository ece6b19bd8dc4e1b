# SPDX-License-Identifier: MIT
"""Starting the program: a terminal it cannot drive is refused with a clear
message before anything is drawn; the size is the terminal's own, whatever
LINES and COLUMNS say; standard input and output may be anything, the
program talks to its terminal; input that comes before the first frame is
kept."""

import os
import stat
import tempfile
import unittest

import tmuxdriver
from tmuxdriver import Program

CAPTION = "ぬぺろの　もきさる"


class StartUp(unittest.TestCase):

    def start(self, binary=None, **options):
        prog = Program(binary or tmuxdriver.BINARY, **options).start()
        self.addCleanup(prog.close)
        return prog

    def script(self, body):
        """A shell script that runs the program as `body` says ($P is it)."""
        folder = tempfile.TemporaryDirectory(prefix="mokisaru-start-")
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "run.sh")
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\nP={tmuxdriver.BINARY}\n{body}\n")
        os.chmod(path, stat.S_IRWXU)
        return path

    def test_a_terminal_it_cannot_drive_is_refused_untouched(self):
        cases = [
            ("no cursor addressing", {"TERM": "dumb"}, "TERM=dumb"),
            ("unknown type", {"TERM": "no-such-terminal"}, "TERM=no-such-terminal"),
            ("no TERM", {"TERM": None}, "TERM"),
        ]
        for name, env, named in cases:
            with self.subTest(name):
                prog = self.start(env=env)
                self.assertEqual(prog.wait_exit(), 255)
                prog.check_terminal_given_back()
                lines = [line for line in prog.screen().lines() if line.strip()]
                self.assertEqual(len(lines), 2, lines)
                japanese, english = lines
                self.assertTrue(japanese.startswith("mokisaru: ") and named in japanese, japanese)
                self.assertTrue(any("\u3040" <= ch <= "\u30ff" for ch in japanese), japanese)
                self.assertTrue(english.startswith("mokisaru: ") and named in english and english.isascii(),
                                english)

    def test_the_size_is_the_terminals_whatever_lines_and_columns_say(self):
        prog = self.start(env={"LINES": "2000", "COLUMNS": "3000"})
        row, col = prog.wait_for_text(CAPTION)
        screen = prog.wait_idle()
        self.assertEqual((row, screen.text(0)), (2, "#" * 80), screen.dump())
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()

    def test_input_and_output_elsewhere_it_still_talks_to_its_terminal(self):
        prog = self.start(self.script('exec "$P" </dev/null >/dev/null'))
        prog.wait_for_text(CAPTION)
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()

    def test_input_before_the_first_frame_is_kept(self):
        # A key typed while the program is still on its way up: F10 opens
        # the menu bar once the main window is there.
        prog = self.start(self.script('sleep 0.5; exec "$P"'))
        prog.send_keys("F10")
        prog.wait_for_text(CAPTION)
        screen = prog.wait_idle()
        self.assertTrue(prog.running())
        self.assertIn("せつめい", screen.text(3))
        row, col = screen.find("せつめい")
        self.assertNotEqual(screen.colours(row, col), screen.colours(row, col + 20), "a menu title lit")


if __name__ == "__main__":
    tmuxdriver.main()
