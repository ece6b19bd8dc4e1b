# SPDX-License-Identifier: MIT
"""A monkey at the keyboard and the mouse: thousands of random clicks, drags,
keys, Japanese text and malformed escape sequences, in batches, in a pane
larger than the program's screen. Between batches the program must still
run, draw nothing outside its 80 x 25 screen, never mark a progress box
beyond the tenth, and show no escape bytes as text; at the end it must still
answer and end through おわり with the terminal given back.

The seed is printed; MOKISARU_MONKEY_SEED=<seed> replays the same input."""

import os
import random
import re
import sys
import time
import unittest

import tmuxdriver
from drill_play import QUIT as DRILL_QUIT, Box
from tmuxdriver import BLUE, BRIGHT_WHITE, CYAN, DARK_GREY, LIGHT_CYAN, RED, WHITE, Program

SEED = int(os.environ.get("MOKISARU_MONKEY_SEED", "1993"))
EVENTS = 3000
TIME_LIMIT = 90.0

# A batch goes out whole before the program reads it: well within what a
# terminal's input queue holds (4 KB), so that tmux need keep none back.
BATCH_BYTES = 2000

PANE_COLS, PANE_ROWS = 100, 30
# The program's screen inside the pane.
TOP, LEFT = (PANE_ROWS - 25) // 2, (PANE_COLS - 80) // 2

# name, environment, the form of the mouse reports sent: X10, as from a
# terminal that ignores the program's request for SGR reports, then SGR.
X10 = frozenset({"standard"})
SGR = frozenset({"standard", "sgr"})
RUNS = [("tmux-256color, X10 reports", {}, X10), ("xterm-256color, SGR reports", {"TERM": "xterm-256color"}, SGR)]

CAPTION = "ぬぺろの　もきさる"
OK_BUTTON = "わかりました"
# The main window's end button and its menu bar, on the program's screen.
MAIN_QUIT = Box(18, 57, 3, 12)
MENU_BAR_ROW = 3
DESKTOPS = [("#", LIGHT_CYAN, RED), ("%", CYAN, DARK_GREY)]

# The drill window's progress strip: ten boxes of five columns, a blank
# column after each, across the 60 columns of the client area.
STRIP_TOP, STRIP_LEFT = 16, 10
STRIP = ["┌───┐ " * 10, None, "└───┘ " * 10]
BOX_BACKGROUNDS = {WHITE, BRIGHT_WHITE, BLUE, CYAN}

# What is worth hitting more often than chance would, wherever the screen
# shows it: menu titles and items, buttons, tiles. The drill window's おわり
# is reached on its bottom row: the rest lies where the main window's is.
TARGET_TEXTS = ["せつめい", "たしざん", "ひきざん", "こんごう", "まで", "プログラムについて", "つかいかた",
                OK_BUTTON, "ようい　どん"] + [f"║{n}" for n in "１２３４５６７８９"] + ["１０"]
DRILL_QUIT_BOTTOM = (DRILL_QUIT.top + DRILL_QUIT.height - 1, DRILL_QUIT.left + 5)

NAMED_KEYS = ["Tab", "BTab", "Escape", "F10", "Up", "Down", "Left", "Right", "Home", "End",
              "PPage", "NPage", "DC", "IC", "BSpace", "M-x", "M-a", "M-1"] + [f"F{n}" for n in range(1, 13)]
# Keys that press a focused button: the main window's only one is おわり.
PRESSING_KEYS = ["Enter", "Space"]
# Typed text holds no punctuation, so any on the screen came from elsewhere.
ASCII_TEXT = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
JAPANESE_TEXT = ["あいうえお", "かきくけこ", "ヨロシイ", "もんだい", "１２３", "漢字", "ｱｲｳ",
                 "é", "😀"]  # the last two have no Shift-JIS form
# Bytes of junk: never Ctrl+C, CR, LF or space, which mean something, nor
# punctuation outside a sequence, which would be typed text.
PARAMETERS = b"0123456789;:<=>?"
LETTERS = ASCII_TEXT.encode()
FINALS = LETTERS[:52]
# Odd X10 button codes: no button, motion, the wheel.
X10_BUTTONS = [35, 67, 96, 97]
# Control bytes, and bytes that are no UTF-8 at all.
CONTROLS = b"\x1b\x07\x08\x09\x7f\x80\x9b\xc3\xfe\xff"

