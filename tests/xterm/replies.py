#!/usr/bin/python3
# SPDX-License-Identifier: MIT
r"""What each terminal answers: the raw bytes of its replies to the questions a
program can ask at start-up, in xterm, mlterm, urxvt and st (each at its own
TERM, ambiguous width narrow, and xterm and mlterm also wide) and in tmux and
GNU screen run inside xterm.

    python3 tests/xterm/replies.py [--json FILE] [SETUP ...]

A setup is xterm, xterm-wide, mlterm, mlterm-wide, urxvt, st, tmux or screen
(all of them unless named).  Each runs in its own X display (xshot.Session),
all at once; inside it, this same script (--probe) puts the tty in raw mode,
writes each question alone and keeps every byte that comes back until the
terminal has been quiet for a moment.  The table goes to standard output, each reply as a Python
bytes literal; a setup that cannot start (a program missing) says why.

The questions:
    palette 130     OSC 4;130;? BEL     the colour of 256-colour entry 130
    XTVERSION       CSI > 0 q           the terminal's name and version
    DA2             CSI > c             secondary device attributes
    DA1             CSI c               primary device attributes
    width probe     CR, a box-drawing line, CSI 6n: the cursor's column
                    says how wide the terminal draws U+2500

Measured on Debian 12 (xterm 379, mlterm 3.9.0, rxvt-unicode 9.30, st 0.9,
tmux 3.3a, screen 4.9.0), 2026-12-21:

| setup | palette 130 | XTVERSION | DA2 | DA1 | width probe |
|---|---|---|---|---|---|
| xterm | b'\x1b]4;130;rgb:afaf/5f5f/0000\x07' | b'\x1bP>|XTerm(379)\x1b\\' | b'\x1b[>41;379;0c' | b'\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c' | b'\x1b[1;5R' |
| xterm-wide | b'\x1b]4;130;rgb:afaf/5f5f/0000\x07' | b'\x1bP>|XTerm(379)\x1b\\' | b'\x1b[>41;379;0c' | b'\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c' | b'\x1b[1;9R' |
| mlterm | b'\x1b]4;130;rgb:afaf/5f5f/0000\x1b\\' | (nothing) | b'\x1b[>24;279;0c' | b'\x1b[?63;1;2;3;4;6;7;15;18;22;29c' | b'\x1b[1;5R' |
| mlterm-wide | b'\x1b]4;130;rgb:afaf/5f5f/0000\x1b\\' | (nothing) | b'\x1b[>24;279;0c' | b'\x1b[?63;1;2;3;4;6;7;15;18;22;29c' | b'\x1b[1;9R' |
| urxvt | b'\x1b]4;130;rgb:afaf/5f5f/0000\x07' | (nothing) | b'\x1b[>85;95;0c' | b'\x1b[?1;2c' | b'\x1b[1;5R' |
| st | b'\x1b]4;130;rgb:afaf/5f5f/0000\x07' | (nothing) | (nothing) | b'\x1b[?6c' | b'\x1b[1;5R' |
| tmux | (nothing) | b'\x1bP>|tmux 3.3a\x1b\\' | b'\x1b[>84;0;0c' | b'\x1b[?1;2c' | b'\x1b[1;5R' |
| screen | (nothing) | (nothing) | b'\x1b[>83;40900;0c' | b'\x1b[?1;2c' | b'\x1b[1;5R' |

mlterm ends its OSC reply with ST (ESC \), the others with BEL; neither tmux
nor screen passes the palette question on.  "1;5R" is U+2500 one column wide
(four of them), "1;9R" two.
"""

import argparse
import concurrent.futures
import json
import os
import select
import shlex
import subprocess
import sys
import tempfile
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import xshot  # noqa: E402

QUESTIONS = [
    ("palette 130", b"\x1b]4;130;?\x07"),
    ("XTVERSION", b"\x1b[>0q"),
    ("DA2", b"\x1b[>c"),
    ("DA1", b"\x1b[c"),
    ("width probe", b"\r\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\x1b[6n"),
]

# A reply's bytes come together; once the terminal has been quiet this long
# it has said all it will (or it says nothing to that question).
QUIET, LONGEST = 0.4, 2.0


