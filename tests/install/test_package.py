"""cpack -G DEB: the package's name and metadata, and its contents unpacked
with dpkg-deb -x (never installed on this machine): the program archives the
sample board from there, and the manual pages render."""

import re
import shutil
import subprocess
import unittest

from installed import (ARCHIVE, BUILD, LISTING, ScratchTest, archive_names, needs_build, needs_zip,
                       project_version, run_unattended, sample_board, tempdir)

needs_dpkg = unittest.skipUnless(
    shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
    "needs dpkg-deb and dpkg-shlibdeps (Debian: dpkg-dev)")


@needs_build
@needs_dpkg
class PackageTest(ScratchTest):
    @classmethod
    def prepare(cls):
        out = cls.root / "out"
        subprocess.run(["cpack", "--config", str(BUILD / "CPackConfig.cmake"), "-G", "DEB",
                        "-B", str(out)], check=True, capture_output=True, timeout=300)
        cls.packages = sorted(out.glob("*.deb"))
        cls.unpacked = cls.root / "unpacked"
        if cls.packages:
            subprocess.run(["dpkg-deb", "-x", str(cls.packages[0]), str(cls.unpacked)],
                           check=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", str(self.packages[0]), name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_name_and_metadata(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True,
                              capture_output=True, text=True).stdout.strip()
        version = project_version()
        self.assertEqual([p.name for p in self.packages], [f"zorvane_{version}_{arch}.deb"])
        self.assertEqual(self.field("Package"), "zorvane")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(self.field("Recommends"), "zip")
        self.assertEqual(self.field("Section"), "utils")
        self.assertNotEqual(self.field("Maintainer"), "")
        depends = self.field("Depends")
        for library in ["libc6", "libstdc++6"]:
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= ")
        summary, *long_text = self.field("Description").split("\n")
        self.assertIn("TriBBS", summary)
        self.assertTrue(long_text and all(line.startswith(" ") for line in long_text))

    def test_files_in_their_debian_places(self):
        # Manual pages compressed, as Debian ships them.
        for path in ["usr/bin/zorvane", "usr/libexec/zorvane/pkzip",
                     "usr/share/man/man1/zorvane.1.gz", "usr/share/man/man5/zorvane.cfg.5.gz",
                     "usr/share/doc/zorvane/copyright", "usr/share/doc/zorvane/Zorvane.doc"]:
            self.assertTrue((self.unpacked / path).is_file(), path)
        copyright = (self.unpacked / "usr/share/doc/zorvane/copyright").read_text()
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/"))
        self.assertIn("License: Expat\n", copyright)
        self.assertFalse((self.unpacked / "usr/bin/pkzip").exists())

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


if __name__ == "__main__":
    unittest.main()
