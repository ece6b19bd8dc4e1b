#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures the drill in a pseudo-terminal against a bare ncursesw program
that draws an equal screen, and prints the figures as a table.

    python3 tests/bench/bench.py --binary build/mokisaru [--writer PATH] [--runs 7]

The script is the terminal: an 80 x 25 pty, TERM=xterm-256color, a UTF-8
locale. It answers a cursor position request as a terminal that draws
ambiguous-width characters narrow would, follows the cursor-key mode the
program sets, and sends mouse reports in the SGR form (1006).

What is measured, the same way for both programs, as medians:

- first frame, over launches that end there (taken in turns with the other
  program and /bin/echo, the floor every start-up includes): from the exec
  of the program until the last byte of the first burst of output that
  contains the main window's caption; a burst ends when the output has been
  quiet for QUIET seconds. Its bytes are everything written up to then
  (terminal set-up included).

The other figures come from runs that go on from the first frame:
- a click (press, then release once the press's output has gone quiet): the
  bytes written for both, and the time from writing the release to the last
  byte of its answer.
- idle: the system calls made in IDLE_SECONDS with nothing to do, counted by
  `strace -f -p` attached to the running program. The call the program is
  blocked in when strace attaches is not counted: it is shown restarted
  (restart_syscall) or unfinished, but it is one wait, not a new call; a
  program that wakes up now and then shows every wake-up.
- input calls for a click: the system calls that wait for or read input
  while one more click is handled, counted the same way.
- peak memory: VmHWM of /proc/PID/status once a click has been answered (a
  tile of a round for the drill), over rounds of their own.
- Pss: the proportional set size (/proc/PID/smaps_rollup) of each of
  INSTANCES copies running at once, as on a machine many children share.
- 100 KB into the how-to-use box, pasted (bracketed) and typed (the same
  text unbracketed, its line breaks as CR, as a terminal sends keys): from
  the start of writing until the last byte of the frame that shows it, the
  output read meanwhile as a terminal reads it.
- with the records kept (`--name`, in a folder of the bench's own), which
  the drill hands to a writer process of its own: the records' writer
  beside the program, or the test build's stand-in for it where there is
  none yet (--writer chooses; the table says which). Program and writer are
  copied to a folder of the bench's, where the program finds the writer
  beside it, as in a build.
  - a round's end: as soon as the frame that shows the results has come, a
    click on another tile; from that click to its answer is how long
    handing the round over held input up (a click's own time included),
    and the peak memory once the round has been recorded;
  - Pss of INSTANCES copies at once, each after a whole round recorded;
  - the exit after おわり with the round's writer still at work (the
    stand-in told to sleep, the real writer kept waiting for the file's
    write lock): from the click to the program's end.

Ratios are the median of each round's ratio (a round is one of each program,
taken in turns), so a busy moment of the machine falls on both sides.

Not a pass/fail test: the script fails only when it cannot take a figure.
"""

import argparse
import fcntl
import os
import re
import select
import sqlite3
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
from typing import Callable, NamedTuple, Optional

ROWS, COLS = 25, 80
QUIET = 0.15
IDLE_SECONDS = 3.0
TIMEOUT = 10.0
INSTANCES = 200
# The calls a program waits for and reads input with.
INPUT_CALLS = {"read", "poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait"}

CAPTION = "ぬぺろの　もきさる".encode()
HERE = os.path.dirname(os.path.abspath(__file__))

CURSOR_REQUEST = b"\x1b[6n"
NARROW_ANSWER = b"\x1b[1;2R"  # the probe character was drawn one column wide
# What the terminal acts on: the request, and the cursor keys' mode (DECCKM).
_REQUESTS = re.compile(re.escape(CURSOR_REQUEST) + rb"|\x1b\[\?1([hl])")


class BenchError(Exception):
    pass


# --- the terminal ------------------------------------------------------------

class Burst(NamedTuple):
    data: bytes
    last_byte: float  # perf_counter() of the read that brought the last byte


class Terminal:
    """One program in a pty, seen from the terminal's side."""

    def __init__(self, argv, cwd, env):
        # The child tells the moment it calls exec (the monotonic clock is
        # the same in both processes) through a pipe that exec closes.
        started_r, started_w = os.pipe2(os.O_CLOEXEC)
        pid, fd = os.forkpty()
        if pid == 0:  # the child: size the terminal before the program sees it
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                os.chdir(cwd)
                os.write(started_w, struct.pack("d", time.perf_counter()))
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(started_w)
        with os.fdopen(started_r, "rb") as started:
            self.started = struct.unpack("d", started.read(8))[0]
        self.pid, self.fd = pid, fd
        self.status = None
        self.cursor_keys_application = False
        self._tail = b""  # the end of the last read, for sequences cut in two

    # output

    def _read_once(self, timeout) -> Optional[bytes]:
        """One read of what the program wrote; None on timeout, b"" once the
        program has closed the pty. Answers cursor position requests."""
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return None
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: no process holds the pty any more
            return b""
        seen = self._tail + data
        for match in _REQUESTS.finditer(seen):
            if match.end() <= len(self._tail):
                continue  # handled with the read before
            if match.group() == CURSOR_REQUEST:
                os.write(self.fd, NARROW_ANSWER)
            else:
                self.cursor_keys_application = match.group(1) == b"h"
        self._tail = seen[-8:]
        return data

    def arrivals(self, done: Callable[[bytes], bool], what) -> list:
        """(perf_counter(), bytes) of each read until done(everything read)
        holds."""
        reads, data = [], b""
        deadline = time.perf_counter() + TIMEOUT
        while not done(data):
            chunk = self._read_once(deadline - time.perf_counter())
            if not chunk:
                raise BenchError(f"no {what}; the program wrote {data[-300:]!r}")
            reads.append((time.perf_counter(), chunk))
            data += chunk
        return reads

    def burst(self, done: Callable[[bytes], bool] = lambda data: True, what="output") -> Burst:
        """Reads until done(everything read) holds and the output has then
        been quiet for QUIET seconds."""
        data = bytearray()
        last_byte = time.perf_counter()
        deadline = last_byte + TIMEOUT
        while True:
            satisfied = done(bytes(data))
            now = time.perf_counter()
            if satisfied:
                wait = last_byte + QUIET - now
                if wait <= 0:
                    return Burst(bytes(data), last_byte)
            else:
                if now > deadline:
                    raise BenchError(f"timed out waiting for {what}; the program wrote "
                                     f"{len(data)} bytes, ending {bytes(data[-300:])!r}")
                wait = deadline - now
            chunk = self._read_once(wait)
            if chunk is None:
                continue
            if chunk == b"":
                if satisfied:
                    return Burst(bytes(data), last_byte)
                raise BenchError(f"the program ended while waiting for {what}")
            data += chunk
            last_byte = time.perf_counter()

    # input

    def send(self, data: bytes) -> float:
        os.write(self.fd, data)
        return time.perf_counter()

    def feed(self, data: bytes) -> Optional[float]:
        """Writes all of `data`, a few KB at a time as a pty takes it, reading
        the program's output meanwhile as a terminal does (a program that
        draws while it reads would otherwise stall both sides). Returns
        perf_counter() of the last output read, or None."""
        last_output = None
        unwritten = memoryview(data)
        os.set_blocking(self.fd, False)
        try:
            while unwritten:
                readable, writable, _ = select.select([self.fd], [self.fd], [], TIMEOUT)
                if not readable and not writable:
                    raise BenchError("the program took no input and wrote nothing")
                if readable and self._read_once(0):
                    last_output = time.perf_counter()
                if writable:
                    try:
                        unwritten = unwritten[os.write(self.fd, unwritten):]
                    except BlockingIOError:
                        pass
        finally:
            os.set_blocking(self.fd, True)
        return last_output

    def key(self, name) -> Burst:
        """Sends a key as xterm encodes it and reads the answer."""
        final = {"up": "A", "down": "B", "right": "C", "left": "D"}.get(name)
        if final:
            data = ("\x1bO" if self.cursor_keys_application else "\x1b[") + final
        else:
            data = {"f10": "\x1b[21~", "enter": "\r"}[name]
        self.send(data.encode())
        return self.burst(what=f"the answer to {name}")

    def click(self, row, col):
        """Left button press and release at a 0-based cell. Returns the bytes
        written for both and the seconds from the release to the last byte
        of its answer."""
        self.send(mouse_report(row, col, press=True))
        on_press = self.burst(what="the answer to a press")
        released = self.send(mouse_report(row, col, press=False))
        on_release = self.burst(what="the answer to a release")
        answered = on_release.last_byte if on_release.data else released
        return on_press.data + on_release.data, answered - released

    # the process

    def _proc_kb(self, name, field) -> int:
        """A figure in kB from /proc/PID/`name`, the line that starts with `field`."""
        with open(f"/proc/{self.pid}/{name}") as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1])
        raise BenchError(f"no {field} in /proc/PID/{name}")

    def peak_memory_kb(self) -> int:
        return self._proc_kb("status", "VmHWM:")

    def traced(self, action):
        """The names of the system calls the program makes while `action`
        runs, counted by strace attached to it."""
        with tempfile.TemporaryDirectory(prefix="mokisaru-bench-") as tmp:
            log = os.path.join(tmp, "strace.log")
            tracer = subprocess.Popen(["strace", "-f", "-o", log, "-p", str(self.pid)],
                                      stderr=subprocess.PIPE, text=True)
            try:
                _wait_attached(tracer)
                action()
            finally:
                tracer.send_signal(signal.SIGINT)
                tracer.wait(TIMEOUT)
            with open(log) as f:
                return _new_calls(f.read())

    def idle_system_calls(self, seconds):
        """The system calls the program makes in `seconds` with no input."""
        def idle():
            self.burst(lambda _: True)  # nothing expected; keep the pty drained
            time.sleep(max(0.0, seconds - QUIET))
        return self.traced(idle)

    def click_input_calls(self, row, col):
        """The system calls that read input, made for one click."""
        calls = self.traced(lambda: self.click(row, col))
        return [name for name in calls if name in INPUT_CALLS]

    def proportional_set_kb(self) -> int:
        return self._proc_kb("smaps_rollup", "Pss:")

    def wait_exit(self) -> int:
        """Drains the output until the program ends; its exit status."""
        deadline = time.perf_counter() + TIMEOUT
        while time.perf_counter() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self._read_once(0.05)
        raise BenchError("the program did not end")

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)


