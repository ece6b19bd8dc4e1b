# SPDX-License-Identifier: MIT
"""Installed like a real program: `make install` under a PREFIX into a
temporary DESTDIR, and the Debian package that CPack makes, unpacked. Each
holds, in the build's layout, the program, its records' writer, the help
file byte for byte, manual pages in English and Japanese that render without
warnings, a desktop entry that validates, its icon, and the copyright and
changelog; the installed program finds its own records' writer, and, started
from a directory of its own in tmux, shows its own help file unless that
directory has one, which wins. `make uninstall` takes away exactly what its
install put there, and two `make deb` give the same bytes; so does a
tarball's build with no git under umask 077, whose install has the same
modes. A build folder made with one compiler is not used with another.

    test_install.py --source REPOSITORY --build BUILD_DIR --layout NAME=FOLDER...

The layout names the folders under the prefix as the build has them: bin,
data, doc, libexec (the program's helpers), man, sbin, share.
"""

import argparse
import calendar
import glob
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmuxdriver import Program  # noqa: E402

SOURCE = BUILD = None
LAYOUT = {}
VERSION = "2.0"
PREFIX = "/opt/mokisaru"  # not the default, to show that PREFIX is followed


def installed_files():
    """The files an install puts under the prefix, relative to it."""
    return {
        f"{LAYOUT['bin']}/mokisaru",
        f"{LAYOUT['libexec']}/mokisaru-records",
        f"{LAYOUT['data']}/filemsg.msg",
        f"{LAYOUT['man']}/man6/mokisaru.6.gz",
        f"{LAYOUT['man']}/ja/man6/mokisaru.6.gz",
        f"{LAYOUT['share']}/applications/mokisaru.desktop",
        f"{LAYOUT['share']}/icons/hicolor/scalable/apps/mokisaru.svg",
        f"{LAYOUT['doc']}/copyright",
        f"{LAYOUT['doc']}/changelog.gz",
    } | ({f"{LAYOUT['share']}/icons/hicolor/48x48/apps/mokisaru.png"} if shutil.which("rsvg-convert") else set()) | (
        web_files() if web_built() else set())


def web_files():
    """The class's server, where the build has it (Boost found)."""
    return {
        f"{LAYOUT['sbin']}/mokisaru-web",
        f"{LAYOUT['man']}/man8/mokisaru-web.8.gz",
        f"{LAYOUT['doc']}/examples/mokisaru-web.service",
        f"{LAYOUT['doc']}/examples/nginx/mokisaru-web.conf",
        f"{LAYOUT['share']}/lintian/overrides/mokisaru",
    }


