# SPDX-License-Identifier: MIT
"""Installed like a real program: `make install` under a PREFIX into a
temporary DESTDIR, and the Debian package that CPack makes, unpacked. Each
holds the program, its records module, the help file byte for byte, manual
pages in English and Japanese that render without warnings, a desktop entry
that validates, its icon, and the copyright and changelog; the installed
program loads its own records module, and, started from a directory of its
own in tmux, shows its own help file unless that directory has one, which
wins. `make uninstall` takes away exactly what its install put there, and
two `make deb` give the same bytes.

    test_install.py --source REPOSITORY --build BUILD_DIR
"""

import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmuxdriver import Program  # noqa: E402

SOURCE = BUILD = None
VERSION = "2.0"
PREFIX = "/opt/mokisaru"  # not the default, to show that PREFIX is followed

INSTALLED_FILES = {
    "bin/mokisaru",
    "lib/mokisaru/modules/mokisaru-records.so",
    "share/mokisaru/filemsg.msg",
    "share/man/man6/mokisaru.6.gz",
    "share/man/ja/man6/mokisaru.6.gz",
    "share/applications/mokisaru.desktop",
    "share/icons/hicolor/scalable/apps/mokisaru.svg",
    "share/doc/mokisaru/copyright",
    "share/doc/mokisaru/changelog.gz",
}
# The class's server, where the build has it (Boost found).
WEB_FILES = {
    "sbin/mokisaru-web",
    "share/man/man8/mokisaru-web.8.gz",
    "share/doc/mokisaru/examples/mokisaru-web.service",
    "share/doc/mokisaru/examples/nginx/mokisaru-web.conf",
    "share/lintian/overrides/mokisaru",
}
# Made from the SVG where the build found rsvg-convert.
ICON_48 = "share/icons/hicolor/48x48/apps/mokisaru.png"
OWN_HELP_LINE = "じぶんの　せつめい"
# Each manual page: its sections, and the warnings groff may give for it
# (lines of Japanese, with no spaces, cannot be broken).
MANUAL_PAGES = {
    "share/man/man6/mokisaru.6.gz":
        (["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"], []),
    "share/man/ja/man6/mokisaru.6.gz":
        (["名前", "書式", "説明", "オプション", "ファイル", "環境変数", "終了ステータス", "例"], ["-Wbreak"]),
}

WEB_MANUAL_PAGE = {
    "share/man/man8/mokisaru-web.8.gz":
        (["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "LIMITS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"],
         []),
}


def web_built():
    return os.path.exists(os.path.join(BUILD, "mokisaru-web"))


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **kwargs)


