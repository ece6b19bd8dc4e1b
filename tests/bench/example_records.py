#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A records file of a few weeks, played by a script rather than by
children, for the README's example of the report: たろう (login taro)
practises subtraction up to 7 each day for three weeks, his times falling
as the facts come; はなこ plays the additions up to 5 in the
first week only; じろう plays the mixed set in the last week.

    tests/bench/example_records.py FILE
"""

import random
import sqlite3
import sys

from records_scale import SCHEMA

SUBTRACTIONS = [f"{a}-{b}" for a in range(2, 8) for b in range(1, a)]
ADDITIONS = [f"{a}+{b}" for a in range(1, 5) for b in range(1, 6 - a)]
MIXED = [f"{a}+{b}" for a in range(1, 10) for b in range(1, 11 - a)] + \
    [f"{a}-{b}" for a in range(2, 11) for b in range(1, a)]


def play(db, rng, account, pupil, caption, facts, day, hour, skill):
    """One round of ten problems; `skill` from 0 to 1 makes answers right and quick."""
    problems = []
    for position, fact in enumerate(rng.sample(facts, 10), start=1):
        # Facts with 5 in them come last to this child.
        hard = "5" in fact
        right = rng.random() < (skill * 0.6 if hard else 0.3 + skill * 0.7)
        seconds = round(rng.uniform(0.3, 0.8) + (1 - skill) * rng.uniform(0.5, 3.5) + (2 if hard else 0), 1)
        problems.append((position, fact, int(right), 0 if right else 1, 0, 1, seconds))
    total = round(sum(p[6] for p in problems))
    score = 10 * sum(p[2] for p in problems)
    cursor = db.execute(
        "INSERT INTO rounds (started, pupil, problem_set, finished, seconds, score, account)"
        " VALUES (?, ?, ?, 1, ?, ?, ?)",
        (f"{day}T{hour:02d}:00:00+09:00", pupil, caption, total, score, account))
    db.executemany("INSERT INTO problems VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   [(cursor.lastrowid,) + p for p in problems])


def main():
    rng = random.Random(20)
    db = sqlite3.connect(sys.argv[1])
    db.executescript(SCHEMA)
    days = [f"2026-12-{d:02d}" for d in range(1, 22)]
    for n, day in enumerate(days):
        play(db, rng, "taro", "たろう", "７までのひきざん", SUBTRACTIONS, day, 16, n / (len(days) - 1))
        if n < 6:
            play(db, rng, "hana", "はなこ", "５までのたしざん", ADDITIONS, day, 17, 0.5 + n / 12)
        if n >= 15:
            play(db, rng, "jiro", "じろう", "たしざんとひきざん", MIXED, day, 15, 0.4)
    db.commit()


if __name__ == "__main__":
    main()