def mouse_report(row, col, press):
    """The left button at a 0-based cell, in the SGR form."""
    return f"\x1b[<0;{col + 1};{row + 1}{'M' if press else 'm'}".encode()


def _wait_attached(tracer):
    """Waits for strace to say it has attached (its first line of stderr)."""
    line = tracer.stderr.readline()
    if "attached" not in line:
        raise BenchError(f"strace could not attach: {line.strip()}")


_CALL = re.compile(r"^(\d+\s+)?([a-z_0-9]+)\(")


def _new_calls(log):
    """The names of the system calls in an strace log that were made after
    attaching. A thread's first entry is the wait it was blocked in when
    strace attached (shown restarted, or unfinished when strace left): one
    wait, not a new call."""
    calls, threads = [], set()
    for line in log.splitlines():
        match = _CALL.match(line)
        if not match:
            continue  # "<... resumed>" halves and exit notes
        thread, name = match.groups()
        if thread not in threads:
            threads.add(thread)
            if name == "restart_syscall" or "<detached" in line:
                continue
        calls.append(name)
    return calls


# --- the two programs ----------------------------------------------------------

class Start(NamedTuple):
    seconds: float
    bytes: int


class Run(NamedTuple):
    press_seconds: Optional[float]
    press_bytes: Optional[int]
    click_seconds: float
    click_bytes: int
    click_input_calls: list
    idle_calls: list