def files_below(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def tree(root):
    """Every file and folder below `root`, folders ending with a slash."""
    return files_below(root) | {os.path.relpath(folder, root) + "/" for folder, _, _ in os.walk(root)}


def without_make(environment):
    """The environment for a make of our own: the job server of a make that
    may have started these tests is not ours."""
    return {k: v for k, v in environment.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}


def make(*arguments):
    done = run(["make", "-C", SOURCE, *arguments, f"BUILD={BUILD}"], env=without_make(os.environ))
    if done.returncode != 0:
        raise AssertionError(f"make {' '.join(arguments)} failed:\n{done.stdout}{done.stderr}")
    return done


def first_line(path):
    with open(path, "rb") as f:
        return f.read().decode("cp932").replace("\r\n", "\r").split("\r")[0]


def leave_empty(start):
    pass


def write_own_help_file(start):
    with open(os.path.join(start, "filemsg.msg"), "wb") as f:
        f.write(OWN_HELP_LINE.encode("cp932") + b"\r\n")


def make_directory_of_that_name(start):
    os.mkdir(os.path.join(start, "filemsg.msg"))


class InstalledTree:
    """Checks on a tree staged in `staging`, its prefix `prefix` below it."""

    staging = None
    prefix = None

    @classmethod
    def make_scratch(cls, prefix):
        """A folder for the class's files, removed after it even when its set-up fails."""
        scratch = tempfile.mkdtemp(prefix=prefix)
        cls.addClassCleanup(shutil.rmtree, scratch, ignore_errors=True)
        return scratch

    def path(self, relative):
        return os.path.join(self.staging, self.prefix, relative)

    def test_files(self):
        expected = INSTALLED_FILES | ({ICON_48} if shutil.which("rsvg-convert") else set()) | (
            WEB_FILES if web_built() else set())
        # Nothing outside the prefix either.
        self.assertEqual(files_below(self.staging), {os.path.join(self.prefix, f) for f in expected})
        self.assertTrue(os.access(self.path("bin/mokisaru"), os.X_OK))
        with open(self.path("share/mokisaru/filemsg.msg"), "rb") as installed, \
                open(os.path.join(SOURCE, "filemsg.msg"), "rb") as shipped:
            self.assertEqual(installed.read(), shipped.read())

    def test_records_module_found_from_the_installed_program(self):
        # --report loads the module: a reason from SQLite shows it was.
        with tempfile.TemporaryDirectory() as folder:
            records = os.path.join(folder, "records.sqlite")
            with open(records, "wb") as f:
                f.write(b"not a database")
            done = run([self.path("bin/mokisaru"), "--report", "--records", records], env={"LANG": "C.UTF-8"})
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("cannot read the records: file is not a database", done.stderr)

    def test_version(self):
        done = run([self.path("bin/mokisaru"), "--version"])
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, f"mokisaru {VERSION}\n", ""))

    def test_manual_pages(self):
        for page, (sections, allowed) in (MANUAL_PAGES | (WEB_MANUAL_PAGE if web_built() else {})).items():
            with self.subTest(page=page), gzip.open(self.path(page), "rt", encoding="utf-8") as f:
                text = f.read()
                done = run(["groff", "-man", "-k", "-Tutf8", "-ww", *allowed, "-z"], input=text)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(re.findall(r'^\.SH "?([^"\n]+)"?$', text, re.M), sections)
                title = next(line for line in text.splitlines() if line.startswith(".TH "))
                self.assertIn(f'"mokisaru {VERSION}"', title)

    def test_changelog_and_copyright(self):
        with gzip.open(self.path("share/doc/mokisaru/changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertEqual(f.readline(), f"mokisaru ({VERSION}) unstable; urgency=medium\n")
        with open(self.path("share/doc/mokisaru/copyright"), encoding="utf-8") as f:
            copyright_file = f.read()
        self.assertIn("\nLicense: Expat\n Permission is hereby granted", copyright_file)

    def test_desktop_entry(self):
        entry = self.path("share/applications/mokisaru.desktop")
        done = run(["desktop-file-validate", entry])
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        with open(entry, encoding="utf-8") as f:
            keys = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertEqual(keys["Exec"], "mokisaru")
        self.assertEqual(keys["Terminal"], "true")
        self.assertEqual(keys["Categories"], "Education;Math;")
        self.assertEqual(keys["Name[ja]"], "ぬぺろの　もきさる")
        self.assertEqual(keys["Icon"], "mokisaru")
        self.assertIn("addition;", keys["Keywords"])
        self.assertIn("たしざん;", keys["Keywords[ja]"])

    def test_help_file_found_from_any_directory(self):
        shipped = first_line(os.path.join(SOURCE, "filemsg.msg"))
        # what the start directory is given, and the help text's line then shown
        cases = [
            (leave_empty, shipped),
            (write_own_help_file, OWN_HELP_LINE),
            (make_directory_of_that_name, shipped),
        ]
        for prepare, shown in cases:
            with self.subTest(start_directory=prepare.__name__), tempfile.TemporaryDirectory() as start:
                prepare(start)
                with Program(self.path("bin/mokisaru"), cwd=start) as prog:
                    prog.wait_for_text("せつめい")
                    prog.wait_stable()
                    prog.click_text("せつめい")
                    prog.click_text("つかいかた")
                    prog.wait_for_text(shown)
                    screen = prog.wait_stable()
                    for other in {shipped, OWN_HELP_LINE, "ファイルが見つかりません"} - {shown}:
                        self.assertFalse(screen.contains(other), screen.dump())


class MakeInstall(InstalledTree, unittest.TestCase):
    """`make install PREFIX=… DESTDIR=…`."""

    @classmethod
    def setUpClass(cls):
        cls.staging = os.path.join(cls.make_scratch("mokisaru-install-"), "staged")
        cls.prefix = PREFIX.lstrip("/")
        make("install", f"PREFIX={PREFIX}", f"DESTDIR={cls.staging}")


class DebianPackage(InstalledTree, unittest.TestCase):
    """The package `make deb` makes, unpacked with dpkg-deb -x."""

    @classmethod
    def setUpClass(cls):
        scratch = cls.make_scratch("mokisaru-deb-")
        out = os.path.join(scratch, "out")
        done = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB", "-B", out])
        if done.returncode != 0:
            raise AssertionError(f"cpack failed:\n{done.stdout}{done.stderr}")
        packages = glob.glob(os.path.join(out, "*.deb"))
        if len(packages) != 1:
            raise AssertionError(f"cpack made {packages}")
        cls.package = packages[0]
        cls.staging = os.path.join(scratch, "unpacked")
        cls.prefix = "usr"
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.staging], check=True, timeout=60)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.package, name]).stdout.strip()

    def test_metadata(self):
        self.assertEqual(os.path.basename(self.package), f"mokisaru_{VERSION}_{self.field('Architecture')}.deb")
        self.assertEqual(self.field("Package"), "mokisaru")
        self.assertEqual(self.field("Version"), VERSION)
        # Found by dpkg-shlibdeps from the libraries the program links.
        depends = {part.split()[0] for part in self.field("Depends").split(",")}
        # The records module brings SQLite's.
        self.assertEqual({"libc6", "libtinfo6", "libsqlite3-0"}, depends)


