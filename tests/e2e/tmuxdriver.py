# SPDX-License-Identifier: MIT
"""Drives the real program in a tmux pane: keys, mouse clicks, the screen
with its colours, the exit status and the terminal modes it leaves behind.

Each Program runs on a private tmux server that is killed on close, even
when a test fails. Every wait is bounded.

    with Program(binary) as prog:
        prog.wait_for_text("おわり")
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()
"""

import argparse
import fcntl
import os
import platform
import shlex
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import time
import unicodedata
import unittest
from typing import Callable, NamedTuple, Optional

DEFAULT_TIMEOUT = 10.0
POLL_INTERVAL = 0.03

# ANSI numbers colours red=1, blue=4, brown/yellow=3, cyan=6; the program's
# palette has blue=1, red=4, cyan=3, brown=6. Bright colours add 8 in both.
_ANSI_TO_PROGRAM = [(n & 0b1010) | ((n & 1) << 2) | ((n >> 2) & 1) for n in range(16)]

# The program's colour numbers.
(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, WHITE, DARK_GREY, LIGHT_BLUE, LIGHT_GREEN,
 LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, BRIGHT_WHITE) = range(16)


# --- the screen --------------------------------------------------------------

class Cell(NamedTuple):
    """One character cell as the user sees it. `ch` is "" for the right half
    of a wide character. `fg`/`bg` are the program's colour numbers 0-15,
    None for the terminal's default, or a string such as "ansi:196" or
    "rgb:#102030" for colours outside the 16. Reverse video is already
    applied to fg/bg; `attrs` still names it."""
    ch: str
    fg: object = None
    bg: object = None
    attrs: frozenset = frozenset()

    @property
    def bold(self):
        return "bold" in self.attrs


BLANK = Cell(" ")


def is_wide(ch):
    return unicodedata.east_asian_width(ch) in ("W", "F")