# Where the drill keeps its records while measured with them: a folder of
# the bench's own (set in main).
RECORDS_HOME = None
# The program's arguments that ask for records.
KEEPING = ["--name", "bench"]


def environment(**extra):
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
            "TERM": "xterm-256color", "LANG": "C.UTF-8", "XDG_DATA_HOME": RECORDS_HOME, **extra}


def records_file():
    return os.path.join(RECORDS_HOME, "mokisaru", "records.sqlite")


def first_frame(term, marker=CAPTION) -> Start:
    frame = term.burst(lambda data: marker in data, f"{marker.decode()!r} on the screen")
    return Start(frame.last_byte - term.started, len(frame.data))


def start_up(argv, cwd, marker=CAPTION) -> Start:
    """One launch to the first frame; the program is then killed."""
    term = Terminal(argv, cwd, environment())
    try:
        return first_frame(term, marker)
    finally:
        term.close()


# Screen cells of the drill window (62 x 22, centred: top 1, left 9; its
# client area starts one cell inside) and of the main window (62 x 20 at
# top 2, left 9; client area below the menu bar, from row 4, column 10).
DRILL_CLIENT_TOP, DRILL_CLIENT_LEFT = 2, 10
START_BUTTON = (DRILL_CLIENT_TOP + 1, DRILL_CLIENT_LEFT + 38 + 8)
DRILL_QUIT = (DRILL_CLIENT_TOP + 17 + 1, DRILL_CLIENT_LEFT + 47 + 6)
MAIN_QUIT = (4 + 14 + 1, 10 + 47 + 6)
KEYPAD_TOP, KEYPAD_LEFT = DRILL_CLIENT_TOP + 1, DRILL_CLIENT_LEFT + 16 + 1