class MakeUninstall(unittest.TestCase):
    """`make uninstall PREFIX=… DESTDIR=…` after `make install` with the same two."""

    def setUp(self):
        self.staging = tempfile.mkdtemp(prefix="mokisaru-uninstall-")
        self.addCleanup(shutil.rmtree, self.staging, ignore_errors=True)

    def install(self, verb, prefix):
        make(verb, f"PREFIX={prefix}", f"DESTDIR={self.staging}")

    def test_takes_away_exactly_what_its_install_put_there(self):
        # What was there before: a program of another package in the same
        # bin folder, and a folder of manual pages still empty.
        os.makedirs(os.path.join(self.staging, "opt/mokisaru/bin"))
        with open(os.path.join(self.staging, "opt/mokisaru/bin/other"), "w") as f:
            f.write("another program\n")
        os.makedirs(os.path.join(self.staging, "opt/mokisaru/share/man/man6"))
        before = tree(self.staging)
        # Another install beside it, with its own manifest.
        self.install("install", "/opt/second")
        with_second = tree(self.staging)
        # Installed twice over, as after an upgrade.
        self.install("install", PREFIX)
        self.install("install", PREFIX)
        self.assertIn(os.path.join(PREFIX.lstrip("/"), "bin/mokisaru"), tree(self.staging))

        self.install("uninstall", PREFIX)
        self.assertEqual(tree(self.staging), with_second)
        self.install("uninstall", "/opt/second")
        self.assertEqual(tree(self.staging), before)

    def test_refuses_where_nothing_was_installed(self):
        done = run(["make", "-C", SOURCE, "uninstall", f"BUILD={BUILD}", f"PREFIX={PREFIX}",
                    f"DESTDIR={self.staging}"], env=without_make(os.environ))
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("Nothing to uninstall", done.stderr)


class ReproduciblePackage(unittest.TestCase):
    """`make deb` twice from the same commit: the same bytes, whenever made."""

    def test_two_packages_are_the_same(self):
        scratch = tempfile.mkdtemp(prefix="mokisaru-reproducible-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        packages = []
        for copy in ("first", "second"):
            make("deb")
            made = glob.glob(os.path.join(BUILD, f"mokisaru_{VERSION}_*.deb"))
            self.assertEqual(len(made), 1, made)
            packages.append(shutil.copy(made[0], os.path.join(scratch, copy)))
            # A package made a second later would show a clock's time.
            time.sleep(1.1)
        with open(packages[0], "rb") as first, open(packages[1], "rb") as second:
            self.assertTrue(first.read() == second.read(), "the two packages differ")


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    options, rest = parser.parse_known_args()
    global SOURCE, BUILD
    SOURCE, BUILD = os.path.abspath(options.source), os.path.abspath(options.build)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