# Punctuation the program draws itself: desktops, title-bar marks ([-],
# [v], [^]), "ver 2.0", "1993/07/20", "C++20".
DRAWN_PUNCTUATION = set("#%-/.+")
TITLE_MARKS = re.compile(r"\[[-v^]\]")


def batch_bytes(items):
    return sum(len(item) for item in items)


def program_cell(row, col):
    """The program's screen cell of a pane cell."""
    return row - TOP, col - LEFT


def on_main_quit(row, col):
    return MAIN_QUIT.inside(*program_cell(row, col))


def menu_bar_active(screen, top=0, left=0):
    """Whether a title of the main window's menu bar is highlighted, with the
    program's screen at (top, left) of the pane."""
    return any(cell.bg == BLUE for cell in screen.rows[top + MENU_BAR_ROW][left + 10:left + 70])


def drill_window_shown(screen):
    return screen.text_at(TOP + STRIP_TOP, LEFT + STRIP_LEFT, 5) == STRIP[0][:5]


class Monkey:
    """Random input, as lists of items for Program.send_mixed: bytes, or tmux
    key names."""

    def __init__(self, rng, mouse_modes):
        self.rng = rng
        self.mouse_modes = mouse_modes
        self.targets = []
        # X10 bytes past 0x7E, columns past 93, are no UTF-8: a single click
        # there is lost without harm (TrickyInput.test_x10_click_far_right),
        # but a stream of them can still leak bytes as typed text, as after
        # any byte that is no UTF-8 (test_input_after_a_byte_that_is_not_utf8):
        # kept clear of until that is mended.
        self.columns = PANE_COLS if "sgr" in mouse_modes else 94

    def look_at(self, screen):
        """Takes the places worth hitting from the screen as it is now."""
        self.targets = [(row, col + 1) for text in TARGET_TEXTS for row, col in screen.find_all(text)]
        self.targets.append((DRILL_QUIT_BOTTOM[0] + TOP, DRILL_QUIT_BOTTOM[1] + LEFT))

    def cell(self):
        """A pane cell anywhere but on the main window's end button: often an
        edge, sometimes a target."""
        rng = self.rng
        while True:
            kind = rng.random()
            if kind < 0.4:
                row, col = rng.choice(self.targets)
            elif kind < 0.55:
                row = rng.choice([0, PANE_ROWS - 1, TOP, TOP + 24, rng.randrange(PANE_ROWS)])
                col = rng.choice([0, self.columns - 1, LEFT, LEFT + 79, rng.randrange(self.columns)])
            else:
                row, col = rng.randrange(PANE_ROWS), rng.randrange(self.columns)
            if not on_main_quit(row, col):
                return row, col

    def button(self):
        return self.rng.choice(["left", "left", "right", "middle"])

    def report(self, row, col, button, press):
        return tmuxdriver.mouse_report(self.mouse_modes, row, col, button, press)

    def event(self):
        """One event: (items, presses a focused button, needs a pause after)."""
        rng = self.rng
        kind = rng.random()
        if kind < 0.30:
            button, (row, col) = self.button(), self.cell()
            return [self.report(row, col, button, True), self.report(row, col, button, False)], False, False
        if kind < 0.38:
            return [self.report(*self.cell(), self.button(), rng.random() < 0.5)], False, False
        if kind < 0.46:
            button = self.button()
            return [self.report(*self.cell(), button, True), self.report(*self.cell(), button, False)], False, False
        if kind < 0.66:
            return [rng.choice(NAMED_KEYS)], False, False
        if kind < 0.72:
            if rng.random() < 0.5:
                return ["".join(rng.choice(ASCII_TEXT) for _ in range(rng.randint(1, 6))).encode()], False, False
            return [rng.choice(JAPANESE_TEXT).encode()], False, False
        if kind < 0.96:
            return self.malformed()
        return [rng.choice(PRESSING_KEYS)], True, False

    def malformed(self):
        """A broken or odd escape sequence, in the mouse form the terminal
        uses. Those cut short end the batch, so that the program meets the
        cut before anything follows."""
        rng = self.rng
        pick = lambda alphabet, n: bytes(rng.choice(alphabet) for _ in range(n))
        row, col = self.cell()
        sgr = "sgr" in self.mouse_modes
        whole = [
            lambda: b"\x1b[" + pick(PARAMETERS, rng.randint(1, 12)) + bytes([rng.randrange(0x40, 0x7F)]),
            lambda: b"\x1b[<" + pick(PARAMETERS, rng.randint(0, 10)) + pick(FINALS, 1),
            lambda: b"\x1b[" + b"1;" * rng.randint(50, 400) + b"m",
            lambda: b"\x1bO" + pick(FINALS.replace(b"M", b""), 1),  # ESC O M is keypad Enter
            lambda: b"\x1b\x1b" + pick(LETTERS, rng.randint(1, 4)),
            lambda: pick(LETTERS + CONTROLS, rng.randint(1, 8)),
        ]
        if sgr:
            odd_reports = [b"0;0;0", b"0;999;999", b"0;1;99999", b"64;%d;%d", b"65;%d;%d", b"35;%d;%d",
                           b"3;%d;%d", b"99;%d;%d"]
            whole.append(lambda: b"\x1b[<" + rng.choice(odd_reports).replace(b"%d", b"%d" % (col + 1), 1)
                         .replace(b"%d", b"%d" % (row + 1)) + rng.choice([b"M", b"m"]))
        else:
            whole.append(lambda: b"\x1b[M" + bytes([rng.choice(X10_BUTTONS), 33 + col, 33 + row]))
        cut = [
            lambda: b"\x1b",
            lambda: b"\x1b[",
            lambda: b"\x1b[" + pick(PARAMETERS, rng.randint(1, 6)),
            lambda: b"\x1b[<" + pick(PARAMETERS, rng.randint(0, 8)),
            lambda: self.report(row, col, self.button(), True)[:rng.randint(2, 6)],
        ]
        if rng.random() < 0.75:
            return [rng.choice(whole)()], False, False
        return [rng.choice(cut)()], False, True


