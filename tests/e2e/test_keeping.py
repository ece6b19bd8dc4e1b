# SPDX-License-Identifier: MIT
"""Keeping the records, the drill's side, with the real program: nothing is
kept or started unless asked; each round, finished or cut short by おわり,
a hang-up or SIGTERM, goes to a writer of its own; the exit waits a second
at most for a writer still at work, and a writer's failure is one line on
standard error with the exit status unchanged. A copy of the program runs
with the test build's stand-in writer beside it, where a build keeps the
real one; the stand-in reports what it was given."""

import os
import shutil
import signal
import tempfile
import time
import unittest

import tmuxdriver
from drill_play import Drill
from tmuxdriver import Program

MAIN_CAPTION = "ぬぺろの　もきさる"


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return f.read().split()


class Keeping(unittest.TestCase):

    def setUp(self):
        if not tmuxdriver.STAND_IN_WRITER:
            self.skipTest("no stand-in writer given (--stand-in-writer)")
        folder = tempfile.TemporaryDirectory(prefix="mokisaru-keeping-")
        self.addCleanup(folder.cleanup)
        self.dir = folder.name
        self.binary = os.path.join(self.dir, "mokisaru")
        shutil.copy(tmuxdriver.BINARY, self.binary)
        shutil.copy(tmuxdriver.STAND_IN_WRITER, os.path.join(self.dir, "mokisaru-records"))
        self.log = os.path.join(self.dir, "log")
        os.mkdir(self.log)
        self.data = os.path.join(self.dir, "data")

    def program(self, args=(), **orders):
        env = {"STAND_IN_LOG": self.log, "XDG_DATA_HOME": self.data, "MOKISARU_RECORDS": None,
               "MOKISARU_CLASS": None, **{f"STAND_IN_{k.upper()}": v for k, v in orders.items()}}
        return Program(self.binary, args=list(args), env=env, capture_stderr=True)

    def rounds(self, count, timeout=10):
        """The rounds the stand-ins were given, once `count` have come."""
        deadline = time.monotonic() + timeout
        while True:
            names = sorted(n for n in os.listdir(self.log) if n.endswith(".round"))
            if len(names) >= count or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        given = []
        for name in names:
            with open(os.path.join(self.log, name), encoding="utf-8") as f:
                header, _, round_text = f.read().partition("\n\n")
            given.append((header.splitlines(), round_text))
        return given

    def play_a_round(self, prog):
        prog.wait_for_text(MAIN_CAPTION)
        drill = Drill(prog)
        drill.choose("たしざん", "５までのたしざん")
        for _ in range(10):
            drill.start()
            drill.answer_right()
        prog.wait_for_text("１００てん")
        return drill

    def start_a_round(self, prog):
        prog.wait_for_text(MAIN_CAPTION)
        drill = Drill(prog)
        drill.choose("ひきざん", "６までのひきざん")
        drill.start()
        drill.answer_wrong()
        drill.start()
        prog.wait_idle()
        return drill

    def test_a_plain_start_keeps_nothing_and_starts_nothing(self):
        with self.program() as prog:
            self.play_a_round(prog)
            prog.wait_idle()
            self.assertEqual(children(prog.pid), [])
            prog.click_text("おわり")
            prog.wait_for_text("こんごう")
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)
            self.assertEqual(prog.stderr(), b"")
        self.assertEqual(os.listdir(self.log), [])
        self.assertFalse(os.path.exists(self.data), "no folder made")

    def test_a_finished_round_and_one_left_with_owari_each_go_to_a_writer(self):
        with self.program(["--name", "たろう"]) as prog:
            self.play_a_round(prog)
            [(header, finished)] = self.rounds(1)
            self.assertEqual(header[:3], ["arg write", f"arg --records={self.data}/mokisaru/records.sqlite",
                                          "arg --own-folder"])
            self.assertIn("name たろう\nset ５までのたしざん\nfinished 1\n", finished)
            self.assertEqual(finished.count("\nproblem "), 10)
            with open(f"/proc/{prog.pid}/maps") as f:
                mapped = f.read()
            for library in ("libsqlite3", "libm.so"):
                self.assertNotIn(library, mapped, "the drill maps no database library, nor what it needs")
            prog.click_text("おわり")
            prog.wait_for_text("こんごう")
            prog.wait_idle()
            self.assertEqual(children(prog.pid), [], "the writer that ended is reaped at a later idle moment")
            self.start_a_round(prog)
            prog.click_text("おわり")
            prog.wait_for_text("こんごう")
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)
            self.assertEqual(prog.stderr(), b"")
        cut_short = [text for _, text in self.rounds(2) if "finished 0" in text]
        self.assertEqual(len(cut_short), 1)
        self.assertRegex(cut_short[0], r"set ６までのひきざん\nfinished 0\nproblem \d+-\d 0 1 1 0 -\n"
                                       r"problem \d+-\d 0 0 0 0 -\nend\n$")

    def test_a_round_in_progress_is_handed_over_when_the_program_is_ended_by_a_signal(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                for name in os.listdir(self.log):
                    os.unlink(os.path.join(self.log, name))
                with self.program(["--records", os.path.join(self.dir, "class.sqlite")]) as prog:
                    self.start_a_round(prog)
                    if sig == signal.SIGHUP:
                        prog.hang_up()
                    else:
                        prog.send_signal(sig)
                    prog.wait_process_gone()
                    if sig == signal.SIGTERM:
                        self.assertEqual(prog.wait_exit(), 128 + sig)
                [(header, text)] = self.rounds(1)
                self.assertIn("session-leader 1", header)
                self.assertIn("finished 0\n", text)
                self.assertEqual(text.count("\nproblem "), 2)

    def test_the_exit_waits_at_most_a_second_for_a_writer_at_work(self):
        with self.program(["--name", "はなこ"], sleep="30") as prog:
            self.play_a_round(prog)
            prog.click_text("おわり")
            prog.wait_for_text("こんごう")
            prog.wait_idle()
            begun = time.monotonic()
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)
            self.assertLess(time.monotonic() - begun, 1.6)
            self.assertEqual(len(self.rounds(1)), 1)

    def test_a_writers_failure_is_one_line_once_the_terminal_is_back(self):
        said = "記録を残せませんでした / the round could not be recorded: records.sqlite: disk full"
        with self.program(["--name", "はなこ"], say=said + "\x1b[2J", exit="1") as prog:
            self.play_a_round(prog)
            prog.click_text("おわり")
            prog.wait_for_text("こんごう")
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)
            self.assertEqual(prog.stderr().decode(), said + "?[2J\n")
            prog.check_terminal_given_back()


if __name__ == "__main__":
    tmuxdriver.main()