class Screen:
    """A captured pane: rows of Cells, `width` x `height`."""

    def __init__(self, rows, width, height):
        self.rows = rows
        self.width = width
        self.height = height

    def cell(self, row, col) -> Cell:
        return self.rows[row][col]

    def colours(self, row, col):
        """(fg, bg) of a cell as program colour numbers."""
        c = self.rows[row][col]
        return c.fg, c.bg

    def text(self, row) -> str:
        """The row's text; a wide character appears once."""
        return "".join(c.ch for c in self.rows[row])

    def text_at(self, row, col, width) -> str:
        """The text shown in columns col .. col+width-1 of a row."""
        return "".join(c.ch for c in self.rows[row][col:col + width])

    def lines(self):
        return [self.text(r) for r in range(self.height)]

    def find_all(self, needle):
        """Every (row, col) where `needle` starts, top to bottom."""
        hits = []
        for r, row in enumerate(self.rows):
            text, columns = _text_and_columns(row)
            start = text.find(needle)
            while start >= 0:
                hits.append((r, columns[start]))
                start = text.find(needle, start + 1)
        return hits

    def find(self, needle):
        """(row, col) of the first occurrence of `needle`, or None."""
        hits = self.find_all(needle)
        return hits[0] if hits else None

    def contains(self, needle):
        return self.find(needle) is not None

    def is_blank(self):
        return all(c.ch in (" ", "") for row in self.rows for c in row)

    def region(self, top, left, height, width) -> "Screen":
        """The cells of a rectangle of this screen, as a screen of their own."""
        return Screen([row[left:left + width] for row in self.rows[top:top + height]], width, height)

    def dump(self):
        """The screen's text with row numbers and a column ruler, for failure
        messages."""
        ruler = "".join(str(c // 10 % 10) if c % 10 == 0 else " " for c in range(self.width))
        out = ["    " + ruler]
        out += [f"{r:2}| {self.text(r)}" for r in range(self.height)]
        return "\n".join(out)

    def __str__(self):
        return self.dump()


def _text_and_columns(row):
    """The row's text and, for each character of it, its column."""
    chars, columns = [], []
    for col, c in enumerate(row):
        if c.ch:
            chars.append(c.ch)
            columns.extend([col] * len(c.ch))
    return "".join(chars), columns


# On a 256-colour terminal the program draws its colours as the entries of
# the 256-colour set nearest the standard text-mode palette, past the first
# 16 (which a theme may change).
_FIXED_256_TO_PROGRAM = {16: BLACK, 19: BLUE, 34: GREEN, 37: CYAN, 124: RED, 127: MAGENTA, 130: BROWN,
                         248: WHITE, 240: DARK_GREY, 63: LIGHT_BLUE, 83: LIGHT_GREEN, 87: LIGHT_CYAN,
                         203: LIGHT_RED, 207: LIGHT_MAGENTA, 227: YELLOW, 231: BRIGHT_WHITE}


def _program_colour(ansi):
    if ansi < 16:
        return _ANSI_TO_PROGRAM[ansi]
    return _FIXED_256_TO_PROGRAM.get(ansi, f"ansi:{ansi}")


class _Pen:
    """The SGR state while reading a captured line."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.attrs = set()

    _ON = {1: "bold", 2: "dim", 3: "italic", 4: "underline", 5: "blink",
           7: "reverse", 8: "hidden", 9: "strike"}
    _OFF = {22: ("bold", "dim"), 23: ("italic",), 24: ("underline",),
            25: ("blink",), 27: ("reverse",), 28: ("hidden",), 29: ("strike",)}

    def apply(self, params):
        # Sub-parameters ("4:3", "38:5:9") are read like ';'-separated ones.
        values = [int(p) if p.isdigit() else 0
                  for p in params.replace(":", ";").split(";")] or [0]
        i = 0
        while i < len(values):
            v = values[i]
            i += 1
            if v == 0:
                self.reset()
            elif v in self._ON:
                self.attrs.add(self._ON[v])
            elif v in self._OFF:
                self.attrs.difference_update(self._OFF[v])
            elif 30 <= v <= 37:
                self.fg = _program_colour(v - 30)
            elif 90 <= v <= 97:
                self.fg = _program_colour(v - 90 + 8)
            elif 40 <= v <= 47:
                self.bg = _program_colour(v - 40)
            elif 100 <= v <= 107:
                self.bg = _program_colour(v - 100 + 8)
            elif v == 39:
                self.fg = None
            elif v == 49:
                self.bg = None
            elif v in (38, 48, 58):
                colour, i = _extended_colour(values, i)
                if v == 38:
                    self.fg = colour
                elif v == 48:
                    self.bg = colour

    def cell(self, ch):
        fg, bg = (self.bg, self.fg) if "reverse" in self.attrs else (self.fg, self.bg)
        return Cell(ch, fg, bg, frozenset(self.attrs))


def _extended_colour(values, i):
    """Reads "5;n" or "2;r;g;b" at values[i:]; returns the colour and the
    index after it."""
    if i < len(values) and values[i] == 5 and i + 1 < len(values):
        return _program_colour(values[i + 1]), i + 2
    if i < len(values) and values[i] == 2 and i + 3 < len(values):
        r, g, b = values[i + 1:i + 4]
        return f"rgb:#{r:02x}{g:02x}{b:02x}", i + 4
    return None, len(values)


def parse_capture(data, width, height) -> Screen:
    """Turns `capture-pane -p -e` output into a Screen of width x height.
    tmux writes only changes of colour and attributes, also from one line to
    the next, so one pen runs through all the lines."""
    lines = data.split("\n")
    pen = _Pen()
    rows = [_parse_line(lines[r] if r < len(lines) else "", width, pen) for r in range(height)]
    return Screen(rows, width, height)


def _parse_line(line, width, pen):
    cells = []
    i = 0
    while i < len(line):
        ch = line[i]
        if ch == "\x1b":
            i = _apply_escape(line, i, pen)
            continue
        i += 1
        if unicodedata.combining(ch) and cells:
            cells[-1] = cells[-1]._replace(ch=cells[-1].ch + ch)
            continue
        cells.append(pen.cell(ch))
        if is_wide(ch):
            cells.append(pen.cell(""))
    cells = cells[:width]
    return cells + [BLANK] * (width - len(cells))


def _apply_escape(line, i, pen):
    """Consumes the escape sequence at line[i]; applies it if it is SGR.
    Returns the index after it."""
    if line.startswith("\x1b[", i):
        j = i + 2
        while j < len(line) and not ("\x40" <= line[j] <= "\x7e"):
            j += 1
        if j < len(line) and line[j] == "m":
            pen.apply(line[i + 2:j])
        return j + 1
    if line.startswith("\x1b]", i):  # OSC (hyperlinks), ended by ST or BEL
        ends = [e for e in (line.find("\x1b\\", i), line.find("\x07", i)) if e >= 0]
        if not ends:
            return len(line)
        end = min(ends)
        return end + (2 if line.startswith("\x1b\\", end) else 1)
    return i + 2


# --- the terminal modes ------------------------------------------------------

_MOUSE_FLAGS = {
    "standard": "mouse_standard_flag",   # ?1000: presses and releases
    "button": "mouse_button_flag",       # ?1002: and motion with a button down
    "all": "mouse_all_flag",             # ?1003: and all motion
    "utf8": "mouse_utf8_flag",           # ?1005: coordinates as UTF-8
    "sgr": "mouse_sgr_flag",             # ?1006: "\e[<b;x;yM" / "m"
}
_REPORTING = ("standard", "button", "all")


class TerminalState(NamedTuple):
    """What tmux knows of the pane's modes, plus the tty's `stty -g`."""
    alternate_screen: bool
    cursor_visible: bool
    mouse_modes: frozenset   # names from _MOUSE_FLAGS that are on
    keypad_modes: frozenset  # "cursor" (DECCKM), "keypad" (DECKPAM)
    stty: Optional[str]

    @property
    def mouse_reporting(self):
        return bool(self.mouse_modes & set(_REPORTING))


def mouse_report(mouse_modes, row, col, button="left", press=True) -> bytes:
    """The bytes a terminal sends for a press or release of `button` at the
    0-based cell, in the encoding that `mouse_modes` (TerminalState's) asks
    for. A notch of the wheel is a press of "wheel-up" or "wheel-down"."""
    b = {"left": 0, "middle": 1, "right": 2, "wheel-up": 64, "wheel-down": 65}[button]
    if "sgr" in mouse_modes:
        return f"\x1b[<{b};{col + 1};{row + 1}{'M' if press else 'm'}".encode()
    values = [32 + (b if press else 3), 33 + col, 33 + row]
    if "utf8" in mouse_modes:
        return b"\x1b[M" + "".join(chr(v) for v in values).encode()
    if max(values) > 255:
        raise ValueError(f"cell ({row}, {col}) is out of reach of the legacy mouse encoding")
    return b"\x1b[M" + bytes(values)


# --- the program in a pane ---------------------------------------------------

# System call numbers of poll() and ppoll(), by machine.
_POLL_CALLS = {"x86_64": {"poll": 7, "ppoll": 271}, "aarch64": {"ppoll": 73}}

# Runs in the pane: records its pid and the tty settings, waits for the
# go-ahead (so the driver can read the fresh pane's modes first), runs the
# program with its pid recorded, then records the tty settings again and the
# exit status, last. Each file appears whole (written aside, then renamed).
# The shell catches (rather than ignores, which the program would inherit)
# INT and QUIT, so that a Ctrl+C meant for the program does not end the
# wrapper too. Afterwards it holds the pane, blocked on the pipe, so the
# screen and the modes stay as the program left them.
_WRAPPER = r"""
trap : INT QUIT
d=$1; shift
put() { echo "$2" > "$d/$1.part" && mv "$d/$1.part" "$d/$1"; }
put wrapper-pid $$
put stty-before "$(stty -g)"
read go < "$d/go"
sh -c 'echo $$ > "$0/pid.part" && mv "$0/pid.part" "$0/pid" && exec "$@"' "$d" "$@"
status=$?
put stty-after "$(stty -g)"
put status $status
read hold < "$d/go"
"""


class Program:
    """The program under test in a detached tmux session of cols x rows.

    env: variables to set on top of TERM=tmux-256color LANG=C.UTF-8 and the
    caller's PATH and HOME; a value of None removes the variable. Unless the
    test says otherwise, the program keeps its records in the session's own
    folder (XDG_DATA_HOME), never in the caller's home.
    cwd: working directory (the help file is read from it); default: ours.
    args: the program's arguments.
    capture_stderr: the program's standard error goes to a file, which
    stderr() reads, rather than to the pane.
    prefix: a command that sets something up and then execs the program
    (its arguments up to the program's path), such as setpriv.
    """

    def __init__(self, binary, *, cols=80, rows=25, env=None, cwd=None, args=(), capture_stderr=False,
                 prefix=()):
        self.binary = os.path.abspath(binary)
        self.args = list(args)
        self.capture_stderr = capture_stderr
        self.prefix = list(prefix)
        self.cols, self.rows = cols, rows
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "HOME": os.environ.get("HOME", "/"),
                    "TERM": "tmux-256color", "LANG": "C.UTF-8"}
        for key, value in (env or {}).items():
            if value is None:
                self.env.pop(key, None)
            else:
                self.env[key] = value
        self.cwd = os.path.abspath(cwd or os.getcwd())
        self.dir = None
        self.pid = None
        self._tty = None
        # The mouse report form clicks are sent in: None for the one the
        # program asked for, or TerminalState.mouse_modes names, such as
        # {"standard"} for the X10 form a terminal without SGR reports sends.
        self.mouse_form = None
        self.state_before = None
        self._started = False

    # lifecycle

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="mokisaru-e2e-")
        self.env.setdefault("XDG_DATA_HOME", os.path.join(self.dir, "data"))
        wrapper = os.path.join(self.dir, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(_WRAPPER)
        os.mkfifo(self._path("go"))
        command = ["env", "-i"] + [f"{k}={v}" for k, v in sorted(self.env.items())]
        command += ["/bin/sh", wrapper, self.dir]
        if self.capture_stderr:  # the same process, by exec, its standard error a file
            command += ["/bin/sh", "-c", 'exec "$@" 2>"$0"', self._path("stderr")]
        command += [*self.prefix, self.binary, *self.args]
        self._started = True
        try:
            self._launch(shlex.join(command))
        except BaseException:
            self.close()
            raise
        return self

    def _launch(self, command):
        # remain-on-exit keeps the pane for inspection should the wrapper die.
        self.tmux("set-option", "-g", "status", "off", ";",
                  "set-option", "-g", "remain-on-exit", "on", ";",
                  "new-session", "-d", "-s", "e2e", "-x", str(self.cols), "-y", str(self.rows),
                  "-c", self.cwd, command)
        self._wait_file("stty-before", "the wrapper shell to start")
        self.state_before = self._read_state(self._read("stty-before"))
        self._let_go()
        self.pid = int(self._wait_file("pid", "the program to start"))

    def close(self):
        """Kills the wrapper, the tmux server, and the program if it
        outlived the server."""
        if not self._started:
            return
        self._started = False
        # The wrapper goes first, so that it writes nothing more.
        self._kill("wrapper-pid", self.dir)
        self.tmux("kill-server", check=False)
        self._kill("pid", self.binary)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _kill(self, pid_file, argument):
        """Kills the process whose pid the wrapper wrote to pid_file if it
        still runs with `argument` on its command line (so a pid passed on
        to another process is left alone)."""
        try:
            pid = int(self._read(pid_file))
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if argument.encode() in f.read().split(b"\0"):
                    os.kill(pid, signal.SIGKILL)
        except (OSError, ValueError):
            pass

    def tmux(self, *args, check=True):
        """Runs a tmux command on this program's private server; returns its
        standard output."""
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        env["LC_ALL"] = "C.UTF-8"
        socket = os.path.join(self.dir, "tmux.socket")
        done = subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", *args],
                              env=env, capture_output=True, timeout=DEFAULT_TIMEOUT)
        if check and done.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    # the screen

    def screen(self) -> Screen:
        size, _, capture = self.tmux("display-message", "-p", "-t", "e2e", "#{pane_width} #{pane_height}",
                                     ";", "capture-pane", "-p", "-e", "-N", "-t", "e2e").partition("\n")
        width, height = (int(n) for n in size.split())
        return parse_capture(capture, width, height)

    def wait_for(self, predicate: Callable[[Screen], object], timeout=DEFAULT_TIMEOUT,
                 what="the screen to change") -> Screen:
        """Polls the screen until predicate(screen) is true; returns that
        screen. Fails with the last screen shown."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout}s waiting for {what}:\n{screen.dump()}")
            time.sleep(POLL_INTERVAL)

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until `text` is on the screen; returns its (row, col)."""
        screen = self.wait_for(lambda s: s.contains(text), timeout, f"{text!r}")
        return screen.find(text)

    def wait_for_no_text(self, text, timeout=DEFAULT_TIMEOUT) -> Screen:
        return self.wait_for(lambda s: not s.contains(text), timeout, f"{text!r} to go")

    def wait_idle(self, timeout=DEFAULT_TIMEOUT) -> Screen:
        """Waits until the program has read all the input sent to it and
        waits for more in its event loop, and the screen shows the outcome;
        returns that screen. Stronger than wait_stable, which a slow program
        can pass before it has seen its input."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            idle = self.waiting_for_input()
            screen = self.screen()
            if idle and self.waiting_for_input() and last is not None and screen.rows == last.rows:
                return screen
            last = screen if idle else None
            if time.monotonic() > deadline:
                raise AssertionError(f"the program was still busy after {timeout}s "
                                     f"({self._unread_input()} bytes unread, {self._system_call()}):\n"
                                     f"{screen.dump()}")
            time.sleep(POLL_INTERVAL)

    def waiting_for_input(self):
        """Whether nothing sent to the program is left unread and the program
        sleeps in poll() without a time-out, as its event loop does (a
        time-out means curses is waiting out an escape sequence)."""
        if self._unread_input() != 0:
            return False
        calls = _POLL_CALLS.get(platform.machine())
        call = self._system_call().split()
        if calls is None or call == ["unknown"]:
            return True  # cannot tell: an empty input queue must do
        if len(call) < 4 or not call[0].isdigit():
            return False  # running, not in a system call
        number, timeout = int(call[0]), int(call[3], 16)
        # poll() takes milliseconds, -1 for none; ppoll() a pointer, NULL for none.
        return (number == calls.get("poll") and timeout == 0xffffffff) or \
            (number == calls.get("ppoll") and timeout == 0)

    def _system_call(self):
        """/proc/PID/syscall: the number and arguments of the system call
        the program is blocked in, "running", or "unknown"."""
        try:
            with open(f"/proc/{self.pid}/syscall") as f:
                return f.read().strip()
        except OSError:
            return "unknown"

    def _unread_input(self):
        if self._tty is None:
            self._tty = self.display("#{pane_tty}")
        fd = os.open(self._tty, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
        try:
            return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(fd)

    def wait_stable(self, timeout=DEFAULT_TIMEOUT, quiet=0.05) -> Screen:
        """Waits until the screen stays the same for `quiet` seconds; returns
        it. Fails when it keeps changing for `timeout` seconds."""
        deadline = time.monotonic() + timeout
        last = self.screen()
        while True:
            time.sleep(quiet)
            screen = self.screen()
            if screen.rows == last.rows:
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"the screen kept changing for {timeout}s:\n{screen.dump()}")
            last = screen

    # input

    def send_keys(self, *keys):
        """tmux key names: "Enter", "Tab", "BTab", "Escape", "F10", "Down",
        "C-c", "Space"..."""
        self.tmux("send-keys", "-t", "e2e", *keys)

    def type_text(self, text):
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def send_raw(self, data: bytes):
        """Writes bytes into the pane's input unaltered."""
        self.tmux("send-keys", "-t", "e2e", "-H", *(f"{b:02x}" for b in data))

    def send_mixed(self, items):
        """Sends, in order and with one tmux command line, each item: bytes
        unaltered, a str as a tmux key name."""
        args = []
        for item in items:
            if args:
                args.append(";")
            if isinstance(item, bytes):
                args += ["send-keys", "-t", "e2e", "-H", *(f"{b:02x}" for b in item)]
            else:
                args += ["send-keys", "-t", "e2e", item]
        if args:
            self.tmux(*args)

    def paste(self, data: bytes, bracketed=True):
        """Pastes `data` from a tmux buffer, as a user pastes in tmux: its
        bytes unaltered, between ESC [200~ and ESC [201~ if the program has
        asked for bracketed paste. Not bracketed, it comes as typed keys, its
        line feeds as Enter (CR), as tmux pastes without -p. (Sending them
        with send-keys would take tmux seconds for 100 KB.)"""
        path = self._path("paste")
        with open(path, "wb") as f:
            f.write(data)
        how = ["-p", "-r"] if bracketed else []
        self.tmux("load-buffer", "-b", "e2e-paste", path, ";",
                  "paste-buffer", *how, "-d", "-b", "e2e-paste", "-t", "e2e")

    def wheel(self, row, col, notches):
        """Turns the mouse wheel over the 0-based cell, one report a notch:
        up for notches < 0, down for notches > 0."""
        for _ in range(abs(notches)):
            self.mouse_press(row, col, "wheel-up" if notches < 0 else "wheel-down")

    def mouse_press(self, row, col, button="left"):
        self.send_raw(self._mouse_report(row, col, button, press=True))

    def mouse_release(self, row, col, button="left"):
        self.send_raw(self._mouse_report(row, col, button, press=False))

    def click(self, row, col, button="left"):
        """Press and release of `button` ("left", "middle", "right") at the
        0-based screen cell, in the encoding the program turned on."""
        self.mouse_press(row, col, button)
        self.mouse_release(row, col, button)

    def click_text(self, text, button="left", offset=0):
        """Clicks the cell `offset` columns into the first occurrence of text."""
        row, col = self.wait_for_text(text)
        self.click(row, col + offset, button)
        return row, col

    def _mouse_report(self, row, col, button, press):
        state = self.terminal_state()
        if not state.mouse_reporting:
            raise AssertionError("the program has not turned mouse reporting on")
        return mouse_report(self.mouse_form or state.mouse_modes, row, col, button, press)

    # the window and the process

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "e2e", "-x", str(cols), "-y", str(rows))
        self.cols, self.rows = cols, rows

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    def hang_up(self):
        """Closes the pane, and with it the terminal, as when the terminal
        window is closed."""
        self.tmux("kill-pane", "-t", "e2e")

    def process_alive(self):
        """Whether the program's process still exists and is not a zombie
        (the wrapper, its parent, may be gone too after a hang-up)."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                state = f.read().rpartition(")")[2].split()[0]
        except OSError:
            return False
        return state not in ("Z", "X")

    def wait_process_gone(self, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while self.process_alive():
            if time.monotonic() > deadline:
                raise AssertionError(f"the program still runs {timeout}s later")
            time.sleep(POLL_INTERVAL)

    def cpu_seconds(self):
        """User and system time the program has used so far."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rpartition(")")[2].split()
        # utime and stime are fields 14 and 15 of stat(5); the split starts at field 3.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def running(self):
        return not os.path.exists(self._path("status"))

    def stderr(self) -> bytes:
        """What the program wrote to its standard error (capture_stderr)."""
        with open(self._path("stderr"), "rb") as f:
            return f.read()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT) -> int:
        """Waits for the program to end; returns its exit status (128+n
        after signal n)."""
        return int(self._wait_file("status", "the program to exit", timeout))

    # the terminal given back

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "e2e", fmt).rstrip("\n")

    def cursor(self):
        """(row, col) of the terminal's cursor, or None while it is hidden."""
        shown, row, col = self.display("#{cursor_flag} #{cursor_y} #{cursor_x}").split()
        return (int(row), int(col)) if shown == "1" else None

    def terminal_state(self) -> TerminalState:
        """The pane's modes now; stty is that of after the program, once it
        has ended."""
        stty = None if self.running() else self._read("stty-after")
        return self._read_state(stty)

    def _read_state(self, stty):
        flags = ["alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag",
                 *_MOUSE_FLAGS.values()]
        reply = self.display(" ".join(f"{flag}=#{{{flag}}}" for flag in flags))
        on = {flag for flag, _, value in (pair.partition("=") for pair in reply.split())
              if value == "1"}
        return TerminalState(
            alternate_screen="alternate_on" in on,
            cursor_visible="cursor_flag" in on,
            mouse_modes=frozenset(mode for mode, flag in _MOUSE_FLAGS.items() if flag in on),
            keypad_modes=frozenset(mode for mode, flag in (("cursor", "keypad_cursor_flag"),
                                                           ("keypad", "keypad_flag"))
                                   if flag in on),
            stty=stty)

    def check_terminal_given_back(self):
        """Fails unless the ended program left the pane as it found it: tty
        settings, main screen, visible cursor, no mouse or keypad modes."""
        if self.running():
            raise AssertionError("the program is still running")
        before, after = self.state_before, self.terminal_state()
        problems = [f"{field}: {getattr(before, field)!r} before, {getattr(after, field)!r} after"
                    for field in TerminalState._fields
                    if getattr(before, field) != getattr(after, field)]
        if problems:
            raise AssertionError("terminal not given back as found:\n  " + "\n  ".join(problems))

    # files the wrapper writes

    def _path(self, name):
        return os.path.join(self.dir, name)

    def _read(self, name):
        with open(self._path(name)) as f:
            return f.read().strip()

    def _wait_file(self, name, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self._path(name)):
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout}s waiting for {what}:\n"
                                     f"{self.screen().dump()}")
            time.sleep(POLL_INTERVAL)
        return self._read(name)

    def _let_go(self):
        """Opens the go-ahead pipe once the wrapper listens on it."""
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while True:
            try:
                fd = os.open(self._path("go"), os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:  # ENXIO: the wrapper has not opened it yet
                if time.monotonic() > deadline:
                    raise AssertionError("the wrapper shell never read the go-ahead")
                time.sleep(POLL_INTERVAL)
        os.write(fd, b"go\n")
        os.close(fd)


# --- running a scenario ------------------------------------------------------

# The exit status of a script that cannot run here, which CTest reports as
# skipped (SKIP_RETURN_CODE).
SKIPPED = 77


def main(needs_tmux=True):
    """Entry point of a scenario script: takes --binary PATH (and
    --stand-in-writer PATH, the test build's stand-in for the records'
    writer) off the command line, leaves them in BINARY and STAND_IN_WRITER,
    and runs the script's unittest cases. Without tmux, a script that needs
    it says so and is skipped."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--stand-in-writer")
    options, rest = parser.parse_known_args()
    global BINARY, STAND_IN_WRITER
    BINARY = os.path.abspath(options.binary)
    STAND_IN_WRITER = options.stand_in_writer and os.path.abspath(options.stand_in_writer)
    if needs_tmux and shutil.which("tmux") is None:
        print("skipped: tmux is needed for the end-to-end tests (apt-get install tmux)")
        sys.exit(SKIPPED)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)


BINARY = None
STAND_IN_WRITER = None
