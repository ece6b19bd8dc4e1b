# SPDX-License-Identifier: MIT
"""The command line: --help and --version answer on standard output, anything
else is refused on standard error, and none of them touches the terminal,
even when standard output is one: no escape byte, the tty's modes as they
were."""

import os
import pty
import subprocess
import termios
import unittest

import tmuxdriver

USAGE_LINE = "使い方 / usage: mokisaru [--help | --version]"


def read_pty(master):
    """What the program wrote to the pty, its line ends as it wrote them."""
    data = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: no writer left
            break
        if not chunk:
            break
        data += chunk
    return data.replace(b"\r\n", b"\n")


def run(args, lang="C.UTF-8"):
    """(status, stdout, stderr, tty modes before, after) of the program run
    with `args`, its standard input and output a pty, its standard error a
    pipe."""
    master, slave = pty.openpty()
    try:
        before = termios.tcgetattr(slave)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color", "LANG": lang}
        done = subprocess.run([tmuxdriver.BINARY, *args], stdin=slave, stdout=slave,
                              stderr=subprocess.PIPE, env=env, timeout=10)
        after = termios.tcgetattr(slave)
        os.close(slave)
        slave = None
        return done.returncode, read_pty(master), done.stderr, before, after
    finally:
        if slave is not None:
            os.close(slave)
        os.close(master)


class CommandLine(unittest.TestCase):

    def check_terminal_untouched(self, out, err, before, after):
        self.assertNotIn(b"\x1b", out)
        self.assertNotIn(b"\x1b", err)
        self.assertEqual(after, before, "tty modes")

    def test_help_and_version(self):
        # arguments, locale, the first line written
        cases = [
            (["--help"], "C.UTF-8", USAGE_LINE),
            # The plain C locale talks UTF-8 too.
            (["--help"], "C", USAGE_LINE),
            (["--version"], "C.UTF-8", "mokisaru 2.0"),
        ]
        for args, lang, first_line in cases:
            with self.subTest(args=args, lang=lang):
                status, out, err, before, after = run(args, lang)
                self.assertEqual(status, 0)
                self.assertEqual(err, b"")
                self.assertEqual(out.decode("utf-8").split("\n")[0], first_line)
                self.check_terminal_untouched(out, err, before, after)

    def test_help_names_both_options_in_both_languages(self):
        _, out, _, _, _ = run(["--help"])
        lines = out.decode("utf-8").splitlines()
        for option in ("--help", "--version"):
            described = [line for line in lines if line.lstrip().startswith(option)]
            self.assertEqual(len(described), 1, option)
            self.assertRegex(described[0], "[ぁ-ん]+.* / [a-z ]+$")

    def test_anything_else_is_refused(self):
        # arguments, and how the refusal names the one out of place
        cases = [
            (["--bogus"], "'--bogus'"),
            (["-h"], "'-h'"),
            (["extra"], "'extra'"),
            (["--help", "--version"], "'--version'"),
            (["--version", "extra"], "'extra'"),
            (["--help="], "'--help='"),
            # An escape sequence or a byte of no character is not echoed.
            (["\x1b[2J\x07"], "'?[2J?'"),
            (["ふ"], "'???'"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                status, out, err, before, after = run(args)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertTrue(err.endswith(b"\n"), err)
                self.assertIn(f"mokisaru: unknown argument {named}", err.decode("ascii"))
                self.check_terminal_untouched(out, err, before, after)

    def test_a_text_that_cannot_be_written_is_a_failure(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option), open("/dev/full", "wb") as full:
                done = subprocess.run([tmuxdriver.BINARY, option], stdout=full, stderr=subprocess.PIPE,
                                      env={"LANG": "C.UTF-8"}, timeout=10)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, b"mokisaru: cannot write to standard output\n")


if __name__ == "__main__":
    tmuxdriver.main()