def tile_centre(answer):
    """The centre of the tile for an answer 1-10 (a 3-3-3-1 keypad)."""
    if answer == 10:
        return KEYPAD_TOP + 9 + 1, KEYPAD_LEFT + 4 + 4
    row, col = divmod(answer - 1, 3)
    return KEYPAD_TOP + 3 * row + 1, KEYPAD_LEFT + 6 * col + 2


_FULL_WIDTH_DIGITS = str.maketrans("０１２３４５６７８９", "0123456789")
_PROBLEM = re.compile("([０-９]{1,2})([＋－])([０-９])")


def expected_answer(output: bytes) -> Optional[int]:
    """The answer to the problem shown in full width in `output`."""
    match = _PROBLEM.search(output.decode("utf-8", errors="replace"))
    if not match:
        return None
    a, op, b = (int(g.translate(_FULL_WIDTH_DIGITS)) if g.isdigit() else g for g in match.groups())
    return a + b if op == "＋" else a - b


def measure_ours(binary, cwd):
    term = Terminal([binary], cwd, environment())
    try:
        first_frame(term)
        open_first_additions(term)
        press_bytes, press_seconds = term.click(*START_BUTTON)
        answer = expected_answer(press_bytes)
        if answer is None:
            raise BenchError(f"no problem found in the answer to ようい　どん: {press_bytes[-300:]!r}")
        click_bytes, click_seconds = term.click(*tile_centre(answer))
        input_calls = term.click_input_calls(*tile_centre(answer % 10 + 1))
        idle = term.idle_system_calls(IDLE_SECONDS)
        term.click(*DRILL_QUIT)
        term.click(*MAIN_QUIT)
        status = term.wait_exit()
        if status != 0:
            raise BenchError(f"the program ended with status {status}")
        return Run(press_seconds, len(press_bytes), click_seconds,
                   len(click_bytes), input_calls, idle)
    finally:
        term.close()


class RoundEnd(NamedTuple):
    held_up: float  # seconds from a click at the results to its answer
    peak_kb: int
    exit_seconds: float  # from the click on おわり to the program's end, a writer at work


SCORE = "てん".encode()
TRY_AGAIN = "モウイチド".encode()
RIGHT = "ヨロシイ".encode()
START_CAPTION = "ようい".encode()


def open_first_additions(term):
    """The first addition set, from the keyboard; then the drill window."""
    for name in ("f10", "right", "down", "enter"):
        term.key(name)


def present(term) -> int:
    """Asks for the next problem; returns its answer."""
    press_bytes, _ = term.click(*START_BUTTON)
    answer = expected_answer(press_bytes)
    if answer is None:
        raise BenchError(f"no problem found in the answer to ようい　どん: {press_bytes[-300:]!r}")
    return answer


def click_now(term, row, col) -> float:
    """A press and its release at once, with no wait for their answers."""
    return term.send(mouse_report(row, col, press=True) + mouse_report(row, col, press=False))


def play_round_quickly(term):
    """A whole round to its results, each step as soon as the one before is
    answered, not once the output is quiet: for many copies at once."""
    arrow = b"\x1bO" if term.cursor_keys_application else b"\x1b["
    term.send(b"\x1b[21~" + arrow + b"C" + arrow + b"B" + b"\r")
    term.arrivals(lambda data: START_CAPTION in data, "the drill window")
    for n in range(10):
        click_now(term, *START_BUTTON)
        shown = b"".join(chunk for _, chunk in term.arrivals(lambda data: expected_answer(data), "a problem"))
        click_now(term, *tile_centre(expected_answer(shown)))
        term.arrivals(lambda data: (SCORE if n == 9 else RIGHT) in data, "the answer")


