"""cpack -G DEB from fresh Release builds of the source tree, as a packager
makes it: two builds in different directories give the same bytes; lintian
finds no error or warning; the program carries Debian's hardening; the
contents, unpacked with dpkg-deb -x (never installed on this machine), are in
their Debian places, the program archives the sample board from there and
the manual pages render. cpack refuses a package without a maintainer's
address or without dpkg-shlibdeps."""

import concurrent.futures
import gzip
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
import unittest

from installed import (ARCHIVE, BUILD, LISTING, SOURCE, ScratchTest, archive_names, needs_zip,
                       project_version, run_unattended, sample_board, tempdir)

MAINTAINER = "Zorvane Tests <tests@zorvane.example.org>"
HARDENING_CHECK_FEATURES = ["Position Independent Executable", "Stack protected",
                            "Fortify Source functions", "Read-only relocations",
                            "Immediate binding"]
HARDENING_FLAGS = ["-fstack-protector-strong", "-fstack-clash-protection", "-D_FORTIFY_SOURCE=2"]

needs_dpkg = unittest.skipUnless(
    shutil.which("cpack") and shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
    "needs cpack, dpkg-deb and dpkg-shlibdeps (Debian: cmake, dpkg-dev)")


def sanitized_build():
    cache = BUILD / "CMakeCache.txt"
    return cache.is_file() and "ZORVANE_SANITIZE:BOOL=ON" in cache.read_text()


# The packages are built fresh, the same for every suite: once is enough.
release_suite_only = unittest.skipIf(
    sanitized_build(), "the package is built and checked from the Release suite")


def configure(build, *options):
    subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", *options],
                   check=True, capture_output=True, timeout=300)


def cpack(build, out, env=None, wrapper=()):
    return subprocess.run([*wrapper, "cpack", "--config", str(build / "CPackConfig.cmake"),
                           "-G", "DEB", "-B", str(out)],
                          capture_output=True, text=True, timeout=300, env=env)


def package_environment():
    """The caller's environment without SOURCE_DATE_EPOCH: the release dates
    the files."""
    return {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}


def fresh_package(build, out):
    """A Release build at build with the tests' maintainer, packaged into out;
    returns the .deb."""
    configure(build, f"-DZORVANE_MAINTAINER={MAINTAINER}")
    subprocess.run(["cmake", "--build", str(build), "--parallel", "4"], check=True,
                   capture_output=True, timeout=600)
    made = cpack(build, out, env=package_environment())
    if made.returncode != 0:
        raise AssertionError(f"cpack failed:\n{made.stdout}{made.stderr}")
    (deb,) = out.glob("*.deb")
    return deb


def news_releases():
    """(version, date) of every release in NEWS.md, newest first."""
    return re.findall(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)$",
                      (SOURCE / "NEWS.md").read_text(), re.M)


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *arguments], check=True, capture_output=True,
                          text=True).stdout


