# SPDX-License-Identifier: MIT
"""Every way out of the program: the end button, the break key typed or sent
as SIGINT, termination and hang-up signals, and the terminal closing under
it. Each leaves the terminal as it found it, where there is still one."""

import signal
import unittest

import tmuxdriver
from drill_play import QUIT as DRILL_QUIT, Drill
from tmuxdriver import Program

CAPTION = "ぬぺろの　もきさる"
BREAK = "*Break*"
PRESS_ANY_KEY = "何かキーを押してください"

class ExitPaths(unittest.TestCase):

    def start(self, **options):
        prog = Program(tmuxdriver.BINARY, **options).start()
        self.addCleanup(prog.close)
        prog.wait_for_text(CAPTION)
        return prog

    def test_end_button_after_a_round_was_started(self):
        prog = self.start()
        drill = Drill(prog)
        drill.choose("ひきざん", "８までのひきざん")
        drill.start()
        prog.click(*DRILL_QUIT.centre)
        prog.wait_for_text(CAPTION)
        self.assertTrue(prog.running())
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()

    def test_break_shows_its_message_and_ends_on_a_key(self):
        breaks = [
            ("Ctrl+C typed", lambda prog: prog.send_keys("C-c")),
            ("SIGINT", lambda prog: prog.send_signal(signal.SIGINT)),
        ]
        for name, interrupt in breaks:
            with self.subTest(name):
                prog = self.start()
                interrupt(prog)
                screen = prog.wait_for(lambda s: s.contains(BREAK) and s.contains(PRESS_ANY_KEY),
                                       what="the break message")
                # The windows are gone; the two lines stand alone at the top
                # left of the windows' area (row 1, column 3).
                self.assertEqual([line.rstrip() for line in screen.lines()],
                                 ["", "   " + BREAK, "   " + PRESS_ANY_KEY] + [""] * 22, screen.dump())
                # A click is not a key: the message stays.
                prog.click(10, 40)
                prog.wait_idle()
                self.assertTrue(prog.running(), "a click answered the key prompt")
                prog.send_keys("x")
                self.assertEqual(prog.wait_exit(), 0)
                prog.check_terminal_given_back()

    def test_termination_signals_end_the_program_as_the_signal_would(self):
        situations = [
            ("main window", lambda prog: None),
            ("a drop-down menu open", lambda prog: prog.click_text("たしざん")),
            ("drill window", lambda prog: Drill(prog).choose("こんごう", "１０までのこんごう")),
        ]
        for sig in (signal.SIGTERM, signal.SIGHUP):
            for where, set_up in situations:
                with self.subTest(signal=sig.name, where=where):
                    prog = self.start()
                    set_up(prog)
                    prog.wait_stable()
                    prog.send_signal(sig)
                    self.assertEqual(prog.wait_exit(), 128 + sig)
                    prog.check_terminal_given_back()

    def test_terminal_closed_under_the_program(self):
        # No terminal is left to give back: what counts is that the program
        # notices and ends rather than running on.
        prog = self.start()
        prog.hang_up()
        prog.wait_process_gone(timeout=3)


if __name__ == "__main__":
    tmuxdriver.main()