def wait_exit_timed(term, since) -> float:
    """Seconds from `since` to the program's end, taken to a few ms; its
    output drained meanwhile."""
    deadline = time.perf_counter() + TIMEOUT
    while time.perf_counter() < deadline:
        pid, status = os.waitpid(term.pid, os.WNOHANG)
        if pid:
            ended = time.perf_counter()
            term.status = os.waitstatus_to_exitcode(status)
            if term.status != 0:
                raise BenchError(f"the program ended with status {term.status}")
            return ended - since
        term._read_once(0.002)
    raise BenchError("the program did not end")


def measure_round_end(binary, cwd) -> RoundEnd:
    """A whole round; as soon as its results are on the screen, a click on
    another tile, whose answer waits for the round to be handed over. Then
    the exit, while the round's writer is still at work."""
    os.makedirs(os.path.dirname(records_file()), exist_ok=True)
    holder = sqlite3.connect(records_file(), isolation_level=None)
    term = Terminal([binary, *KEEPING], cwd, environment(STAND_IN_SLEEP="30"))
    try:
        holder.execute("BEGIN IMMEDIATE")  # a real writer waits for it
        first_frame(term)
        open_first_additions(term)
        for _ in range(9):
            term.click(*tile_centre(present(term)))
        answer = present(term)
        term.send(mouse_report(*tile_centre(answer), press=True))
        term.burst(what="the answer to a press")
        term.send(mouse_report(*tile_centre(answer), press=False))
        term.arrivals(lambda data: SCORE in data, "the results")
        other = tile_centre(answer % 10 + 1)
        clicked = click_now(term, *other)
        held_up = term.arrivals(lambda data: TRY_AGAIN in data, "the answer to the next click")[-1][0] - clicked
        term.burst()
        peak = term.peak_memory_kb()
        term.click(*DRILL_QUIT)
        return RoundEnd(held_up, peak, wait_exit_timed(term, click_now(term, *MAIN_QUIT)))
    finally:
        holder.rollback()
        holder.close()
        term.close()


def round_end_figures(ends, bare_peak_kb, pss, pss_bare):
    held_up = statistics.median(r.held_up for r in ends) * 1e3
    peak = statistics.median(r.peak_kb for r in ends)
    exit_seconds = statistics.median(r.exit_seconds for r in ends)
    longest_exit = max(r.exit_seconds for r in ends)
    return [
        Figure("round's end, handed over", held_up, None, "ms", None, "< 2 ms", held_up < 2),
        Figure("peak memory, round recorded", peak / 1024, bare_peak_kb / 1024, "MB", peak / bare_peak_kb,
               "<= 1.0x bare", peak <= bare_peak_kb),
        Figure(f"Pss, {INSTANCES} at once, round recorded", pss, pss_bare, "kB", pss / pss_bare, "<= 0.7x bare",
               pss <= 0.7 * pss_bare),
        Figure("exit after おわり, writer at work", exit_seconds * 1e3, None, "ms", None, "<= 1 s",
               exit_seconds <= 1.0),
        Figure("... the longest", longest_exit * 1e3, None, "ms", None, "<= 1 s", longest_exit <= 1.0),
    ]


def help_box_text(line_break):
    """100 KB of numbered lines of whole characters, for the how-to-use box
    (which keeps 32,767 Shift-JIS bytes of them)."""
    line = "ぱすと {:05d}: あいうえお かきくけこ さしすせそ the quick brown fox" + line_break
    return "".join(line.format(n) for n in range(2000)).encode()[:100 * 1024].decode(errors="ignore").encode()


def measure_help_box_input(binary, cwd, data) -> float:
    """Seconds from the start of writing `data` into the how-to-use box until
    the last byte of the frame that shows it; the program writes nothing
    else meanwhile."""
    term = Terminal([binary], cwd, environment())
    try:
        first_frame(term)
        # せつめい > つかいかた from the keyboard, then Tab to the text box.
        for name in ("f10", "down", "down", "enter"):
            term.key(name)
        term.send(b"\t")
        term.burst(what="the focus in the text box")
        started = time.perf_counter()
        drawn_meanwhile = term.feed(data)
        shown = term.burst(lambda out: len(out) > 0 or drawn_meanwhile is not None, "the text on the screen")
        return (shown.last_byte if shown.data else drawn_meanwhile) - started
    finally:
        term.close()


