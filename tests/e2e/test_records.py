# SPDX-License-Identifier: MIT
"""The records as the real program keeps them: where they go by default and
with what modes, a class's shared file and the teacher's report on it, and
every way writing them can fail, each of which leaves the drill playing on,
says one line on standard error once the terminal is back, keeps the exit
status, and leaves a file that is not ours byte for byte as it was."""

import contextlib
import os
import shutil
import sqlite3
import stat
import subprocess
import sys
import tempfile
import unittest

import tmuxdriver
from drill_play import Drill
from tmuxdriver import Program

MAIN_CAPTION = "ぬぺろの　もきさる"
APPLICATION_ID = 0x6D6B7372  # "mksr"
IS_ROOT = os.geteuid() == 0


def play_a_round(prog):
    """A whole round to its results, from the start of the program; then back
    to the main window. Returns the drill."""
    prog.wait_for_text(MAIN_CAPTION)
    drill = Drill(prog)
    drill.choose("たしざん", "５までのたしざん")
    for _ in range(10):
        drill.start()
        drill.answer_right()
    prog.wait_for_text("１００てん")
    prog.click_text("おわり")
    prog.wait_for_text("こんごう")
    return drill


def play(prog):
    """A whole round, then a second one left after its first problem; the
    main window's おわり ends the program. Returns the exit status."""
    drill = play_a_round(prog)
    drill.choose("ひきざん", "６までのひきざん")
    drill.start()
    prog.click_text("おわり")
    prog.wait_for_text("こんごう")
    prog.click_text("おわり")
    return prog.wait_exit()


def rounds_in(path):
    with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True)) as db:
        return db.execute("SELECT problem_set, finished, score FROM rounds ORDER BY id").fetchall()


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def hold_write_lock(path):
    """Another process's connection that holds the file's write lock."""
    holder = sqlite3.connect(path, isolation_level=None)
    holder.execute("PRAGMA journal_mode = WAL")
    holder.execute("BEGIN IMMEDIATE")
    return holder


def make_database(path, *statements):
    db = sqlite3.connect(path)
    for sql in statements:
        db.execute(sql)
    db.commit()
    db.close()


def without_override():
    """What runs the program as root does without the power to write where
    the modes forbid it, so that a read-only folder is one for it too."""
    return ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] if IS_ROOT else []


def on_full_disk(folder):
    """What runs the program with `folder` a file system of its own that has
    no room left (a private mount, root only)."""
    fill = f"mount -t tmpfs -o size=64k tmpfs {folder} && (cat /dev/zero > {folder}/fill 2>/dev/null; true)"
    return ["unshare", "--mount", "sh", "-c", fill + ' && exec "$@"', "sh"]


PLAYED = [("５までのたしざん", 1, 100), ("６までのひきざん", 0, None)]