OWN_HELP_LINE = "じぶんの　せつめい"
# Each manual page (English, Japanese): its sections, and the warnings groff
# may give for it (lines of Japanese, with no spaces, cannot be broken).
MANUAL_PAGES = [
    ("man6/mokisaru.6.gz",
     ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"], []),
    ("ja/man6/mokisaru.6.gz",
     ["名前", "書式", "説明", "オプション", "ファイル", "環境変数", "終了ステータス", "例"], ["-Wbreak"]),
]

WEB_MANUAL_PAGES = [
    ("man8/mokisaru-web.8.gz",
     ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "LIMITS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"], []),
]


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

    def path(self, folder, name):
        return os.path.join(self.staging, self.prefix, LAYOUT[folder], name)

    @property
    def program(self):
        return self.path("bin", "mokisaru")

    def test_files(self):
        # Nothing outside the prefix either.
        self.assertEqual(files_below(self.staging), {os.path.join(self.prefix, f) for f in installed_files()})
        self.assertTrue(os.access(self.program, os.X_OK))
        with open(self.path("data", "filemsg.msg"), "rb") as installed, \
                open(os.path.join(SOURCE, "filemsg.msg"), "rb") as shipped:
            self.assertEqual(installed.read(), shipped.read())

    def test_records_writer_found_from_the_installed_program(self):
        # --report starts the writer: a reason from SQLite shows it did.
        with tempfile.TemporaryDirectory() as folder:
            records = os.path.join(folder, "records.sqlite")
            with open(records, "wb") as f:
                f.write(b"not a database")
            done = run([self.program, "--report", "--records", records], env={"LANG": "C.UTF-8"})
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("cannot read the records: file is not a database", done.stderr)

    def test_version(self):
        done = run([self.program, "--version"])
        self.assertEqual((done.returncode, done.stdout.splitlines()[0], done.stderr), (0, f"mokisaru {VERSION}", ""))

    @unittest.skipUnless(shutil.which("groff"), "needs groff (groff-base)")
    def test_manual_pages(self):
        pages = MANUAL_PAGES + (WEB_MANUAL_PAGES if web_built() else [])
        for page, sections, allowed in pages:
            with self.subTest(page=page), gzip.open(self.path("man", page), "rt", encoding="utf-8") as f:
                text = f.read()
                done = run(["groff", "-man", "-k", "-Tutf8", "-ww", *allowed, "-z"], input=text)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(re.findall(r'^\.SH "?([^"\n]+)"?$', text, re.M), sections)
                title = next(line for line in text.splitlines() if line.startswith(".TH "))
                self.assertIn(f'"mokisaru {VERSION}"', title)

    def test_changelog_and_copyright(self):
        with gzip.open(self.path("doc", "changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertEqual(f.readline(), f"mokisaru ({VERSION}) unstable; urgency=medium\n")
        with open(self.path("doc", "copyright"), encoding="utf-8") as f:
            copyright_file = f.read()
        self.assertIn("\nLicense: Expat\n Permission is hereby granted", copyright_file)

    @unittest.skipUnless(shutil.which("desktop-file-validate"), "needs desktop-file-validate (desktop-file-utils)")
    def test_desktop_entry(self):
        entry = self.path("share", "applications/mokisaru.desktop")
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

    @unittest.skipUnless(shutil.which("tmux"), "needs tmux")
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
                with Program(self.program, cwd=start) as prog:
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


@unittest.skipUnless(shutil.which("dpkg-shlibdeps"), "needs dpkg-shlibdeps (dpkg-dev)")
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
        # A game's, as its folder and its manual's section are.
        self.assertEqual(self.field("Section"), "games")
        # Found by dpkg-shlibdeps from the libraries the program links.
        depends = {part.split()[0] for part in self.field("Depends").split(",")}
        # The records' writer brings SQLite's; the postinst that makes the
        # writer's account, adduser.
        self.assertEqual({"libc6", "libtinfo6", "libsqlite3-0", "adduser"}, depends)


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
        programs = os.path.join(self.staging, PREFIX.lstrip("/"), LAYOUT["bin"])
        os.makedirs(programs)
        with open(os.path.join(programs, "other"), "w") as f:
            f.write("another program\n")
        os.makedirs(os.path.join(self.staging, PREFIX.lstrip("/"), LAYOUT["man"], "man6"))
        before = tree(self.staging)
        # Another install beside it, with its own manifest.
        self.install("install", "/opt/second")
        with_second = tree(self.staging)
        # Installed twice over, as after an upgrade.
        self.install("install", PREFIX)
        self.install("install", PREFIX)
        self.assertIn(os.path.join(PREFIX.lstrip("/"), LAYOUT["bin"], "mokisaru"), tree(self.staging))

        self.install("uninstall", PREFIX)
        self.assertEqual(tree(self.staging), with_second)
        self.install("uninstall", "/opt/second")
        self.assertEqual(tree(self.staging), before)

    def test_refuses_where_nothing_was_installed(self):
        done = run(["make", "-C", SOURCE, "uninstall", f"BUILD={BUILD}", f"PREFIX={PREFIX}",
                    f"DESTDIR={self.staging}"], env=without_make(os.environ))
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("Nothing to uninstall", done.stderr)


@unittest.skipUnless(shutil.which("dpkg-shlibdeps"), "needs dpkg-shlibdeps (dpkg-dev)")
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


def modes(root):
    """Every file and folder below `root` with its permission bits and, for
    a file, its bytes."""
    found = {}
    for folder, _, names in os.walk(root):
        found[os.path.relpath(folder, root) + "/"] = stat.S_IMODE(os.stat(folder).st_mode)
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = (stat.S_IMODE(os.stat(path).st_mode), f.read())
    return found


def cache_settings(build):
    """The -D options that configure another build folder as `build` is:
    its compiler, flags, build type, install folders and our own options."""
    settings = []
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"([A-Za-z_]+):([A-Z]+)=(.*)$", line.rstrip("\n"))
            if match and match[2] not in ("INTERNAL", "STATIC") and re.match(
                    r"MOKISARU_|CMAKE_INSTALL_|CMAKE_BUILD_TYPE$|CMAKE_CXX_COMPILER$|CMAKE_CXX_FLAGS$|"
                    r"CMAKE_(EXE|MODULE|SHARED)_LINKER_FLAGS$", match[1]):
                settings.append(f"-D{match[1]}:{match[2]}={match[3]}")
    return settings


def newest_news_day():
    """The time of NEWS's newest entry's day, 00:00 UTC."""
    with open(os.path.join(SOURCE, "NEWS"), encoding="utf-8") as f:
        day = re.match(r".* \((\d{4}-\d\d-\d\d)\)$", f.readline().rstrip("\n"))[1]
    return str(calendar.timegm(time.strptime(day, "%Y-%m-%d")))


@unittest.skipUnless(shutil.which("git") and shutil.which("dpkg-shlibdeps"), "needs git and dpkg-shlibdeps (dpkg-dev)")
class TarballUnderStrictUmask(unittest.TestCase):
    """The tracked sources copied out with no .git, as a tarball holds them,
    configured as the build folder is and built, installed and packaged under
    umask 077: the install has the modes and bytes of one made under umask
    022 from the checkout, and the package, its time taken from NEWS with no
    SOURCE_DATE_EPOCH and no git, is the checkout's byte for byte when that
    is given NEWS's day."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="mokisaru-tarball-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.source = os.path.join(cls.scratch, "mokisaru-2.0")
        tracked = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True, check=True,
                                 timeout=60).stdout.decode().split("\0")
        for name in filter(None, tracked):
            if os.path.isfile(os.path.join(SOURCE, name)):
                os.makedirs(os.path.join(cls.source, os.path.dirname(name)), exist_ok=True)
                shutil.copy2(os.path.join(SOURCE, name), os.path.join(cls.source, name))
        environment = {k: v for k, v in without_make(os.environ).items() if k != "SOURCE_DATE_EPOCH"}
        # No repository above the copy counts either.
        cls.tarball_environment = {**environment, "GIT_CEILING_DIRECTORIES": cls.scratch}
        build = os.path.join(cls.scratch, "build")
        cls.tarball_make = ["make", "-C", cls.source, f"BUILD={build}", "JOBS=4"]
        cls.strict(["cmake", "-S", cls.source, "-B", build, "-DBUILD_TESTING=OFF", *cache_settings(BUILD)])
        cls.strict([*cls.tarball_make, "build"])

    @classmethod
    def strict(cls, command):
        done = subprocess.run(command, capture_output=True, text=True, timeout=600, umask=0o077,
                              env=cls.tarball_environment)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")

    def test_install_has_the_modes_of_one_under_umask_022(self):
        strict, usual = (os.path.join(self.scratch, name) for name in ("strict", "usual"))
        self.strict([*self.tarball_make, "install", f"PREFIX={PREFIX}", f"DESTDIR={strict}"])
        done = subprocess.run(["make", "-C", SOURCE, f"BUILD={BUILD}", "install", f"PREFIX={PREFIX}",
                               f"DESTDIR={usual}"], capture_output=True, text=True, timeout=240, umask=0o022,
                              env=without_make(os.environ))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        installed = modes(strict)
        self.assertEqual({path for path, mode in installed.items() if path.endswith("/") and mode != 0o755}, set())
        self.assertEqual(installed, modes(usual))

    def test_package_is_the_checkouts_with_the_day_of_news(self):
        self.strict([*self.tarball_make, "deb"])
        done = subprocess.run(["make", "-C", SOURCE, f"BUILD={BUILD}", "deb", f"SOURCE_DATE_EPOCH={newest_news_day()}"],
                              capture_output=True, text=True, timeout=240, umask=0o022, env=without_make(os.environ))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        (tarball_package,) = glob.glob(os.path.join(self.scratch, "build", "mokisaru_*.deb"))
        (checkout_package,) = glob.glob(os.path.join(BUILD, "mokisaru_*.deb"))
        with open(tarball_package, "rb") as tarball, open(checkout_package, "rb") as checkout:
            self.assertTrue(tarball.read() == checkout.read(), "the two packages differ")


class CompilerOfABuildFolder(unittest.TestCase):
    """`CXX=… make` on a build folder configured with another compiler stops
    and says so; with its own compiler it goes on."""

    def test_another_compiler_is_refused(self):
        with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
            configured = re.search(r"^CMAKE_CXX_COMPILER:[A-Z]+=(.*)$", f.read(), re.M)[1]
        # CXX, and whether make goes on
        for compiler, goes_on in [(configured, True), (shutil.which("true"), False)]:
            with self.subTest(compiler=compiler):
                done = run(["make", "-C", SOURCE, "build", f"BUILD={BUILD}"],
                           env={**without_make(os.environ), "CXX": compiler})
                self.assertEqual(done.returncode == 0, goes_on, done.stdout + done.stderr)
                if not goes_on:
                    self.assertIn(f"was configured with {configured}, not CXX={compiler}", done.stderr)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--layout", nargs="+", required=True)
    options, rest = parser.parse_known_args()
    global SOURCE, BUILD
    SOURCE, BUILD = os.path.abspath(options.source), os.path.abspath(options.build)
    LAYOUT.update(item.split("=", 1) for item in options.layout)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
