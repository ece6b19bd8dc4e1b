# SPDX-License-Identifier: MIT
"""The command line, as getopt_long reads it: --help and --version (-h, -V)
answer on standard output, --report is the records' writer's to make, a usage error is
refused on standard error with status 2, and none of them touches the
terminal, even when standard output is one: no escape byte, the tty's modes
as they were."""

import os
import pty
import re
import shutil
import subprocess
import tempfile
import termios
import unittest

import tmuxdriver

USAGE_LINE = "使い方 / usage: mokisaru [--keys] [--contrast] [--name NAME]"
OPTIONS = ("--keys", "--contrast", "--name", "--records", "--class", "--no-records", "--report", "--since", "--until",
           "--csv", "--bom", "--detail", "--help", "--version")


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


def run(args, lang="C.UTF-8", records="/nonexistent/records.sqlite", binary=None, env=None):
    """(status, stdout, stderr, tty modes before, after) of the program run
    with `args`, its standard input and output a pty, its standard error a
    pipe."""
    master, slave = pty.openpty()
    try:
        before = termios.tcgetattr(slave)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color", "LANG": lang,
               **({"MOKISARU_RECORDS": records} if records else {}), **(env or {})}
        done = subprocess.run([binary or tmuxdriver.BINARY, *args], stdin=slave, stdout=slave,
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

    def test_version_names_the_licence_and_help_ends_with_where_to_report_bugs(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "LICENSE"), encoding="utf-8") as f:
            holder = re.search(r"^Copyright \(c\) (.+)$", f.read(), re.M)[1]
        _, out, _, _, _ = run(["--version"])
        version = out.decode("utf-8").splitlines()
        self.assertEqual(version[:3], ["mokisaru 2.0", f"Copyright (C) {holder}",
                                       "License: MIT <https://spdx.org/licenses/MIT.html>"])
        self.assertIn("There is NO WARRANTY, to the extent permitted by law.", version)
        _, out, _, _, _ = run(["--help"])
        help_text = out.decode("utf-8").splitlines()
        self.assertEqual(help_text[-2], "")
        self.assertRegex(help_text[-1], r"^[^ -~]+ / report bugs to: [\w.+-]+@[\w.-]+$")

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
            (["--until", "2026-12-01"], "'--until' goes only with --report"),
            (["--until", "12/01/2026", "--report"], "'--until' needs a date as YYYY-MM-DD, not '12/01/2026'"),
            (["--detail"], "'--detail' goes only with --report"),
            (["--bom", "--report"], "'--bom' goes only with --csv"),
            (["--no-records", "--report"], "'--no-records' does not go with --report"),
            (["--records", "x", "--class", "y"], "'--records' and '--class' do not go together"),
            (["--class", "Ichinen"], "'--class' needs a class name of a-z, 0-9 and '-', not 'Ichinen'"),
            (["--class", "../x"], "'--class' needs a class name of a-z, 0-9 and '-', not '../x'"),
            (["--class", "-a"], "'--class' needs a class name of a-z, 0-9 and '-', not '-a'"),
            (["--class", "a" * 33], f"'--class' needs a class name of a-z, 0-9 and '-', not '{'a' * 33}'"),
            (["--keys", "--report"], "'--keys' does not go with --report"),
            (["--contrast", "--report"], "'--contrast' does not go with --report"),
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
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = subprocess.run([tmuxdriver.BINARY, *args], stdout=full, stderr=subprocess.PIPE,
                                      env={"LANG": "C.UTF-8", "MOKISARU_RECORDS": "/nonexistent/r"}, timeout=10)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr,
                                 b"mokisaru: cannot write to standard output: No space left on device\n")

    def test_report_is_the_writers_with_its_options_normalized(self):
        with tempfile.TemporaryDirectory() as folder:
            binary = os.path.join(folder, "mokisaru")
            shutil.copy(tmuxdriver.BINARY, binary)
            shutil.copy(tmuxdriver.STAND_IN_WRITER, os.path.join(folder, "mokisaru-records"))
            log = os.path.join(folder, "log")
            os.mkdir(log)
            home = os.path.join(folder, "home")
            # the arguments, the environment, what the writer is given after "report"
            cases = [
                (["--report"], {"HOME": home}, [f"--records={home}/.local/share/mokisaru/records.sqlite"]),
                (["--report"], {"HOME": "relative", "XDG_DATA_HOME": f"{folder}/data"},
                 [f"--records={folder}/data/mokisaru/records.sqlite"]),
                (["--rep", "--cs", "--bo", "--since", "2026-12-01", "--until", "2026-12-14", "--det",
                  "--name", "はなこ", "--records", "/srv/x.sqlite"], {},
                 ["--records=/srv/x.sqlite", "--name=はなこ", "--since=2026-12-01", "--until=2026-12-14",
                  "--csv", "--bom", "--detail"]),
                (["--report"], {"MOKISARU_CLASS": "ichinen", "MOKISARU_RECORDS": ""}, ["--class=ichinen"]),
                (["--report", "--class", "ichinen-2"], {"MOKISARU_RECORDS": "/srv/x.sqlite"}, ["--class=ichinen-2"]),
            ]
            for args, env, given in cases:
                with self.subTest(args=args, env=env):
                    for name in os.listdir(log):
                        os.unlink(os.path.join(log, name))
                    status, out, err, before, after = run(args, records=None, binary=binary,
                                                          env={"STAND_IN_LOG": log, **env})
                    self.assertEqual((status, err), (0, b""))
                    [report] = os.listdir(log)
                    with open(os.path.join(log, report), encoding="utf-8") as f:
                        arguments = [line[4:] for line in f.read().split("\n\n")[0].splitlines()
                                     if line.startswith("arg ")]
                    self.assertEqual(arguments, ["report", *given, "--charset=UTF-8"])
                    self.check_terminal_untouched(out, err, before, after)

    def test_report_without_a_home_or_a_writer_fails_with_the_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            binary = os.path.join(folder, "mokisaru")
            shutil.copy(tmuxdriver.BINARY, binary)
            # The writer is looked for in the build's library folder, which
            # may be a multiarch one.
            cases = [
                ({"HOME": "relative"}, re.escape("mokisaru: 記録を読めませんでした / cannot read the records: "
                                                 "no absolute HOME or XDG_DATA_HOME to find them in\n")),
                ({"HOME": "/home/x"}, re.escape("mokisaru: 記録を読めませんでした / cannot read the records: "
                                                f"cannot start {folder}/../lib/") +
                 r"([a-z0-9_-]+/)?" + re.escape("mokisaru/mokisaru-records: No such file or directory\n")),
            ]
            for env, said in cases:
                with self.subTest(env=env):
                    status, out, err, before, after = run(["--report"], records=None, binary=binary, env=env)
                    self.assertEqual((status, out), (1, b""))
                    self.assertRegex(err.decode(), "^" + said + "$")


if __name__ == "__main__":
    tmuxdriver.main(needs_tmux=False)