class Records(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="mokisaru-records-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_by_default_in_the_data_folder_for_the_user_alone(self):
        data = self.path("data")
        with Program(tmuxdriver.BINARY, env={"XDG_DATA_HOME": data}, capture_stderr=True) as prog:
            self.assertEqual(play(prog), 0)
            self.assertEqual(prog.stderr(), b"")
        records = os.path.join(data, "mokisaru", "records.sqlite")
        self.assertEqual(sorted(os.listdir(os.path.dirname(records))), ["records.sqlite"],
                         "the WAL goes into the file at the end")
        self.assertEqual(rounds_in(records), PLAYED)
        self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(records)).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(records).st_mode), 0o600)

    def test_no_records_keeps_nothing(self):
        data = self.path("data")
        with Program(tmuxdriver.BINARY, env={"XDG_DATA_HOME": data}, args=["--no-records"],
                     capture_stderr=True) as prog:
            self.assertEqual(play(prog), 0)
            self.assertEqual(prog.stderr(), b"")
        self.assertFalse(os.path.exists(data))

    def test_a_class_shares_one_file_and_the_teacher_reads_it(self):
        # The teacher's set-up: a folder of the class's group, setgid, and
        # an empty file the group may write.
        os.chmod(self.folder, 0o2770)
        shared = self.path("class.sqlite")
        subprocess.run(["install", "-m", "660", "/dev/null", shared], check=True)
        for name, env in (("たろう", {}), ("はなこ", {"MOKISARU_RECORDS": shared})):
            args = ["--name", name] + ([] if env else ["--records", shared])
            with Program(tmuxdriver.BINARY, args=args, env=env, capture_stderr=True) as prog:
                self.assertEqual(play(prog), 0)
                self.assertEqual(prog.stderr(), b"")
        self.assertEqual(stat.S_IMODE(os.stat(shared).st_mode), 0o660)

        done = subprocess.run([tmuxdriver.BINARY, "--report", "--records", shared], capture_output=True,
                              env={"LANG": "C.UTF-8"}, timeout=10)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        table = done.stdout.decode("utf-8").splitlines()
        self.assertEqual(table[0:3], ["もきさるの記録", "", "クラス"], table)
        # The class: a line a child, each a whole round and one cut short
        # under their own name (the account, where it is kept, beside it).
        children = sorted([line.split()[0].split("（")[0], line.split()[1]] for line in table[4:6])
        self.assertEqual(children, [["たろう", "2"], ["はなこ", "2"]], table)
        self.assertTrue(all(len(line.encode("cp932")) <= 80 for line in table))

        done = subprocess.run([tmuxdriver.BINARY, "--report", "--csv", "--name", "はなこ"], capture_output=True,
                              env={"LANG": "C.UTF-8", "MOKISARU_RECORDS": shared}, timeout=10)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rows = done.stdout.decode("utf-8").split("\r\n")
        self.assertTrue(rows[0].startswith("round,started,account,pupil,problem_set,"))
        self.assertEqual(len(rows), 1 + 11 + 1, "a row for each problem presented, and the last line end")
        self.assertTrue(all(",はなこ," in row for row in rows[1:-1]))

    def test_a_lock_held_past_a_rounds_end_is_waited_for_at_exit(self):
        shared = self.path("class.sqlite")
        holder = hold_write_lock(shared)
        with Program(tmuxdriver.BINARY, args=["--records", shared], capture_stderr=True) as prog:
            play_a_round(prog)
            holder.rollback()  # let go while the program still runs
            prog.click_text("おわり")
            self.assertEqual(prog.wait_exit(), 0)
            self.assertEqual(prog.stderr(), b"")
        holder.close()
        self.assertEqual(rounds_in(shared), [("５までのたしざん", 1, 100)])

    # Every failure: what is set up, what runs the program, the reason said
    # in both languages, and whether the file is to be left as it was.
    def failures(self):
        records_of_ours = self.path("ours.sqlite")
        with Program(tmuxdriver.BINARY, args=["--records", records_of_ours]) as prog:
            self.assertEqual(play(prog), 0)

        def read_only_folder(path):
            os.chmod(os.path.dirname(path), 0o555)
            self.addCleanup(os.chmod, os.path.dirname(path), 0o755)

        def text(path):
            with open(path, "wb") as f:
                f.write(b"not a database\n" * 300)

        def damaged(path):
            data = bytearray(file_bytes(records_of_ours))
            data[4096:8192] = b"\xff" * 4096  # the rounds table's page
            with open(path, "wb") as f:
                f.write(data)

        def locked(path):
            self.addCleanup(hold_write_lock(path).close)

        def foreign_with_its_wal(path):
            # Its program ended without moving the WAL's pages into it.
            subprocess.run([sys.executable, "-c", f"""if True:
                import os, sqlite3
                db = sqlite3.connect({path!r}, isolation_level=None)
                db.execute("PRAGMA journal_mode = WAL")
                db.execute("PRAGMA wal_autocheckpoint = 0")
                db.execute("CREATE TABLE notes (t TEXT)")
                os._exit(0)"""], check=True, timeout=10)

        return [
            ("a read-only folder", read_only_folder, without_override(),
             "（許可がありません）", "records not kept: Permission denied", False),
            ("a full disk", lambda path: None, None,
             "（ディスクがいっぱいです）", "records not kept: database or disk is full", False),
            ("a lock held past the wait at exit", locked, [],
             "（ほかのプログラムが使用中です）", "records not kept: database is locked", False),
            ("a text file", text, [],
             "（データベースではありません）", "records not kept: file is not a database", True),
            ("a damaged records file", damaged, [],
             "（データベースが壊れています）", "records not kept: database disk image is malformed", True),
            ("another program's database", lambda path: make_database(path, "CREATE TABLE notes (t TEXT)"), [],
             "（もきさるの記録ファイルではありません）", "records not kept: not a mokisaru records file", True),
            ("another program's database, its WAL not in it yet", foreign_with_its_wal, [],
             "（もきさるの記録ファイルではありません）", "records not kept: not a mokisaru records file", True),
            ("a newer mokisaru's file",
             lambda path: make_database(path, f"PRAGMA application_id = {APPLICATION_ID}",
                                        "PRAGMA user_version = 99", "CREATE TABLE rounds (x)"), [],
             "（新しい版のもきさるの記録です）", "records not kept: written by a newer mokisaru", True),
        ]

    def test_every_failure_leaves_the_drill_playing_and_says_why_once_the_terminal_is_back(self):
        for name, set_up, prefix, japanese, english, left_as_it_was in self.failures():
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="case-", dir=self.folder)
                path = os.path.join(folder, "records.sqlite")
                if prefix is None:  # a file system of its own
                    if not IS_ROOT or shutil.which("unshare") is None:
                        self.skipTest("needs root for a private mount")
                    prefix = on_full_disk(folder)
                set_up(path)
                before = file_bytes(path) if left_as_it_was else None
                with Program(tmuxdriver.BINARY, args=["--records", path], prefix=prefix,
                             capture_stderr=True) as prog:
                    self.assertEqual(play(prog), 0)
                    prog.check_terminal_given_back()
                    lines = prog.stderr().decode("utf-8").splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("mokisaru: 記録を残せませんでした" + japanese), lines[0])
                self.assertIn(" / " + english, lines[0])
                self.assertTrue(lines[0].endswith(path), lines[0])
                if left_as_it_was:
                    self.assertEqual(file_bytes(path), before)


if __name__ == "__main__":
    tmuxdriver.main()
