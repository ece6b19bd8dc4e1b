# SPDX-License-Identifier: MIT
"""Signals, as a user's shell or system sends them: every signal whose
default would end the program ends it by that signal, with the terminal
given back first, also while the break message waits for its key; a
job-control stop, by signal or by the terminal's suspend character typed,
gives the shell its terminal as it was and takes it back whole on `fg`; a
stop the program cannot see is repainted after."""

import os
import shlex
import signal
import subprocess
import tempfile
import time
import unittest

import tmuxdriver
from tmuxdriver import Program

CAPTION = "ぬぺろの　もきさる"
BREAK = "*Break*"

# The signals that end a process by default and can be caught, beyond
# SIGINT (the break key): each must end the program as itself.
ENDING_SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGUSR1,
                  signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU, signal.SIGTRAP, signal.SIGSYS,
                  signal.SIGVTALRM, signal.SIGPROF, signal.SIGPWR, signal.SIGABRT, signal.SIGSEGV,
                  # The two below SIGRTMIN that glibc keeps for itself and
                  # lets no program catch in the usual way.
                  32, 33]


class EndingSignals(unittest.TestCase):

    def start(self):
        # Signals that dump core do it in a folder of their own.
        folder = tempfile.TemporaryDirectory(prefix="mokisaru-signals-")
        self.addCleanup(folder.cleanup)
        prog = Program(tmuxdriver.BINARY, cwd=folder.name).start()
        self.addCleanup(prog.close)
        prog.wait_for_text(CAPTION)
        prog.wait_idle()
        return prog

    def test_each_ends_the_program_by_itself_and_gives_the_terminal_back(self):
        for sig in ENDING_SIGNALS:
            with self.subTest(signal=getattr(sig, "name", sig)):
                prog = self.start()
                prog.send_signal(sig)
                self.assertEqual(prog.wait_exit(), 128 + sig)
                prog.check_terminal_given_back()

    def test_a_signal_at_the_break_message_ends_the_program_by_that_signal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                prog = self.start()
                prog.send_keys("C-c")
                prog.wait_for_text(BREAK)
                prog.wait_idle()
                prog.send_signal(sig)
                self.assertEqual(prog.wait_exit(), 128 + sig)
                prog.check_terminal_given_back()

    def test_a_stop_it_could_not_see_is_mended_on_continuing(self):
        prog = self.start()
        prog.send_signal(signal.SIGSTOP)
        # Meanwhile the terminal is reset under it, as another program might.
        prog.tmux("send-keys", "-R", "-t", "e2e")
        prog.wait_for(lambda s: not s.contains(CAPTION), what="the reset")
        prog.send_signal(signal.SIGCONT)
        screen = prog.wait_for(lambda s: s.contains(CAPTION) and s.contains("おわり"), what="the repaint")
        self.assertTrue(prog.terminal_state().mouse_reporting)
        self.assertEqual(screen.text(0), "#" * 80)


