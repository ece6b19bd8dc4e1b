# SPDX-License-Identifier: MIT
"""The two windows of the せつめい menu: the About window with the program's
title, version, credit and date, and the how-to-use window with the help file
of the current directory, which must show whatever the file holds without
letting a byte of it reach the terminal as a control sequence."""

import os
import signal
import tempfile
import time
import unittest

import tmuxdriver
from drill_play import MAIN_WINDOW, Box
from tmuxdriver import BLACK, BROWN, MAGENTA, RED, Program, is_wide

MAIN_CAPTION = "ぬぺろの　もきさる"
HELP_FILE = "filemsg.msg"

# The how-to-use window, 73 x 21 centred at top 2, left 3; its text box lies
# three cells into the client area, one row down.
HELP_BOX = Box(4, 7, 14, 65)
HELP_BOX_ROWS = range(HELP_BOX.top + 1, HELP_BOX.top + HELP_BOX.height - 1)
HELP_BOX_COLUMNS = HELP_BOX.width - 2

# Generous for a loaded machine: the program itself takes milliseconds.
PROMPT_SECONDS = 3.0


def box_lines(screen):
    """The text box's rows inside its frame, without trailing blanks."""
    return [screen.text_at(row, HELP_BOX.left + 1, HELP_BOX_COLUMNS).rstrip(" ") for row in HELP_BOX_ROWS]


def outside_box(screen):
    """Every cell of the screen except the text box's own."""
    return [cell for row in range(screen.height) for col in range(screen.width)
            if not HELP_BOX.inside(row, col) for cell in [screen.cell(row, col)]]


