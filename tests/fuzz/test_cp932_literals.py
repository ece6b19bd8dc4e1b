#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the CP932 literal copies that the Clang and fuzz builds compile.

The syntax cases pin down what is rewritten and what is left alone; the
comparison with GCC proves, file by file, that each copy compiled without
-fexec-charset gives the same assembly as the program's source compiled
with -fexec-charset=CP932, so the fuzzed code holds the program's bytes.
"""

import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tools"))

import cp932_literals  # noqa: E402

PROGRAM_FOLDERS = ["text", "toolkit", "core", "screens", "records"]


class Rewriting(unittest.TestCase):
    def test_cases(self):
        cases = [
            # The title, as the About and main windows show it.
            ('"ぬぺろの　もきさる"',
             r'"\202\312\202\330\202\353\202\314\201\100\202\340\202\253\202\263\202\351"'),
            ("'あ'", r"'\202\240'"),
            ('"a" "い"', r'"a" "\202\242"'),
            # Escapes already there stay; a hex escape is not run on into.
            (r'"\x41あ\"う\\"', r'"\x41\202\240\"\202\244\\"'),
            (r'"\u3042"', r'"\202\240"'),
            # Comments, digit separators and prefixed literals stay UTF-8.
            ('// "あ" \'い\'\nx', '// "あ" \'い\'\nx'),
            ("/* 'あ\n\"い */", "/* 'あ\n\"い */"),
            ("1'000'000 + 'あ'", r"1'000'000 + '\202\240'"),
            ("0x1F'FF == 'a'", "0x1F'FF == 'a'"),
            ('u8"あ" L"い" u\'う\'', 'u8"あ" L"い" u\'う\''),
            ('foo("あ")', r'foo("\202\240")'),
            # A raw string becomes an ordinary literal only when it must.
            ('R"(a\\b)"', 'R"(a\\b)"'),
            ('R"x(a"あ\\)\n)x"', r'"a\"\202\240\\)\n"'),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(cp932_literals.convert(source), expected)

    def test_errors(self):
        for source in ['"😀"', '"open', "/* open", 'R"(open']:
            with self.subTest(source=source):
                with self.assertRaises(cp932_literals.ConversionError):
                    cp932_literals.convert(source)


def program_files():
    paths = [*ROOT.glob("*")] + [path for folder in PROGRAM_FOLDERS for path in (ROOT / folder).rglob("*")]
    for path in sorted(paths):
        if path.suffix in (".h", ".cpp"):
            yield path.relative_to(ROOT)


def assembly(source, include, charset, out):
    """GCC's assembly for `source`, or None when GCC rejects it."""
    command = ["g++", "-std=c++20", "-O0", "-g0", "-S", "-w", "-finput-charset=UTF-8",
               f"-fexec-charset={charset}", f"-I{include}", "-I/usr/include/ncursesw",
               str(source), "-o", str(out)]
    if subprocess.run(command, capture_output=True).returncode != 0:
        return None
    return [line for line in out.read_text(errors="replace").splitlines()
            if not line.lstrip().startswith((".file", ".ident"))]


@unittest.skipUnless(shutil.which("g++"), "needs g++")
class SameAsGcc(unittest.TestCase):
    def test_copies_compile_to_the_programs_bytes(self):
        with tempfile.TemporaryDirectory() as scratch:
            copies = pathlib.Path(scratch) / "src"
            for rel in program_files():
                (copies / rel).parent.mkdir(parents=True, exist_ok=True)
                text = (ROOT / rel).read_text(encoding="utf-8")
                (copies / rel).write_text(cp932_literals.convert(text), encoding="utf-8")

            def compare(rel):
                tag = str(rel).replace(os.sep, "_")
                original = assembly(ROOT / rel, ROOT, "CP932", pathlib.Path(scratch) / f"{tag}.a.s")
                if original is None:
                    # Built with UTF-8 literals: then it must have nothing to rewrite.
                    same_text = (copies / rel).read_text(encoding="utf-8") == (ROOT / rel).read_text(
                        encoding="utf-8")
                    return rel, same_text
                copy = assembly(copies / rel, copies, "UTF-8", pathlib.Path(scratch) / f"{tag}.b.s")
                return rel, original == copy

            sources = [rel for rel in program_files() if rel.suffix == ".cpp"]
            with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
                results = list(pool.map(compare, sources))
        self.assertTrue(sources)
        self.assertEqual([str(rel) for rel, same in results if not same], [])


if __name__ == "__main__":
    unittest.main()