def measure_paste(binary, cwd) -> float:
    """A bracketed paste of 100 KB into the how-to-use box, until shown."""
    return measure_help_box_input(binary, cwd, b"\x1b[200~" + help_box_text("\n") + b"\x1b[201~")


def measure_typing(binary, cwd) -> float:
    """100 KB typed into the how-to-use box (a paste the terminal does not
    bracket, as tmux sends keys), until shown."""
    return measure_help_box_input(binary, cwd, help_box_text("\r"))


def shown_figure(name, seconds, target, target_ms):
    shown = statistics.median(seconds) * 1e3
    return Figure(name, shown, None, "ms", None, target, shown <= target_ms)


BARE_FEEDBACK = (10, 32)


def measure_bare(binary, cwd):
    term = Terminal([binary], cwd, environment())
    try:
        first_frame(term)
        click_bytes, click_seconds = term.click(*BARE_FEEDBACK)
        input_calls = term.click_input_calls(*BARE_FEEDBACK)
        idle = term.idle_system_calls(IDLE_SECONDS)
        term.send(b"q")
        if term.wait_exit() != 0:
            raise BenchError("the bare program failed")
        return Run(None, None, click_seconds, len(click_bytes), input_calls, idle)
    finally:
        term.close()


def peak_after_a_click(argv, cwd, ours):
    """VmHWM once the program has drawn and answered a click: a tile of a
    round for the drill, the feedback word for the bare program."""
    term = Terminal(argv, cwd, environment())
    try:
        first_frame(term)
        if ours:
            open_first_additions(term)
            term.click(*tile_centre(present(term)))
        else:
            term.click(*BARE_FEEDBACK)
        return term.peak_memory_kb()
    finally:
        term.close()


def measure_peaks(count, binary, bare_binary, cwd):
    """Peak memory of each program over `count` rounds taken in turns: where
    the kernel maps a library, which differs from one start to the next,
    changes how much of it a program has resident."""
    peaks = {"ours": [], "bare": []}
    for _ in range(count):
        peaks["bare"].append(peak_after_a_click([bare_binary], cwd, ours=False))
        peaks["ours"].append(peak_after_a_click([binary], cwd, ours=True))
    return peaks


def proportional_sets(argv, cwd, count=INSTANCES, play=False):
    """The Pss of each of `count` copies of a program running at once, each
    in a pty of its own and past its first frame; with `play`, past a whole
    round recorded."""
    terms = []
    try:
        for _ in range(count):
            terms.append(Terminal(argv, cwd, environment()))
        for term in terms:
            first_frame(term)
            if play:
                play_round_quickly(term)
        for term in terms if play else ():
            term.burst()  # what the round's end drew; its writer has had its moment
        return [term.proportional_set_kb() for term in terms]
    finally:
        for term in terms:
            term.close()


def build_bare(out_dir):
    source = os.path.join(HERE, "bare.c")
    binary = os.path.join(out_dir, "bare")
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "ncursesw"], check=True,
                               capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        flags = ["-lncursesw"]
    compiler = os.environ.get("CC", "cc")
    subprocess.run([compiler, "-O2", source, "-o", binary, *flags], check=True)
    return binary


# --- the table -----------------------------------------------------------------

class Figure(NamedTuple):
    name: str
    ours: float
    bare: Optional[float]
    unit: str
    ratio: Optional[float]  # the median of the ratios of the rounds, ours to bare
    target: str
    met: Optional[bool]


def per_round_ratio(ours, bare):
    """The median of ours/bare over rounds taken in turns: a busy moment of
    the machine falls on both sides of the ratio of its round."""
    return statistics.median(a / b for a, b in zip(ours, bare))