class JobControl(unittest.TestCase):
    """The program started from an interactive shell, as a user does."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="mokisaru-jobs-")
        self.addCleanup(folder.cleanup)
        self.dir = folder.name
        self.socket = os.path.join(self.dir, "tmux.socket")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
               "TERM": "tmux-256color", "LANG": "C.UTF-8", "PS1": "$ ",
               # No history written into the folder as the shell is hung up
               # at the end, while the folder is being removed.
               "HISTFILE": "/dev/null"}
        shell = ["env", "-i", *(f"{k}={v}" for k, v in env.items()), "bash", "--norc", "--noprofile", "-i"]
        self.tmux("set-option", "-g", "status", "off", ";",
                  "new-session", "-d", "-s", "jobs", "-x", "80", "-y", "25", "-c", self.dir, shlex.join(shell))
        self.addCleanup(self.tmux, "kill-server", check=False)
        self.wait_for_prompt()
        self.type_line("stty -g > before")
        self.wait_for_file("before")

    def tmux(self, *args, check=True):
        done = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              env={**os.environ, "LC_ALL": "C.UTF-8"}, capture_output=True,
                              text=True, timeout=10)
        if check and done.returncode != 0:
            raise RuntimeError(done.stderr)
        return done.stdout

    def pane(self):
        return self.tmux("capture-pane", "-p", "-t", "jobs")

    def flags(self):
        return self.tmux("display-message", "-p", "-t", "jobs",
                         "#{alternate_on} #{mouse_any_flag} #{cursor_flag}").split()

    def type_line(self, line):
        self.tmux("send-keys", "-t", "jobs", "-l", line)
        self.tmux("send-keys", "-t", "jobs", "Enter")

    def wait(self, done, what):
        deadline = time.monotonic() + 10
        while not done():
            if time.monotonic() > deadline:
                self.fail(f"timed out waiting for {what}:\n{self.pane()}")
            time.sleep(0.03)

    def wait_for_prompt(self):
        self.wait(lambda: self.pane().rstrip().endswith("$"), "the shell's prompt")

    def read(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_for_file(self, name):
        self.wait(lambda: self.read(name).endswith("\n"), name)
        return self.read(name).strip()

    def start_program(self):
        """Starts the program in the foreground; returns its pid."""
        self.type_line(f"{shlex.quote(tmuxdriver.BINARY)} & echo $! > pid; fg")
        self.wait(lambda: CAPTION in self.pane(), "the program")
        return int(self.wait_for_file("pid"))

    def state(self, pid):
        """The process's state letter: T while stopped."""
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0]

    def check_stopped_and_given_back(self, modes):
        """The shell has the terminal as found: its modes those in the file
        `modes`, the main screen, no mouse reporting, the cursor shown."""
        self.wait(lambda: "Stopped" in self.pane(), "the shell to see the stop")
        self.wait_for_prompt()
        self.assertEqual(self.flags(), ["0", "0", "1"], "main screen, no mouse reporting, cursor shown")
        self.type_line("stty -g > stopped")
        self.assertEqual(self.wait_for_file("stopped"), self.wait_for_file(modes))

    def click_owari_and_check_the_end(self, modes):
        """おわり ends the program, and the shell has its terminal back."""
        lines = self.pane().splitlines()
        row = next(i for i, line in enumerate(lines) if "おわり" in line)
        before = lines[row][:lines[row].index("おわり")]
        col = sum(2 if tmuxdriver.is_wide(ch) else 1 for ch in before) + 1
        for final in "Mm":
            report = f"\x1b[<0;{col + 1};{row + 1}{final}".encode()
            self.tmux("send-keys", "-t", "jobs", "-H", *(f"{b:02x}" for b in report))
        self.wait_for_prompt()
        self.type_line("echo status $? > status; stty -g > after")
        self.assertEqual(self.wait_for_file("status"), "status 0")
        self.assertEqual(self.wait_for_file("after"), self.wait_for_file(modes))
        self.assertEqual(self.flags(), ["0", "0", "1"])

    def resume_and_end(self, modes):
        """`fg` takes the terminal again, repainted whole, and the program
        still answers."""
        self.type_line("fg")
        self.wait(lambda: CAPTION in self.pane() and "おわり" in self.pane(), "the program again")
        self.assertEqual(self.pane().splitlines()[0], "#" * 80, "repainted whole")
        self.assertEqual(self.flags()[:2], ["1", "1"], "its screen and the mouse again")
        self.click_owari_and_check_the_end(modes)

    def test_a_stop_gives_the_shell_its_terminal_and_fg_takes_it_back_whole(self):
        pid = self.start_program()
        os.kill(pid, signal.SIGTSTP)
        self.check_stopped_and_given_back("before")
        self.resume_and_end("before")

    def test_the_suspend_character_typed_stops_it_as_the_signal_does(self):
        self.start_program()
        self.tmux("send-keys", "-t", "jobs", "C-z")
        self.check_stopped_and_given_back("before")
        self.resume_and_end("before")

    def start_under(self, parent):
        """Starts the program in the foreground as the child of `parent`
        (a command line holding BINARY), which stays in its process group."""
        self.type_line(parent.replace("BINARY", shlex.quote(tmuxdriver.BINARY)))
        self.wait(lambda: CAPTION in self.pane(), "the program")

    def check_suspend_under(self, parent):
        self.start_under(parent)
        self.tmux("send-keys", "-t", "jobs", "C-z")
        self.check_stopped_and_given_back("before")
        self.resume_and_end("before")

    def test_the_suspend_character_stops_a_parent_in_its_group_too(self):
        self.check_suspend_under("sh -c 'BINARY; exit $?'")

    def test_the_suspend_character_stops_make_run_too(self):
        with open(os.path.join(self.dir, "Makefile"), "w") as f:
            f.write("run:\n\tBINARY\n".replace("BINARY", shlex.quote(tmuxdriver.BINARY)))
        self.check_suspend_under("make --no-print-directory run")

    def set_suspend_character(self, setting):
        """`stty susp SETTING` in the shell; its modes then go to the file
        "modes"."""
        self.type_line(f"stty susp {setting}; stty -g > modes")
        self.wait_for_file("modes")

    def check_ctrl_z_does_nothing(self, pid):
        self.tmux("send-keys", "-t", "jobs", "C-z")
        time.sleep(0.3)
        self.assertNotEqual(self.state(pid), "T", "stopped by ^Z")
        self.assertIn(CAPTION, self.pane())
        self.assertEqual(self.flags()[:2], ["1", "1"], "its screen and the mouse still")

    def test_without_a_suspend_character_ctrl_z_does_nothing(self):
        self.set_suspend_character("undef")
        pid = self.start_program()
        self.check_ctrl_z_does_nothing(pid)
        self.click_owari_and_check_the_end("modes")

    def test_another_suspend_character_stops_it_and_ctrl_z_does_not(self):
        self.set_suspend_character("^Y")
        pid = self.start_program()
        self.check_ctrl_z_does_nothing(pid)
        self.tmux("send-keys", "-t", "jobs", "C-y")
        self.check_stopped_and_given_back("modes")
        self.resume_and_end("modes")


if __name__ == "__main__":
    tmuxdriver.main()
