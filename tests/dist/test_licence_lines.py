#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every source file that git tracks names its licence in its first comment:
C, C++, Python, shell and CMake files begin with the line
`SPDX-License-Identifier: MIT` as a comment of their language, after a
script's #! line. Outside a git checkout there is no list to check, and the
test says it was skipped (exit status 77).

    test_licence_lines.py
"""

import os
import shutil
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SKIPPED = 77
LICENCE = "SPDX-License-Identifier: MIT"
SLASHES = (".c", ".cpp", ".h", ".cpp.in")
HASH = (".py", ".sh", ".cmake", "CMakeLists.txt")


def tracked_files():
    if shutil.which("git") is None:
        return []
    done = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True)
    return done.stdout.decode().split("\0")[:-1] if done.returncode == 0 else []


def first_lines(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return [f.readline().rstrip("\n") for _ in range(2)]


def licence_line(path, lines):
    """The line that must open `path`, or None when it is no source file."""
    if path.endswith(SLASHES):
        return "// " + LICENCE
    if path.endswith(HASH) or lines[0].startswith("#!"):
        return "# " + LICENCE
    return None


def sources(paths):
    """The source files among `paths`, each with the line that must open it."""
    for path in paths:
        lines = first_lines(path)
        wanted = licence_line(path, lines)
        if wanted:
            yield path, wanted, lines[1] if lines[0].startswith("#!") else lines[0]


def main():
    paths = tracked_files()
    if not paths:
        print("skipped: no git, or not a git checkout, so no list of tracked files")
        return SKIPPED
    checked = list(sources(paths))
    missing = [path for path, wanted, first in checked if first != wanted]
    for path in missing:
        print(f"{path}: does not begin with the line {LICENCE}")
    print(f"{len(checked) - len(missing)} passed, {len(missing)} failed")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