@needs_dpkg
@release_suite_only
class PackageTest(ScratchTest):
    @classmethod
    def prepare(cls):
        cls.build = cls.root / "build"
        # The same commit twice, the second in another directory; side by side,
        # since each build waits on its compilers.
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            first = pool.submit(fresh_package, cls.build, cls.root / "out")
            second = pool.submit(fresh_package, cls.root / "elsewhere" / "b", cls.root / "out2")
            cls.deb, cls.second = first.result(), second.result()
        cls.unpacked = cls.root / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(cls.deb), str(cls.unpacked)], check=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", str(self.deb), name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_two_builds_give_the_same_bytes(self):
        self.assertEqual(self.deb.name, self.second.name)
        self.assertEqual(self.deb.read_bytes(), self.second.read_bytes())

    def test_every_file_dated_at_the_release(self):
        version, date = news_releases()[0]
        release = subprocess.run(["date", "-u", "-d", date, "+%s"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        tree = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(self.deb)], check=True,
                              capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tree)) as archive:
            times = {member.name: member.mtime for member in archive.getmembers()}
        self.assertEqual(set(times.values()), {int(release)}, times)
        with gzip.open(self.unpacked / "usr/share/man/man1/zorvane.1.gz") as page:
            self.assertIn(f'.TH ZORVANE 1 "{date}"', page.read().decode())

    def test_name_and_metadata(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True,
                              capture_output=True, text=True).stdout.strip()
        version = project_version()
        self.assertEqual(self.deb.name, f"zorvane_{version}_{arch}.deb")
        self.assertEqual(self.field("Package"), "zorvane")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(self.field("Maintainer"), MAINTAINER)
        self.assertEqual(self.field("Recommends"), "zip")
        self.assertEqual(self.field("Section"), "utils")
        depends = self.field("Depends")
        for library in ["libc6", "libstdc++6"]:
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= ")
        summary, *long_text = self.field("Description").split("\n")
        self.assertIn("TriBBS", summary)
        self.assertTrue(long_text and all(line.startswith(" ") for line in long_text))

    def test_files_in_their_debian_places(self):
        # Manual pages and changelog compressed, as Debian ships them; the
        # short README for the sysop, not the developers' one.
        doc = self.unpacked / "usr/share/doc/zorvane"
        for path in ["usr/bin/zorvane", "usr/libexec/zorvane/pkzip",
                     "usr/share/man/man1/zorvane.1.gz", "usr/share/man/man5/zorvane.cfg.5.gz"]:
            self.assertTrue((self.unpacked / path).is_file(), path)
        self.assertEqual(sorted(p.name for p in doc.iterdir()),
                         ["README", "Zorvane.doc", "changelog.gz", "copyright", "examples"])
        self.assertNotIn("tests/run-all", (doc / "README").read_text())
        copyright = (doc / "copyright").read_text()
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/"))
        self.assertRegex(copyright, r"\nCopyright: \d{4} ")
        self.assertIn("License: Expat\n", copyright)
        self.assertFalse((self.unpacked / "usr/bin/pkzip").exists())

    def test_changelog_has_every_release_of_news(self):
        changelog = self.root / "changelog"
        changelog.write_bytes(gzip.decompress(
            (self.unpacked / "usr/share/doc/zorvane/changelog.gz").read_bytes()))
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", str(changelog), "--all",
                                 "-S", "Version"], check=True, capture_output=True,
                                text=True).stdout.split()
        self.assertEqual(parsed, [version for version, _ in news_releases()])
        self.assertEqual(parsed[0], project_version())
        maintainer = subprocess.run(["dpkg-parsechangelog", "-l", str(changelog), "-S",
                                     "Maintainer"], check=True, capture_output=True, text=True)
        self.assertEqual(maintainer.stdout.strip(), MAINTAINER)

    def test_lintian_finds_no_error_or_warning(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        done = subprocess.run(["lintian", "-EIL", "+pedantic", str(self.deb)],
                              capture_output=True, text=True, timeout=300)
        tags = done.stdout.splitlines()
        self.assertEqual([t for t in tags if re.match(r"[EW]: ", t)], [], done.stdout)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_program_is_hardened(self):
        program = str(self.unpacked / "usr/bin/zorvane")
        header, dynamic = readelf("-h", program), readelf("-d", program)
        self.assertRegex(header, r"Type:\s+DYN")
        self.assertRegex(dynamic, r"FLAGS_1\)\s+Flags:.*\bPIE\b")
        self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW|FLAGS_1\)\s+Flags:.*\bNOW\b")
        self.assertIn("GNU_RELRO", readelf("-l", program))
        self.assertNotIn(".comment", readelf("-S", program))
        imported = subprocess.run(["nm", "-D", "--undefined-only", program], check=True,
                                  capture_output=True, text=True).stdout
        self.assertIn("__stack_chk_fail", imported)
        self.assertRegex(imported, r"\b__\w+_chk\b")
        # What the binary cannot show: every file compiled with the flags.
        for entry in json.loads((self.build / "compile_commands.json").read_text()):
            for flag in HARDENING_FLAGS:
                self.assertIn(flag, entry["command"], entry["file"])
        if shutil.which("hardening-check"):
            # Its stack clash and control-flow lines are left out: the first
            # finds only frames larger than a page, the second needs a C
            # library whose start files are marked too.
            check = subprocess.run(["hardening-check", program], capture_output=True,
                                   text=True).stdout
            for feature in HARDENING_CHECK_FEATURES:
                self.assertRegex(check, rf"\n {re.escape(feature)}: yes\b", check)

    @needs_zip
    def test_unpacked_program_archives_the_sample_board(self):
        with tempdir() as work:
            board = sample_board(work / "board")
            done = run_unattended([str(self.unpacked / "usr/bin/zorvane")], board)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(archive_names(board / ARCHIVE), [LISTING])

    def test_man_finds_the_pages(self):
        if not shutil.which("man"):
            self.skipTest("man is not installed")
        for section, page in [("1", "zorvane"), ("5", "zorvane.cfg")]:
            with self.subTest(page):
                shown = subprocess.run(
                    ["man", "-M", str(self.unpacked / "usr/share/man"), "-P", "cat", section,
                     page], capture_output=True, text=True, env={"PATH": "/usr/bin:/bin",
                                                                 "MANWIDTH": "80"})
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn(page, shown.stdout.split("\n", 1)[0].lower())


def can_unshare():
    if not shutil.which("unshare"):
        return False
    return subprocess.run(["unshare", "--map-root-user", "--mount", "true"],
                          capture_output=True).returncode == 0


@needs_dpkg
@release_suite_only
class RefusedPackageTest(ScratchTest):
    """cpack stops before it builds or stages anything."""

    def refused(self, build, wrapper=()):
        out = self.root / (build.name + "-out")
        done = cpack(build, out, wrapper=wrapper)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertEqual(list(out.glob("*.deb")), [])
        self.assertFalse((build / "zorvane").exists(), "cpack built the program")
        return re.sub(r"\s+", " ", done.stdout + done.stderr)

    def test_without_a_maintainers_address(self):
        for name, options in [("unset", []),
                              ("no-address", ["-DZORVANE_MAINTAINER=The Zorvane developers"])]:
            with self.subTest(name):
                build = self.root / name
                configure(build, *options)
                said = self.refused(build)
                self.assertIn('-DZORVANE_MAINTAINER="Your Name <you@example.org>"', said)

    def test_without_dpkg_shlibdeps(self):
        if not can_unshare():
            self.skipTest("needs unshare with user and mount namespaces")
        build = self.root / "no-shlibdeps"
        configure(build, f"-DZORVANE_MAINTAINER={MAINTAINER}")
        # dpkg-shlibdeps made a file that is no program, in a private namespace.
        shlibdeps = shutil.which("dpkg-shlibdeps")
        hide = ["unshare", "--map-root-user", "--mount", "sh", "-c",
                f'mount --bind /dev/null "{shlibdeps}" && exec "$0" "$@"']
        said = self.refused(build, wrapper=hide)
        self.assertIn("dpkg-shlibdeps was not found", said)


if __name__ == "__main__":
    unittest.main()
