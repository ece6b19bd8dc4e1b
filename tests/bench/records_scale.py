#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The report at school scale, on records files this script builds with
SQLite in a folder of its own: the time of the text report on a class of
600 pupils x 200 rounds and on 10,000 x 100, of one pupil out of the
10,000, and the peak memory of the CSV of those 10 M problems; and that
every report opens the file read-only and leaves it, and its folder, as
they were.

    tests/bench/records_scale.py --tool build/records_report_tool
"""

import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

# The records file as the writer makes it (schema version 2).
SCHEMA = """
CREATE TABLE rounds (id INTEGER PRIMARY KEY, started TEXT NOT NULL, pupil TEXT NOT NULL,
  problem_set TEXT NOT NULL, finished INTEGER NOT NULL, seconds INTEGER, score INTEGER, account TEXT);
CREATE INDEX rounds_by_pupil ON rounds (pupil, started);
CREATE TABLE problems (round INTEGER NOT NULL REFERENCES rounds (id), position INTEGER NOT NULL,
  problem TEXT NOT NULL, first_attempt_right INTEGER NOT NULL, wrong_answers INTEGER NOT NULL,
  skipped INTEGER NOT NULL, answered INTEGER NOT NULL, seconds REAL,
  PRIMARY KEY (round, position)) WITHOUT ROWID;
CREATE INDEX rounds_by_child ON rounds (coalesce(account, pupil), pupil, started);
CREATE INDEX rounds_by_start ON rounds (started);
PRAGMA application_id = 1835758450;
PRAGMA user_version = 2;
"""

SETS = ["５までのたしざん", "７までのたしざん", "１０までのたしざん", "７までのひきざん",
        "１０までのひきざん", "たしざんとひきざん"]


def build(path, pupils, rounds):
    """pupils x rounds rounds of 10 problems, each pupil's two a day, the
    times falling as the days go by; recorded as a class plays, everyone's
    first round, then everyone's second, ..."""
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    db.execute("PRAGMA journal_mode = OFF")
    db.execute("PRAGMA synchronous = OFF")
    db.execute("CREATE TEMP TABLE sets (n INTEGER PRIMARY KEY, caption TEXT)")
    db.executemany("INSERT INTO sets VALUES (?, ?)", enumerate(SETS))
    total = pupils * rounds
    db.execute(f"""
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {total - 1})
        INSERT INTO rounds (id, started, pupil, problem_set, finished, seconds, score, account)
        SELECT i + 1,
          strftime('%Y-%m-%dT%H:%M:%S', 1788220800 + (i / {pupils}) * 43200 + (i % {pupils}) % 3600,
                   'unixepoch') || '+09:00',
          'pupil' || (i % {pupils}), (SELECT caption FROM sets WHERE n = (i % {pupils}) % {len(SETS)}),
          (i % 17) != 0, CASE WHEN i % 17 THEN 60 - (i / {pupils}) * 40 / {rounds} + i % 7 END,
          CASE WHEN i % 17 THEN 60 + (i % 5) * 10 END,
          'u' || (i % {pupils})
        FROM n""")
    db.execute("""
        WITH RECURSIVE pos(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM pos WHERE k < 10)
        INSERT INTO problems
        SELECT r.id, k, ((r.id * 7 + k) % 9 + 1) || '+' || ((r.id + k * 3) % 9 + 1),
          (r.id + k) % 4 != 0, (r.id + k) % 4 = 0, 0, 1, 1.0 + ((r.id * k) % 80) / 10.0
        FROM rounds r, pos ORDER BY r.id, k""")
    db.commit()
    db.close()


def listing(folder):
    return sorted((name, os.stat(os.path.join(folder, name)).st_mtime_ns)
                  for name in os.listdir(folder))


def high_water_kb(pid):
    """The process's peak resident memory so far (VmHWM), 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(tool, path, *options, trace=False):
    """Seconds, peak resident kB, and (traced, with strace) whether the file
    was opened for reading only. The peak is read from the running process
    itself: a child's rusage would count the memory of the Python process it
    was forked from."""
    command = [tool, path, *options]
    strace = shutil.which("strace") if trace else None
    log = path + ".trace"
    if strace:
        command = [strace, "-f", "-qq", "--seccomp-bpf", "-e", "trace=openat", "-o", log] + command
    started = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak_kb = 0
    while child.poll() is None:
        peak_kb = max(peak_kb, high_water_kb(child.pid))
        time.sleep(0.01)
    seconds = time.monotonic() - started
    if child.returncode != 0:
        sys.exit(f"records_scale: {options} failed: {child.stderr.read().decode(errors='replace')}")
    read_only = None
    if strace:
        with open(log) as trace_log:
            opens = [line for line in trace_log if path + '"' in line]
        os.unlink(log)
        read_only = bool(opens) and all("O_RDONLY" in line for line in opens)
    return seconds, peak_kb, read_only


def timed(tool, path, options, tries):
    """The best of a few runs (the first, traced, checks the opening)."""
    best = None
    read_only = None
    for attempt in range(tries):
        if attempt == 0:
            _, _, read_only = run(tool, path, *options, trace=True)
            continue
        started = time.monotonic()
        subprocess.run([tool, path, *options], stdout=subprocess.DEVNULL, check=True)
        seconds = time.monotonic() - started
        best = seconds if best is None else min(best, seconds)
    return best, read_only


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    failures = []
    rows = []
    with tempfile.TemporaryDirectory(prefix="mokisaru-scale-") as folder:
        for pupils, rounds in ((600, 200), (10000, 100)):
            path = os.path.join(folder, f"class-{pupils}x{rounds}.sqlite")
            started = time.monotonic()
            build(path, pupils, rounds)
            print(f"built {pupils} x {rounds} ({pupils * rounds * 10:,} problems) "
                  f"in {time.monotonic() - started:.1f} s", flush=True)
            before = listing(folder)
            checks = [(f"--report, {pupils} x {rounds}", [], 1.0 if pupils == 600 else 5.0, 3)]
            if pupils == 10000:
                checks.append(("--report, one pupil of 10,000", ["--account=u4242"], 0.050, 6))
                checks.append(("--report --name, one pupil of 10,000", ["--name=pupil4242"], 0.050, 6))
            for name, options, target, tries in checks:
                seconds, read_only = timed(tool, path, options, tries)
                rows.append((name, f"{seconds * 1000:.0f} ms", f"<= {target * 1000:.0f} ms"))
                if seconds > target:
                    failures.append(name)
                if read_only is False:
                    failures.append(name + ": opened for writing")
            if pupils == 600:
                _, _, read_only = run(tool, path, "--csv", trace=True)
                if read_only is False:
                    failures.append("--csv: opened for writing")
            if pupils == 10000:
                seconds, peak_kb, _ = run(tool, path, "--csv")
                rows.append(("--csv of 10 M problems, peak RSS", f"{peak_kb / 1024:.1f} MB "
                             f"({seconds:.1f} s)", "<= 32 MB"))
                if peak_kb > 32 * 1024:
                    failures.append("--csv peak RSS")
            if listing(folder) != before:
                failures.append(f"{pupils} x {rounds}: the folder changed: {listing(folder)}")
            os.unlink(path)
    width = max(len(row[0]) for row in rows)
    for name, figure, target in rows:
        print(f"{name:<{width}}  {figure:>22}  {target}")
    print("opened read-only, nothing left behind:",
          "checked with strace" if shutil.which("strace") else "listing only (no strace)")
    if failures:
        sys.exit("records_scale: not met: " + "; ".join(failures))


if __name__ == "__main__":
    main()