class MonkeyRun(unittest.TestCase):

    def test_monkey(self):
        print(f"monkey seed {SEED} (MOKISARU_MONKEY_SEED={SEED} replays it)", file=sys.stderr)
        started = time.monotonic()
        for i, (name, env, form) in enumerate(RUNS):
            with self.subTest(name), Program(tmuxdriver.BINARY, cols=PANE_COLS, rows=PANE_ROWS,
                                             env=env) as prog:
                prog.wait_for_text(CAPTION)
                prog.mouse_form = form
                self.prog, self.log, self.reached = prog, [], set()
                monkey = Monkey(random.Random(SEED * 100 + i), form)
                self.play(monkey, EVENTS // len(RUNS))
                print(f"{name}: reached {', '.join(sorted(self.reached))}", file=sys.stderr)
                self.check_idle()
                self.check_still_answers()
        elapsed = time.monotonic() - started
        self.assertLess(elapsed, TIME_LIMIT, "the monkey runs took too long")

    # playing

    def play(self, monkey, events):
        monkey.look_at(self.prog.screen())
        batch, left_in_batch = [], monkey.rng.randint(10, 40)
        for _ in range(events):
            items, presses, cut = monkey.event()
            if presses:
                self.send(batch)
                batch = []
                if self.main_window_takes_keys(self.checkpoint(monkey)):
                    items = ["Tab"]
            batch += items
            left_in_batch -= 1
            if cut or left_in_batch <= 0 or batch_bytes(batch) > BATCH_BYTES:
                self.send(batch)
                self.checkpoint(monkey, after_cut=cut)
                # Whatever was cut short gets its end now.
                batch = [b"zzzz"] if cut else []
                left_in_batch = monkey.rng.randint(10, 40)
        self.send(batch)
        self.checkpoint(monkey)

    def checkpoint(self, monkey, after_cut=False):
        screen = self.checked_screen(after_cut)
        monkey.look_at(screen)
        return screen

    def send(self, items):
        if items:
            assert not any(b"\x03" in item if isinstance(item, bytes) else item == "C-c" for item in items)
            self.log = (self.log + [items])[-4:]
            self.prog.send_mixed(items)

    @staticmethod
    def main_window_takes_keys(screen):
        """Whether the main window is in front with no menu open: Enter or
        Space would press おわり."""
        return CAPTION in screen.text(TOP + 2) and not menu_bar_active(screen, TOP, LEFT)

    # checking

    def checked_screen(self, after_cut=False):
        """The screen once the program has dealt with its input, when it has
        passed every check. A sequence cut short may keep curses reading, so
        then the screen need only settle."""
        prog = self.prog
        try:
            screen = prog.wait_stable(timeout=5) if after_cut else prog.wait_idle(timeout=5)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nlast input: {self.log!r}") from None
        context = f"\nlast input: {self.log!r}\n{screen.dump()}"
        if not prog.running():
            self.fail(f"the program ended with status {prog.wait_exit()}" + context)
        for text in ("*Break*", "何かキーを押してください"):
            self.assertFalse(screen.contains(text), context)
        self.check_margins(screen, context)
        self.check_no_stray_text(screen, context)
        if drill_window_shown(screen):
            self.check_progress_strip(screen, context)
        self.note_reached(screen)
        return screen

    def note_reached(self, screen):
        """What the monkey got to see, for the summary."""
        if drill_window_shown(screen):
            row = TOP + STRIP_TOP + 1
            asked = sum(screen.cell(row, LEFT + STRIP_LEFT + 6 * i + 1).bg != WHITE for i in range(10))
            self.reached.add(f"problem {asked:2}" if asked else "drill window")
        if screen.contains(OK_BUTTON):
            self.reached.add("about window" if screen.contains("ver 2.0") else "how-to-use window")
        if menu_bar_active(screen, TOP, LEFT):
            self.reached.add("main menu")

    def check_margins(self, screen, context):
        """Outside the program's screen, only the desktop it shows."""
        desktop = screen.cell(TOP, LEFT)
        self.assertIn((desktop.ch, desktop.fg, desktop.bg), DESKTOPS, context)
        odd = [(r, c) for r in range(PANE_ROWS) for c in range(PANE_COLS)
               if not (TOP <= r < TOP + 25 and LEFT <= c < LEFT + 80) and screen.cell(r, c) != desktop]
        self.assertEqual(odd[:5], [], "drawn outside the 80x25 screen" + context)

    def check_no_stray_text(self, screen, context):
        for r in range(screen.height):
            text = TITLE_MARKS.sub("", screen.text(r))
            stray = [ch for ch in text if (ch.isascii() and not ch.isalnum() and not ch.isspace()
                                           and ch not in DRAWN_PUNCTUATION)
                     or ("\x80" <= ch < "\u2500") or ch == "\ufffd"]
            self.assertEqual(stray, [], f"row {r} shows what no one drew" + context)

    def check_progress_strip(self, screen, context):
        """Ten boxes, blank gaps, nothing after the tenth."""
        row0, col0 = TOP + STRIP_TOP, LEFT + STRIP_LEFT
        for i, line in enumerate(STRIP):
            if line is not None:
                self.assertEqual(screen.text_at(row0 + i, col0, 60), line, context)
        for box in range(10):
            left = col0 + 6 * box
            self.assertEqual([screen.cell(row0 + 1, left).ch, screen.cell(row0 + 1, left + 4).ch], ["│", "│"],
                             context)
            self.assertIn(screen.cell(row0 + 1, left + 1).bg, BOX_BACKGROUNDS, context)
            for r in range(row0, row0 + 3):
                gap = screen.cell(r, left + 5)
                self.assertEqual((gap.ch, gap.bg), (" ", WHITE), f"after box {box + 1}" + context)

    def check_idle(self):
        """Left alone, the program uses no processor time."""
        prog = self.prog
        prog.wait_stable()
        before = prog.cpu_seconds()
        time.sleep(0.5)
        self.assertLess(prog.cpu_seconds() - before, 0.05, "busy while idle")

    def check_still_answers(self):
        """Back to the main window by the ordinary ways, a menu opened, and
        the end through おわり."""
        prog = self.prog
        for _ in range(10):
            screen = prog.wait_idle()
            if self.main_window_takes_keys(screen):
                break
            if screen.contains(OK_BUTTON):
                prog.click(*screen.find(OK_BUTTON))
            elif drill_window_shown(screen):
                prog.click(DRILL_QUIT.centre[0] + TOP, DRILL_QUIT.centre[1] + LEFT)
            else:
                prog.send_keys("Escape")
        else:
            self.fail(f"the main window never came back:\n{prog.screen().dump()}")
        prog.click_text("たしざん", offset=1)
        prog.wait_for_text("１０までのたしざん")
        prog.send_keys("Escape")
        prog.wait_for_no_text("１０までのたしざん")
        prog.click_text("おわり", offset=1)
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()



# Where the how-to-use window's text box shows its first line.
HELP_TEXT_ROW, HELP_TEXT_LEFT = 5, 8


class TrickyInput(unittest.TestCase):
    """Input that curses got wrong while it decoded the mouse, each case
    found by the monkey."""

    def start(self, env=None, **size):
        prog = Program(tmuxdriver.BINARY, env=env, **size).start()
        self.addCleanup(prog.close)
        prog.wait_for_text(CAPTION)
        prog.wait_idle()
        return prog

    def open_help_box(self, env=None):
        """The how-to-use window with its text box focused, the caret at the
        start."""
        prog = self.start(env)
        prog.click_text("せつめい", offset=1)
        prog.click_text("つかいかた", offset=1)
        prog.wait_for_text(OK_BUTTON)
        prog.send_keys("Tab")
        prog.wait_idle()
        return prog

    def check_f10_taken(self, prog, what):
        """F10, sent just before, is dealt with at once: the program must
        not sit on it until more input comes."""
        self.assertTrue(menu_bar_active(prog.wait_idle(timeout=2)), f"F10 held back {what}")

    # A byte that is no character must not stop the reading, nor take with
    # it what follows, nor let an escape sequence after it come out as text.
    def test_input_after_a_byte_that_is_not_utf8(self):
        overlong = b"\x1b[" + b"1;" * 40 + b"m"
        for byte in (b"\x80", b"\xc3", b"\xff"):
            with self.subTest(byte=byte):
                prog = self.open_help_box()
                prog.send_raw(b"x" + byte + b"yz" + overlong + b"|")
                screen = prog.wait_idle(timeout=2)
                # The byte itself may stand as one substitute, or not at all.
                self.assertRegex(screen.text_at(HELP_TEXT_ROW, HELP_TEXT_LEFT, 8), r"^x.?yz\|", screen.dump())

    # The middle button is not used; its click must not hold back what came
    # before it.
    def test_input_before_a_middle_click(self):
        for name, env, form in RUNS:
            with self.subTest(name):
                prog = self.start(env)
                middle = [tmuxdriver.mouse_report(form, 0, 5, "middle", press) for press in (True, False)]
                prog.send_raw(b"\x1b[21~" + b"".join(middle))
                self.check_f10_taken(prog, "by a middle click after it")

    # A press whose release never came (let go outside the window) must not
    # cost the next click.
    def test_click_after_a_lost_release(self):
        for name, env, form in RUNS:
            with self.subTest(name):
                prog = self.start(env)
                prog.mouse_form = form
                prog.mouse_press(0, 5)  # on the desktop; the release never comes
                prog.wait_idle()
                prog.click_text("たしざん", offset=1)
                prog.wait_for_text("１０までのたしざん", timeout=2)

    # X10 coordinates past 94 are bytes that are not UTF-8: such a report is
    # read raw, and what follows it as usual, never as typed text.
    def test_x10_click_far_right(self):
        prog = self.start(cols=100)
        click = lambda row, col: b"".join(tmuxdriver.mouse_report(X10, row, col, "left", press)
                                          for press in (True, False))
        # A quick click's press and release come in one read.
        prog.send_raw(click(12, 98))  # in the right margin
        prog.wait_idle()
        prog.send_raw(click(0, 5) + click(0, 6))  # on the desktop
        prog.wait_idle()
        self.assertTrue(prog.running(), "ended by clicks on the desktop")
        row, col = prog.screen().find("たしざん")
        prog.send_raw(click(row, col + 1))
        prog.wait_for_text("１０までのたしざん", timeout=2)

    # A mouse report broken off must not take the start of the next escape
    # sequence and let its rest through as typed text.
    def test_broken_sgr_report_then_more_input(self):
        for name, after in (("an arrow key", b"\x1bOA"), ("a mouse report", b"\x1b[<0;5;5M")):
            with self.subTest(name):
                prog = self.open_help_box({"TERM": "xterm-256color"})
                prog.send_raw(b"\x1b[<0;5" + after + b"|")
                screen = prog.wait_idle(timeout=2)
                # The box's first line, inside its frame: only the "|" came in.
                self.assertEqual(screen.text_at(HELP_TEXT_ROW, HELP_TEXT_LEFT, 3), "|　", screen.dump())


if __name__ == "__main__":
    tmuxdriver.main()
