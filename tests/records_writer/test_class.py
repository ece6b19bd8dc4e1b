#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A class on one server, each child an account of its own (numeric uids),
the writer installed set-user-ID to an account of its own: every attack a
child can make on the class's records fails, and the class's rounds stay
whole. Needs root (to make the accounts' files and the set-user-ID copy)
and setpriv; exits 77 (skipped) without them.

  test_class.py --writer BUILD/mokisaru-records-test-classes --classes BUILD/tests/classes
"""
import argparse
import os
import shutil
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HELPER = 64901                 # the writer's own account
PUPILS_GROUP = 64940           # every child's primary group
TARO, HANAKO = 64911, 64912    # two children
TEACHER, TEACHERS = 64921, 64931
CLASS = "ichinen"

args = None
SETPRIV = shutil.which("setpriv")


def as_user(uid, command, groups=(), **kwargs):
    group = PUPILS_GROUP if uid in (TARO, HANAKO) else uid
    ids = ["--groups=" + ",".join(map(str, groups))] if groups else ["--clear-groups"]
    return subprocess.run([SETPRIV, f"--reuid={uid}", f"--regid={group}", *ids, *command],
                          capture_output=True, **kwargs)


def round_text(score, name=None, problems=2):
    lines = ["mokisaru-round 1", "started 2026-12-21T10:15:03+09:00"]
    if name:
        lines.append("name " + name)
    lines += ["set ５までのたしざん", "finished 1", "seconds 20", f"score {score}"]
    lines += ["problem 1+1 1 0 0 1 1.5"] * problems
    return ("\n".join(lines) + "\nend\n").encode()


class Class(unittest.TestCase):
    def setUp(self):
        self.bin = tempfile.mkdtemp(prefix="mokisaru-helper-")
        os.chmod(self.bin, 0o755)
        self.writer = os.path.join(self.bin, "mokisaru-records")
        shutil.copy(args.writer, self.writer)
        os.chown(self.writer, HELPER, 0)
        os.chmod(self.writer, 0o4755)
        os.makedirs(args.classes, exist_ok=True)
        os.chmod(args.classes, 0o755)
        self.folder = os.path.join(args.classes, CLASS)
        shutil.rmtree(self.folder, ignore_errors=True)
        # As the administrator makes a class.
        os.mkdir(self.folder)
        os.chown(self.folder, HELPER, TEACHERS)
        os.chmod(self.folder, 0o2750)
        self.file = os.path.join(self.folder, "records.sqlite")
        # The class's rounds so far: two children's, one naming itself.
        self.write(TARO, round_text(70))
        self.write(HANAKO, round_text(90, "はなこ"))
        self.whole = self.rounds()

    def tearDown(self):
        self.assertEqual(self.rounds()[: len(self.whole)], self.whole, "the class's rounds stay whole")
        self.assertEqual(self.query("PRAGMA integrity_check"), [("ok",)])
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.bin, ignore_errors=True)

    def helper(self, uid, *arguments, stdin=b"", groups=(), env=None):
        return as_user(uid, [self.writer, *arguments], groups, input=stdin, env=env or {})

    def write(self, uid, text, expect_ok=True, **kwargs):
        run = self.helper(uid, "write", f"--class={CLASS}", stdin=text, **kwargs)
        if expect_ok:
            self.assertEqual((run.returncode, run.stderr), (0, b""))
        return run

    def query(self, sql):
        db = sqlite3.connect(f"file:{self.file}?mode=ro", uri=True)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def rounds(self):
        return self.query("SELECT id, pupil, account, score FROM rounds ORDER BY id")

    def assertRefused(self, run, why):
        self.assertNotEqual(run.returncode, 0, why)

    def test_rounds_are_kept_under_the_account_that_played_them(self):
        self.write(TARO, round_text(10, f"uid {HANAKO}"))  # Taro names himself Hanako's account
        self.assertEqual(self.rounds(), [(1, f"uid {TARO}", f"uid {TARO}", 70), (2, "はなこ", f"uid {HANAKO}", 90),
                                         (3, f"uid {HANAKO}", f"uid {TARO}", 10)])
        status = os.stat(self.file)
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (HELPER, TEACHERS, 0o640))

    def test_a_child_reads_only_their_own_rounds_and_the_teacher_and_root_the_class(self):
        own = self.helper(TARO, "report", f"--class={CLASS}")
        self.assertEqual(own.returncode, 0, own.stderr)
        self.assertIn(f"uid {TARO}".encode(), own.stdout)
        self.assertNotIn("はなこ".encode(), own.stdout)
        self.assertNotIn("はなこ".encode(), self.helper(TARO, "report", f"--class={CLASS}", "--csv").stdout)
        for uid, groups in ((TEACHER, (TEACHERS,)), (0, ())):
            whole = self.helper(uid, "report", f"--class={CLASS}", groups=groups)
            self.assertEqual(whole.returncode, 0, whole.stderr)
            self.assertIn("はなこ".encode(), whole.stdout)
            self.assertIn(f"uid {TARO}".encode(), whole.stdout)

    def test_a_child_can_neither_read_nor_rewrite_nor_remove_the_file(self):
        update = ("import sqlite3, sys; db = sqlite3.connect(sys.argv[1]);"
                  " db.execute('UPDATE rounds SET score = 0'); db.commit()")
        attacks = {
            "read": ["cat", self.file],
            "rewrite with SQL": [sys.executable, "-c", update, self.file],
            "delete": ["rm", "-f", self.file],
            "truncate": ["truncate", "-s", "0", self.file],
            "a link in the folder": ["ln", "-s", "/tmp", os.path.join(self.folder, "records.sqlite-journal")],
            "a file in the folder": ["touch", os.path.join(self.folder, "x")],
        }
        for why, command in attacks.items():
            self.assertRefused(as_user(TARO, command), why)
        self.assertEqual(sorted(os.listdir(self.folder)), ["records.sqlite"])

    def test_a_child_cannot_make_the_helper_open_a_path_of_theirs_with_its_rights(self):
        for command in ("write", "report"):
            run = self.helper(TARO, command, f"--records={self.file}", stdin=round_text(0))
            self.assertRefused(run, command)
        for name in ("../ichinen", "ICHINEN", "", "ichinen/records.sqlite", "-x", "a" * 33):
            self.assertEqual(self.helper(TARO, "write", f"--class={name}", stdin=round_text(0)).returncode, 2, name)

    def test_a_child_cannot_stop_the_helper_while_it_works(self):
        started = subprocess.Popen([SETPRIV, f"--reuid={TARO}", f"--regid={PUPILS_GROUP}", "--clear-groups",
                                    self.writer, "write", f"--class={CLASS}"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env={})
        try:
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and not self.runs_as_helper(started.pid):
                time.sleep(0.01)
            self.assertTrue(self.runs_as_helper(started.pid))
            for signal in ("STOP", "TSTP", "KILL"):
                self.assertRefused(as_user(TARO, ["kill", f"-{signal}", str(started.pid)]), signal)
            # While the helper waits for its input it holds nothing: another
            # child's round goes in at once.
            self.write(HANAKO, round_text(55))
            started.stdin.write(round_text(66))
        finally:
            started.stdin.close()
            started.wait(10)
            error = started.stderr.read()
            started.stdout.close()
            started.stderr.close()
        self.assertEqual(started.returncode, 0, error)
        self.assertEqual([r[3] for r in self.rounds()[-2:]], [55, 66])

    @staticmethod
    def runs_as_helper(pid):
        with open(f"/proc/{pid}/status") as status:
            uids = next(line for line in status if line.startswith("Uid:")).split()[1:]
        return uids == [str(HELPER)] * 4

    def test_oversized_or_malformed_input_is_refused(self):
        for why, text in (("malformed", round_text(0).replace(b"score 0", b"score 1000")),
                          ("eleven problems", round_text(0, problems=11)),
                          ("a control byte in a name", round_text(0, "\x1b]2;x\x07")),
                          ("too much", round_text(0) * 1000)):
            run = self.write(TARO, text, expect_ok=False)
            self.assertEqual(run.returncode, 1, why)
        self.assertEqual(self.rounds(), self.whole)

    def test_a_hostile_environment_changes_nothing(self):
        env = {"LD_LIBRARY_PATH": self.bin, "TMPDIR": "/proc",
               "SQLITE_TMPDIR": "/proc", "TZ": "../../../etc/passwd", "HOME": "relative", "LANG": "xx_XX.bogus",
               "PATH": "", "BIG": "x" * 100000}
        self.write(TARO, round_text(33), env=env)
        self.assertEqual(self.rounds()[-1], (3, f"uid {TARO}", f"uid {TARO}", 33))

    def test_a_missing_file_is_made_again_as_the_class_own(self):
        os.remove(self.file)  # as the administrator might
        self.write(HANAKO, round_text(44))
        status = os.stat(self.file)
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (HELPER, TEACHERS, 0o640))
        self.assertRefused(as_user(TARO, ["cat", self.file]), "another child reads the new file")
        self.whole = self.rounds()

    def test_links_and_loose_folders_are_refused_and_their_targets_untouched(self):
        victim = os.path.join(self.bin, "victim")
        with open(victim, "wb") as file:
            file.write(b"not the class's")
        os.remove(self.file)
        os.symlink(victim, self.file)
        self.assertRefused(self.write(TARO, round_text(1), expect_ok=False), "the file a link")
        os.remove(self.file)
        other = os.path.join(args.classes, "nibanme")
        os.makedirs(other, exist_ok=True)
        try:
            os.symlink(self.bin, other + "-link")
            self.assertRefused(self.helper(TARO, "write", "--class=nibanme-link", stdin=round_text(1)), "a link")
            os.chown(other, HELPER, TEACHERS)
            os.chmod(other, 0o2770)  # the teachers may write it: they could plant links
            self.assertRefused(self.helper(TARO, "write", "--class=nibanme", stdin=round_text(1)), "loose")
            os.chmod(other, 0o750)  # not set-group-ID: a child's group would get the file
            self.assertRefused(self.helper(TARO, "write", "--class=nibanme", stdin=round_text(1)), "no setgid")
            self.assertEqual(os.listdir(other), [])
        finally:
            os.remove(other + "-link")
            shutil.rmtree(other)
        with open(victim, "rb") as file:
            self.assertEqual(file.read(), b"not the class's")
        self.write(TARO, round_text(70))  # made again
        self.whole = self.rounds()

    def test_a_teacher_reads_and_backs_up_in_a_folder_they_cannot_write(self):
        backup = tempfile.mkdtemp()
        os.chown(backup, TEACHER, TEACHER)
        copy = os.path.join(backup, "copy.sqlite")
        script = ("import sqlite3, sys; db = sqlite3.connect(f'file:{sys.argv[1]}?mode=ro', uri=True);"
                  " print(db.execute('SELECT count(*) FROM rounds').fetchone()[0]);"
                  " db.backup(sqlite3.connect(sys.argv[2]))")
        try:
            run = as_user(TEACHER, [sys.executable, "-c", script, self.file, copy], (TEACHERS,))
            self.assertEqual((run.returncode, run.stdout.strip()), (0, b"2"), run.stderr)
            self.assertEqual(sqlite3.connect(copy).execute("SELECT count(*) FROM rounds").fetchone(), (2,))
            self.assertRefused(as_user(TEACHER, ["touch", os.path.join(self.folder, "x")], (TEACHERS,)), "write")
        finally:
            shutil.rmtree(backup)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", required=True)
    parser.add_argument("--classes", required=True)
    args, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("skipped: the accounts of a class need root to be played")
        return 77
    if not SETPRIV:
        print("skipped: setpriv (util-linux) is missing")
        return 77
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