def figures(starts, ours, bare, peaks, pss):
    def med(samples, field, scale=1.0):
        values = [getattr(r, field) for r in samples]
        if any(v is None for v in values):
            return None
        return statistics.median(values) * scale

    def counted(runs, field):
        return statistics.median(len(getattr(r, field)) for r in runs)

    frame_ratio = per_round_ratio([s.seconds for s in starts["ours"]], [s.seconds for s in starts["bare"]])
    frame_bytes, frame_bytes_bare = med(starts["ours"], "bytes"), med(starts["bare"], "bytes")
    peak_ratio = per_round_ratio(peaks["ours"], peaks["bare"])
    click, click_bytes = med(ours, "click_seconds", 1e3), med(ours, "click_bytes")
    input_calls, input_calls_bare = counted(ours, "click_input_calls"), counted(bare, "click_input_calls")
    idle = counted(ours, "idle_calls")
    pss_recorded = statistics.mean(pss["recorded"])
    pss, pss_bare = statistics.mean(pss["ours"]), statistics.mean(pss["bare"])
    return [
        Figure("first frame", med(starts["ours"], "seconds", 1e3), med(starts["bare"], "seconds", 1e3), "ms",
               frame_ratio, "<= 0.8x bare", frame_ratio <= 0.8),
        Figure("first frame", frame_bytes, frame_bytes_bare, "bytes", frame_bytes / frame_bytes_bare,
               "<= bare", frame_bytes <= frame_bytes_bare),
        Figure("ようい　どん press", med(ours, "press_seconds", 1e3), None, "ms", None, "", None),
        Figure("ようい　どん press", med(ours, "press_bytes"), None, "bytes", None, "", None),
        Figure("tile click", click, med(bare, "click_seconds", 1e3), "ms", None, "< 1 ms", click < 1.0),
        Figure("tile click", click_bytes, med(bare, "click_bytes"), "bytes", None, "<= 100", click_bytes <= 100),
        Figure("input calls, a click", input_calls, input_calls_bare, "syscalls", None, "<= bare",
               input_calls <= input_calls_bare),
        Figure(f"idle {IDLE_SECONDS:g} s", idle, counted(bare, "idle_calls"), "syscalls", None, "0", idle == 0),
        Figure("peak memory", statistics.median(peaks["ours"]) / 1024, statistics.median(peaks["bare"]) / 1024,
               "MB", peak_ratio, "<= 1.0x bare", peak_ratio <= 1.0),
        Figure(f"Pss, {INSTANCES} at once", pss, pss_bare, "kB", pss / pss_bare, "", None),
        Figure(f"Pss, {INSTANCES} at once, --name", pss_recorded, pss_bare, "kB", pss_recorded / pss_bare, "",
               None),
    ]


def number(value, unit):
    if value is None:
        return "–"
    if unit in ("bytes", "syscalls", "kB"):
        return f"{value:.0f}"
    return f"{value:.2f}"


def print_table(rows):
    header = ("figure", "unit", "ours", "bare", "ratio", "target", "met?")
    lines = []
    for f in rows:
        ratio = f"{f.ratio:.2f}x" if f.ratio is not None else "–"
        met = {True: "yes", False: "NO", None: ""}[f.met]
        lines.append((f.name, f.unit, number(f.ours, f.unit), number(f.bare, f.unit), ratio, f.target, met))
    widths = [max(_width(row[i]) for row in [header, *lines]) for i in range(len(header))]
    for row in [header, tuple("-" * w for w in widths), *lines]:
        print("  ".join(_pad(cell, w, right=0 < i < 5) for i, (cell, w) in enumerate(zip(row, widths))))


def _width(text):
    return sum(2 if "\u3000" <= ch <= "\u9fff" or "\uff01" <= ch <= "\uff60" else 1 for ch in text)


def _pad(text, width, right):
    gap = " " * (width - _width(text))
    return gap + text if right else text + gap


def print_idle_calls(label, runs):
    seen = sorted({name for r in runs for name in r.idle_calls})
    if seen:
        print(f"{label}: system calls while idle: {', '.join(seen)}")


