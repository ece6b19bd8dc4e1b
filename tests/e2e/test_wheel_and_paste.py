# SPDX-License-Identifier: MIT
"""The how-to-use box in use: the mouse wheel scrolls it, a 100 KB paste into
it is on the screen at once, cut to what the box holds, and so are 100 KB
typed into it (a paste the terminal does not bracket); a paste where no text
box has the focus presses nothing."""

import time
import unittest

import tmuxdriver
from test_info_windows import HELP_BOX, HELP_FILE, box_lines
from tmuxdriver import Program, is_wide

# The first cell of the box's text, inside its frame.
TEXT_TOP, TEXT_LEFT = HELP_BOX.top + 1, HELP_BOX.left + 1
BOX_BYTES = 32767

# Generous for a loaded machine; `make bench` holds the strict figures. The
# typing bound counts tmux's delivery too: a program that draws a frame a key
# takes several seconds.
PASTE_SECONDS = 5.0
TYPING_SECONDS = 3.0
PASTE_LINE = "はりつけ {:05d} あいうえお かきくけこ abc def\n"  # narrower than the box
PASTED = "".join(PASTE_LINE.format(n) for n in range(2000)).encode()[:100 * 1024].decode(errors="ignore")


def open_how_to_use(prog):
    prog.wait_for_text("せつめい")
    prog.wait_idle()
    prog.click_text("せつめい")
    prog.click_text("つかいかた")
    prog.wait_for_text("わかりました")
    return prog.wait_idle()


def help_text():
    """The help file as the box holds it: CR LF read as CR, a CR after the
    last line."""
    with open(HELP_FILE, "rb") as f:
        text = f.read().replace(b"\r\n", b"\r")
    return text if text.endswith(b"\r") else text + b"\r"


def last_line_kept(text, typed=False):
    """The last line of what the box keeps of text put in at its start, with
    the help file's text after it: a paste as many whole Shift-JIS characters
    as fit; typed keys are refused one by one, so a narrower character may
    still fit after a wider one did not."""
    room = BOX_BYTES - len(help_text())
    kept = []
    for ch in text.replace("\n", "\r"):
        size = len(ch.encode("cp932"))
        if size > room:
            if typed:
                continue
            break
        room -= size
        kept.append(ch)
    return "".join(kept).split("\r")[-1]


class WheelAndPaste(unittest.TestCase):

    def close_and_end(self, prog):
        prog.click_text("わかりました", offset=2)
        prog.wait_for_no_text("わかりました")
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)

    def test_the_wheel_scrolls_the_help_box_three_lines_a_notch(self):
        with Program(tmuxdriver.BINARY) as prog:
            open_how_to_use(prog)
            prog.click(TEXT_TOP, TEXT_LEFT)  # the focus, and the caret on the first line
            top = box_lines(prog.wait_idle())
            self.assertEqual(prog.cursor(), (TEXT_TOP, TEXT_LEFT))
            over_the_box = (HELP_BOX.top + 6, HELP_BOX.left + 30)

            prog.wheel(*over_the_box, 1)
            screen = prog.wait_idle()
            self.assertEqual(box_lines(screen)[:len(top) - 3], top[3:], screen.dump())
            self.assertEqual(prog.cursor(), (TEXT_TOP, TEXT_LEFT), "the caret goes along, to the top line")
            prog.wheel(*over_the_box, 2)
            screen = prog.wait_idle()
            self.assertEqual(box_lines(screen)[:len(top) - 9], top[9:], screen.dump())
            prog.wheel(*over_the_box, -3)
            screen = prog.wait_idle()
            self.assertEqual(box_lines(screen), top, screen.dump())
            self.assertEqual(prog.cursor(), (TEXT_TOP + 9, TEXT_LEFT), "the caret stays on its line, in view")

            prog.wheel(HELP_BOX.top + HELP_BOX.height + 1, HELP_BOX.left, 1)  # below the box
            self.assertEqual(box_lines(prog.wait_idle()), top)
            self.close_and_end(prog)

    def put_100_kb_into_the_help_box(self, typed, seconds):
        """Puts PASTED into the box at its start, pasted or typed, and checks
        that within `seconds` the program has taken it all and shows it: the
        caret after the last line the box keeps, which the help file's first
        line follows, beginning with a full-width space."""
        last_line = last_line_kept(PASTED, typed)

        def caret_row(screen):
            rows = [TEXT_TOP + i for i, line in enumerate(box_lines(screen))
                    if line.startswith(last_line + "\u3000")]
            return rows[0] if rows else None

        with Program(tmuxdriver.BINARY) as prog:
            open_how_to_use(prog)
            prog.send_keys("Tab")  # to the box, the caret at its start
            prog.wait_idle()
            started = time.monotonic()
            prog.paste(PASTED.encode(), bracketed=not typed)
            # Once the box is full, typed keys are refused and change nothing
            # on the screen: only an idle program has taken them all.
            screen = prog.wait_idle(seconds)
            self.assertLess(time.monotonic() - started, seconds)
            self.assertIsNotNone(caret_row(screen),
                                 f"{last_line!r}, the last line the box keeps\n{screen.dump()}")
            width = sum(2 if is_wide(ch) else 1 for ch in last_line)
            self.assertEqual(prog.cursor(), (caret_row(screen), TEXT_LEFT + width))
            self.close_and_end(prog)

    def test_a_100_kb_paste_into_the_help_box_is_shown_at_once(self):
        self.put_100_kb_into_the_help_box(typed=False, seconds=PASTE_SECONDS)

    def test_100_kb_typed_into_the_help_box_are_shown_at_once(self):
        self.put_100_kb_into_the_help_box(typed=True, seconds=TYPING_SECONDS)

    def test_a_paste_at_the_main_window_presses_nothing(self):
        with Program(tmuxdriver.BINARY) as prog:
            prog.wait_for_text("おわり")
            before = prog.wait_idle()
            prog.paste(b" \r\n \n\r ")  # spaces and line breaks, at the focused おわり
            after = prog.wait_idle()
            self.assertTrue(prog.running())
            self.assertEqual(after.rows, before.rows, after.dump())
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)


if __name__ == "__main__":
    tmuxdriver.main()
