# SPDX-License-Identifier: MIT
"""The command line, as getopt_long reads it: --help and --version (-h, -V)
answer on standard output, --report prints the records, a usage error is
refused on standard error with status 2, and none of them touches the
terminal, even when standard output is one: no escape byte, the tty's modes
as they were."""

import os
import pty
import re
import subprocess
import tempfile
import termios
import unittest

import tmuxdriver

USAGE_LINE = "使い方 / usage: mokisaru [--keys] [--name NAME] [--records PATH | --no-records]"
OPTIONS = ("--keys", "--name", "--records", "--no-records", "--report", "--csv", "--since", "--help",
           "--version")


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


def run(args, lang="C.UTF-8", records="/nonexistent/records.sqlite"):
    """(status, stdout, stderr, tty modes before, after) of the program run
    with `args`, its standard input and output a pty, its standard error a
    pipe."""
    master, slave = pty.openpty()
    try:
        before = termios.tcgetattr(slave)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color", "LANG": lang,
               "MOKISARU_RECORDS": records}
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
            (["-h"], "C.UTF-8", USAGE_LINE),
            # The plain C locale talks UTF-8 too.
            (["--help"], "C", USAGE_LINE),
            (["--version"], "C.UTF-8", "mokisaru 2.0"),
            (["-V"], "C.UTF-8", "mokisaru 2.0"),
        ]
        for args, lang, first_line in cases:
            with self.subTest(args=args, lang=lang):
                status, out, err, before, after = run(args, lang)
                self.assertEqual(status, 0)
                self.assertEqual(err, b"")
                self.assertEqual(out.decode("utf-8").split("\n")[0], first_line)
                self.check_terminal_untouched(out, err, before, after)

    def test_help_names_every_option_in_both_languages_within_80_columns(self):
        _, out, _, _, _ = run(["--help"])
        lines = out.decode("utf-8").splitlines()
        for option in OPTIONS:
            described = [line for line in lines if re.match(rf"\s+(-[hV], )?{option}\b(?!-)", line)]
            self.assertEqual(len(described), 1, option)
            self.assertRegex(described[0], "[ぁ-ん]+.* / [a-z ]+$")
        for line in lines:
            self.assertLessEqual(len(line.encode("cp932")), 80, line)

    def test_usage_errors_are_refused_naming_the_argument(self):
        # arguments, and what the one line on standard error says
        cases = [
            (["--bogus"], "unknown argument '--bogus'"),
            (["-x"], "unknown argument '-x'"),
            (["extra"], "unknown argument 'extra'"),
            (["--keys", "extra"], "unknown argument 'extra'"),
            # After --, everything is an argument.
            (["--", "--help"], "unknown argument '--help'"),
            (["--help", "--version"], "unknown argument '--version'"),
            (["--version", "extra"], "unknown argument 'extra'"),
            (["--keys", "--help"], "unknown argument '--keys'"),
            (["--help="], "option '--help' takes no value"),
            (["--he=x"], "option '--help' takes no value"),
            (["--no-rec=\x1b"], "option '--no-records' takes no value"),
            (["--re"], "option '--re' is ambiguous (--records, --report)"),
            (["--re=x"], "option '--re=x' is ambiguous (--records, --report)"),
            (["--re\x1b"], "unknown argument '--re?'"),
            # An escape sequence or a byte of no character is not echoed.
            (["\x1b[2J\x07"], "unknown argument '?[2J?'"),
            (["ふ"], "unknown argument '???'"),
            (["--records"], "option '--records' needs a value"),
            (["--records", ""], "'--records' needs a path"),
            (["--name", ""], "'--name' needs a name, as text in the locale's encoding"),
            (["--name", b"\xff"], "'--name' needs a name, as text in the locale's encoding"),
            (["--since", "2026-02-30", "--report"], "'--since' needs a date as YYYY-MM-DD, not '2026-02-30'"),
            (["--since", "\x1b]0;x"], "'--since' needs a date as YYYY-MM-DD, not '?]0;x'"),
            (["--csv"], "'--csv' goes only with --report"),
            (["--since", "2026-12-01"], "'--since' goes only with --report"),
            (["--no-records", "--report"], "'--no-records' goes with neither --records nor --report"),
            (["--no-records", "--records", "x"], "'--no-records' goes with neither --records nor --report"),
            (["--keys", "--report"], "'--keys' does not go with --report"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                status, out, err, before, after = run(args)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertEqual(err.decode("ascii"), f"mokisaru: {said} (see mokisaru --help)\n")
                self.check_terminal_untouched(out, err, before, after)

    def test_a_text_that_cannot_be_written_names_the_reason(self):
        for args in (["--help"], ["--version"], ["--report"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = subprocess.run([tmuxdriver.BINARY, *args], stdout=full, stderr=subprocess.PIPE,
                                      env={"LANG": "C.UTF-8", "MOKISARU_RECORDS": "/nonexistent/r"}, timeout=10)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr,
                                 b"mokisaru: cannot write to standard output: No space left on device\n")

    def test_report_without_records_or_on_a_file_it_cannot_read(self):
        with tempfile.TemporaryDirectory() as folder:
            unreadable = os.path.join(folder, "notes.txt")
            with open(unreadable, "w") as f:
                f.write("\x1b[2J not a database\n" * 200)
            missing = os.path.join(folder, "missing.sqlite")
            # the file, its options, status, standard output, standard error
            cases = [
                (missing, [], 0, f"記録はまだありません / no records yet: {missing}\n", ""),
                (missing, ["--csv"], 0, "", f"記録はまだありません / no records yet: {missing}\n"),
                (unreadable, [], 1, "", "mokisaru: 記録を読めませんでした（データベースではありません） / "
                                        f"cannot read the records: file is not a database: {unreadable}\n"),
            ]
            for records, options, status, said, complained in cases:
                with self.subTest(records=records, options=options):
                    got, out, err, before, after = run(["--report", *options], records=records)
                    self.assertEqual((got, out.decode(), err.decode()), (status, said, complained))
                    self.check_terminal_untouched(out, err, before, after)
            self.assertFalse(os.path.exists(missing), "a report makes no file")


if __name__ == "__main__":
    tmuxdriver.main()