def read_reply(fd):
    got, start, last = b"", time.monotonic(), time.monotonic()
    while True:
        now = time.monotonic()
        wait = min(QUIET - (now - last), LONGEST - (now - start))
        if wait <= 0 or not select.select([fd], [], [], wait)[0]:
            return got
        got += os.read(fd, 4096)
        last = time.monotonic()


def probe(out_path):
    """Inside the terminal: ask each question, keep each answer."""
    fd = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    saved = termios.tcgetattr(fd)
    answers = {}
    try:
        tty.setraw(fd)
        read_reply(fd)   # whatever was typed before
        for name, question in QUESTIONS:
            os.write(fd, question)
            answers[name] = read_reply(fd).decode("latin-1")
        os.write(fd, b"\r\x1b[K")
    finally:
        termios.tcsetattr(fd, termios.TCSAFLUSH, saved)
        os.close(fd)
    with open(out_path + ".tmp", "w") as f:
        json.dump(answers, f)
    os.rename(out_path + ".tmp", out_path)


def tmux_socket(folder):
    return os.path.join(folder, "tmux.socket")


def probe_command(out_path, inside):
    """The command line for the terminal: the probe, alone or in tmux or
    screen (each with no settings file and a private socket)."""
    own = " ".join(shlex.quote(w) for w in (sys.executable, os.path.abspath(__file__),
                                            "--probe", out_path))
    folder = os.path.dirname(out_path)
    if inside == "tmux":
        return "tmux -S %s -f /dev/null new-session %s" % (
            shlex.quote(tmux_socket(folder)), shlex.quote(own))
    if inside == "screen":
        return "SCREENDIR=%s screen -q -c /dev/null %s" % (
            shlex.quote(os.path.join(folder, "screens")), own)
    return own


SETUPS = {  # name: (terminal, ambiguous width, multiplexer inside it)
    "xterm": ("xterm", "narrow", None), "xterm-wide": ("xterm", "wide", None),
    "mlterm": ("mlterm", "narrow", None), "mlterm-wide": ("mlterm", "wide", None),
    "urxvt": ("urxvt", "narrow", None), "st": ("st", "narrow", None),
    "tmux": ("xterm", "narrow", "tmux"), "screen": ("xterm", "narrow", "screen"),
}


def ask(setup):
    """{question: reply} from one setup, or {"error": why}."""
    terminal, ambiguous, inside = SETUPS[setup]
    with tempfile.TemporaryDirectory(prefix="replies-") as folder:
        if inside == "screen":
            os.mkdir(os.path.join(folder, "screens"), 0o700)
        out = os.path.join(folder, "answers.json")
        session = xshot.Session(probe_command(out, inside), terminal=terminal,
                                ambiguous=ambiguous)
        trouble = "the probe did not finish within 30 s"
        try:
            with session:
                session.wait_exit(30)
        except xshot.XshotError as e:
            trouble = str(e)   # the probe may have finished before the screen settled
        finally:
            if inside == "tmux":   # its server leaves the terminal's process tree
                subprocess.run(["tmux", "-S", tmux_socket(folder), "kill-server"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        try:
            with open(out) as f:
                return json.load(f)
        except OSError:
            return {"error": trouble}


def table(results):
    lines = ["| setup | " + " | ".join(name for name, _ in QUESTIONS) + " |",
             "|---" * (len(QUESTIONS) + 1) + "|"]
    for setup, answers in results.items():
        if "error" in answers:
            lines.append("| %s | %s |" % (setup, answers["error"]))
            continue
        cells = [repr(answers[name].encode("latin-1")) if answers[name] else "(nothing)"
                 for name, _ in QUESTIONS]
        lines.append("| %s | %s |" % (setup, " | ".join(cells)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("setups", nargs="*", metavar="SETUP",
                        help="any of " + ", ".join(SETUPS) + " (default: all)")
    parser.add_argument("--json", help="also write the replies to this file")
    parser.add_argument("--probe", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.probe:
        probe(args.probe)
        return 0
    unknown = [s for s in args.setups if s not in SETUPS]
    if unknown:
        parser.error("no setup %s (%s)" % (", ".join(unknown), ", ".join(SETUPS)))
    setups = args.setups or list(SETUPS)
    with concurrent.futures.ThreadPoolExecutor(len(setups)) as pool:
        results = dict(zip(setups, pool.map(ask, setups)))
    print(table(results))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0 if not any("error" in r for r in results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