class InfoWindows(unittest.TestCase):

    def wait_main_window(self, prog):
        prog.wait_for(lambda s: (s.find(MAIN_CAPTION) or (None,))[0] == MAIN_WINDOW.top
                      and s.contains("せつめい"), what="the main window")
        return prog.wait_stable()

    def open_menu_item(self, prog, item, shows):
        prog.click_text("せつめい")
        prog.click_text(item)
        prog.wait_for_text(shows)
        screen = prog.wait_stable()
        # The main window is hidden meanwhile: neither its caption nor its
        # menu bar is where they were.
        self.assertNotIn(MAIN_CAPTION, screen.text(MAIN_WINDOW.top), screen.dump())
        self.assertNotIn("せつめい", screen.text(MAIN_WINDOW.top + 1), screen.dump())
        return screen

    def open_how_to_use(self, prog):
        return self.open_menu_item(prog, "つかいかた", "わかりました")

    def close_with_understood(self, prog):
        prog.click_text("わかりました", offset=2)
        screen = self.wait_main_window(prog)
        self.assertFalse(screen.contains("わかりました"), screen.dump())
        self.assertTrue(prog.running())

    def end(self, prog):
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()

    def test_about_window(self):
        # each line of the window, its foreground on the window's white
        lines = [(MAIN_CAPTION, MAGENTA), ("ver 2.0", BLACK), ("ぽろみ　作成", RED), ("1993/07/20", BROWN)]
        with Program(tmuxdriver.BINARY) as prog:
            self.wait_main_window(prog)
            screen = self.open_menu_item(prog, "プログラムについて", "このプログラムについて")
            caption_row = screen.find("このプログラムについて")[0]
            rows = []
            for text, fg in lines:
                place = screen.find(text)
                self.assertIsNotNone(place, f"{text!r}\n{screen.dump()}")
                self.assertEqual(screen.colours(*place)[0], fg, text)
                rows.append(place[0])
            self.assertEqual(rows, sorted(rows))
            self.assertGreater(rows[0], caption_row)
            self.assertGreater(screen.find("わかりました")[0], rows[-1])

            self.close_with_understood(prog)
            self.assertFalse(prog.screen().contains("このプログラムについて"))
            self.end(prog)

    def test_how_to_use_shows_the_help_file(self):
        with open(HELP_FILE, "rb") as f:
            first_line = f.read().decode("cp932").replace("\r\n", "\r").split("\r")[0]
        with Program(tmuxdriver.BINARY) as prog:
            self.wait_main_window(prog)
            screen = self.open_how_to_use(prog)
            self.assertEqual(screen.find("つかいかた")[0], HELP_BOX.top - 2, screen.dump())
            shown = box_lines(screen)
            self.assertTrue(first_line, "the help file begins with text")
            self.assertLessEqual(sum(2 if is_wide(ch) else 1 for ch in first_line), HELP_BOX_COLUMNS,
                                 "the help file's first line fits the box")
            self.assertEqual(shown[0], first_line, screen.dump())
            self.close_with_understood(prog)

            # Read afresh at each opening: the same text, once.
            self.assertEqual(box_lines(self.open_how_to_use(prog)), shown)
            self.close_with_understood(prog)
            self.end(prog)

    def test_control_bytes_in_the_help_file_are_shown_not_obeyed(self):
        # a line of the help file, and the box row that shows it
        lines = [
            (b"\x1b[2Jclear", "␛[2Jclear"),
            (b"\x1b]0;taken over\x07title", "␛]0;taken over␇title"),
            (b"\x1b[?1049lleave", "␛[?1049lleave"),
            (b"bell\x07", "bell␇"),
            (b"back\x08\x08\x08space", "back␈␈␈space"),
            (b"tab\there", "tab␉here"),
            # A lead byte without a trail byte, bytes outside Shift-JIS, and
            # an 8-bit CSI.
            (b"bad \x81 \xfd\xfe\xff \x80 \xa0 \x9b2J end \x82", "bad ? ??? ? ? ?2J end ?"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, HELP_FILE)
            with open(path, "wb") as f:
                f.write(b"plain\r\n")
            with Program(tmuxdriver.BINARY, cwd=folder) as prog:
                self.wait_main_window(prog)
                marks = "#{pane_title}|#{window_bell_flag}|#{alternate_on}"
                before_marks = prog.display(marks)
                before = self.open_how_to_use(prog)
                self.assertEqual(box_lines(before)[0], "plain")
                self.close_with_understood(prog)

                with open(path, "wb") as f:
                    f.write(b"\r\n".join(line for line, _ in lines) + b"\r\n")
                after = self.open_how_to_use(prog)
                self.assertEqual(box_lines(after)[:len(lines)], [shown for _, shown in lines], after.dump())
                self.assertEqual(outside_box(after), outside_box(before), after.dump())
                self.assertEqual(prog.display(marks), before_marks, "title, bell, alternate screen")
                self.assertTrue(prog.running())

                self.close_with_understood(prog)
                self.end(prog)

    def test_a_huge_help_file_of_holes_opens_at_once_and_a_signal_ends_the_program_at_once(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, HELP_FILE), "wb") as f:
                f.write(b"first\r\n")
                f.truncate(100 << 30)  # 100 GB, all holes after the first line
            with Program(tmuxdriver.BINARY, cwd=folder) as prog:
                self.wait_main_window(prog)
                started = time.monotonic()
                screen = self.open_how_to_use(prog)
                self.assertLess(time.monotonic() - started, PROMPT_SECONDS)
                self.assertEqual(box_lines(screen)[:2], ["first", ""], screen.dump())
                self.close_with_understood(prog)

                # A signal while the file is read again.
                prog.click_text("せつめい")
                prog.click_text("つかいかた")
                prog.send_signal(signal.SIGTERM)
                self.assertEqual(prog.wait_exit(PROMPT_SECONDS), 128 + signal.SIGTERM)
                prog.check_terminal_given_back()

    def test_missing_help_file(self):
        with tempfile.TemporaryDirectory() as empty, Program(tmuxdriver.BINARY, cwd=empty) as prog:
            self.wait_main_window(prog)
            screen = self.open_how_to_use(prog)
            self.assertEqual(box_lines(screen)[0], "ファイルが見つかりません", screen.dump())
            self.close_with_understood(prog)
            self.end(prog)


if __name__ == "__main__":
    tmuxdriver.main()