def measure_starts(count, launches, cwd):
    """`count` start-ups of each launch, taken in turns (in a different
    order each round) so that a busy moment of the machine falls on all."""
    starts = {name: [] for name in launches}
    names = list(launches)
    for round_ in range(count):
        turn = names[round_ % len(names):] + names[:round_ % len(names)]
        for name in turn:
            argv, marker = launches[name]
            starts[name].append(start_up(argv, cwd, marker))
    return starts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the program to measure")
    parser.add_argument("--runs", type=int, default=7,
                        help="runs of each program through a click and an idle spell (default 7)")
    parser.add_argument("--starts", type=int, default=31,
                        help="start-ups of each program for the first-frame time (default 31)")
    parser.add_argument("--memory-rounds", type=int, default=31,
                        help="rounds of each program for the peak memory (default 31)")
    parser.add_argument("--writer", help="the records' writer the program is to start (default: the one "
                        "beside the program, else the test build's stand-in, tests/stand_in/mokisaru-records)")
    options = parser.parse_args()
    built = os.path.abspath(options.binary)
    writer = options.writer or next(
        (path for path in (os.path.join(os.path.dirname(built), "mokisaru-records"),
                           os.path.join(os.path.dirname(built), "tests", "stand_in", "mokisaru-records"))
         if os.access(path, os.X_OK)), None)
    if writer is None:
        sys.exit("no records' writer beside the program, nor the test build's stand-in: --writer PATH")
    stand_in = os.path.basename(os.path.dirname(os.path.abspath(writer))) == "stand_in"
    cwd = os.path.abspath(os.path.join(HERE, "..", ".."))  # where the help file lives
    if shutil.which("strace") is None:
        sys.exit("strace is needed to count the system calls made while idle")
    if not os.access(built, os.X_OK):
        sys.exit(f"no program at {built}")

    with tempfile.TemporaryDirectory(prefix="mokisaru-bench-") as out_dir:
        global RECORDS_HOME
        RECORDS_HOME = os.path.join(out_dir, "records")
        os.mkdir(os.path.join(out_dir, "bin"))
        binary = shutil.copy(built, os.path.join(out_dir, "bin", "mokisaru"))
        shutil.copy(writer, os.path.join(out_dir, "bin", "mokisaru-records"))
        bare_binary = build_bare(out_dir)
        try:
            print(f"{options.starts} start-ups of each", file=sys.stderr, flush=True)
            starts = measure_starts(options.starts, {
                "ours": ([binary], CAPTION),
                "bare": ([bare_binary], CAPTION),
                "echo": (["/bin/echo", "x"], b"x"),
            }, cwd)
            ours, bare = [], []
            for run in range(options.runs):
                print(f"run {run + 1}/{options.runs}", file=sys.stderr, flush=True)
                bare.append(measure_bare(bare_binary, cwd))
                ours.append(measure_ours(binary, cwd))
            print(f"{options.memory_rounds} rounds of peak memory", file=sys.stderr, flush=True)
            peaks = measure_peaks(options.memory_rounds, binary, bare_binary, cwd)
            print(f"{INSTANCES} copies of each at once", file=sys.stderr, flush=True)
            pss = {"bare": proportional_sets([bare_binary], cwd), "ours": proportional_sets([binary], cwd),
                   "recorded": proportional_sets([binary, *KEEPING], cwd, play=True)}
            pastes = [measure_paste(binary, cwd) for _ in range(options.runs)]
            typings = [measure_typing(binary, cwd) for _ in range(options.runs)]
            print(f"{options.runs} rounds to their end and the exit", file=sys.stderr, flush=True)
            round_ends = [measure_round_end(binary, cwd) for _ in range(options.runs)]
        except BenchError as error:
            sys.exit(f"bench: {error}")

    print(f"Medians of {options.starts} start-ups, {options.runs} runs and {options.memory_rounds} rounds "
          f"of peak memory of each program, taken in turns, in an {COLS}x{ROWS} pty, "
          f"TERM=xterm-256color, C.UTF-8; ratios are medians of each round's ratio; Pss is the mean "
          f"over {INSTANCES} copies running at once.")
    print_table(figures(starts, ours, bare, peaks, pss) + [
        shown_figure("100 KB paste shown", pastes, "<= 500 ms", 500),
        shown_figure("100 KB typed, shown", typings, "<= 1 s", 1000),
    ] + round_end_figures(round_ends, statistics.median(peaks["bare"]), statistics.mean(pss["recorded"]),
                          statistics.mean(pss["bare"])))
    print("The records' writer: " + ("the test build's stand-in, which reads the round and ends"
                                    if stand_in else os.path.abspath(writer)) + ".")
    floor = statistics.median(s.seconds for s in starts["echo"]) * 1e3
    print(f"Every start-up time includes some {floor:.2f} ms of exec, loading and pty transfer "
          "(/bin/echo's first byte).")
    print_idle_calls("ours", ours)
    print_idle_calls("bare", bare)


if __name__ == "__main__":
    main()
