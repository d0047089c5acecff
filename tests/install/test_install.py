"""cmake --install: the installed tree, the installed program run as cron
would run it (the stand-in found beside it, a pkzip or COMSPEC of the user's
own still first), and the manual pages and Zorvane.doc."""

import os
import re
import shutil
import subprocess
import unittest

from installed import (ARCHIVE, BUILD, LISTING, SOURCE, InstalledTreeTest, archive_names,
                       install_tree, needs_build, needs_zip, run_unattended, sample_board,
                       tempdir)

INSTALLED_FILES = [
    "bin/zorvane",
    "libexec/zorvane/pkzip",
    "share/doc/zorvane/NEWS.md",
    "share/doc/zorvane/README",
    "share/doc/zorvane/Zorvane.doc",
    "share/doc/zorvane/copyright",
    "share/doc/zorvane/examples/cron/crontab",
    "share/doc/zorvane/examples/systemd/zorvane@.service",
    "share/doc/zorvane/examples/systemd/zorvane@.timer",
    "share/doc/zorvane/examples/zorvane.cfg",
    "share/man/man1/zorvane.1",
    "share/man/man5/zorvane.cfg.5",
]
MAN_PAGES = ["share/man/man1/zorvane.1", "share/man/man5/zorvane.cfg.5"]
# A word broken at the end of a line that is a file name, a path or a name
# the pages never hyphenate, once joined again.
UNBREAKABLE = re.compile(r"[./]|zorvane|allfiles|tribbs|pkzip", re.I)


def fake_archiver(path, marker):
    """An executable at path that records its arguments in marker."""
    path.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{marker}"\n')
    path.chmod(0o755)


@needs_build
class InstallTest(InstalledTreeTest):
    def test_installs_every_file_and_nothing_else(self):
        found = sorted(str(p.relative_to(self.prefix))
                       for p in self.prefix.rglob("*") if not p.is_dir())
        self.assertEqual(found, INSTALLED_FILES)
        for program in ["bin/zorvane", "libexec/zorvane/pkzip"]:
            self.assertTrue(os.access(self.prefix / program, os.X_OK), program)
        self.assertFalse((self.prefix / "bin" / "pkzip").exists())

    @needs_zip
    def test_installed_program_archives_under_a_bare_path(self):
        # Also once the whole tree has moved: the stand-in is found relative
        # to the program, not where it was installed. With no PATH at all the
        # shell's own default search comes before it.
        moved = install_tree(self.root / "before-move").rename(self.root / "after-move")
        for prefix, path in [(self.prefix, "/usr/bin:/bin"), (moved, "/usr/bin:/bin"),
                             (self.prefix, None)]:
            with self.subTest(prefix=prefix.name, path=path), tempdir() as work:
                board = sample_board(work / "board")
                done = run_unattended([str(prefix / "bin" / "zorvane")], board, path=path)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(archive_names(board / ARCHIVE), [LISTING])
                self.assertFalse((board / LISTING).exists())

    def test_a_pkzip_or_comspec_of_the_users_own_comes_first(self):
        program = str(self.prefix / "bin" / "zorvane")
        with tempdir() as work:
            own = work / "own"
            own.mkdir()
            fake_archiver(own / "pkzip", work / "pkzip-ran")
            fake_archiver(own / "shell", work / "comspec-ran")
            cases = [
                ("pkzip last on PATH", {"PATH": f"/usr/bin:/bin:{own}"}, "pkzip-ran",
                 ["-m", "-eX", ARCHIVE, LISTING]),
                ("COMSPEC", {"COMSPEC": str(own / "shell")}, "comspec-ran",
                 ["-c", f"pkzip -m -eX '{ARCHIVE}' '{LISTING}'"]),
            ]
            for name, env, marker, arguments in cases:
                with self.subTest(name):
                    board = sample_board(work / name)
                    done = run_unattended([program], board, env)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual((work / marker).read_text().split("\n")[:-1], arguments)
                    self.assertFalse((board / ARCHIVE).exists())
                    self.assertTrue((board / LISTING).exists())

    def test_man_renders_both_pages_without_warnings(self):
        for page in MAN_PAGES:
            with self.subTest(page):
                path = str(self.prefix / page)
                if shutil.which("groff"):
                    lint = subprocess.run(["groff", "-man", "-ww", "-z", path],
                                          capture_output=True, text=True)
                    self.assertEqual((lint.returncode, lint.stderr), (0, ""))
                if not shutil.which("man"):
                    self.skipTest("man is not installed")
                shown = subprocess.run(["man", "-l", "-P", "cat", path], capture_output=True,
                                       text=True, env={**os.environ, "MANWIDTH": "80"})
                self.assertEqual(shown.returncode, 0, shown.stderr)
                for heading in ["NAME", "DESCRIPTION", "SEE ALSO"]:
                    self.assertIn(f"\n{heading}\n", shown.stdout)

    def test_man_never_breaks_a_file_name_across_lines(self):
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")
        for page in MAN_PAGES:
            for width in range(40, 121, 3):
                shown = subprocess.run(
                    ["groff", "-man", "-Tutf8", "-P-cbou", f"-rLL={width}n", str(self.prefix / page)],
                    check=True, capture_output=True, text=True).stdout.splitlines()
                for line, following in zip(shown, shown[1:]):
                    broken = re.search(r"(\S+)[-\u2010]$", line)
                    if broken and following.split():
                        word = (broken.group(1) + following.split()[0]).strip(".,;:()")
                        self.assertIsNone(UNBREAKABLE.search(word),
                                          f"{page} at {width} columns: {line!r} / {following!r}")

    def test_example_configuration_is_crlf_and_checks_clean(self):
        example = self.prefix / "share/doc/zorvane/examples/zorvane.cfg"
        lines = example.read_bytes().split(b"\r\n")
        self.assertEqual((len(lines), lines[-1]), (10, b""))
        self.assertNotIn(b"\n", b"".join(lines))
        with tempdir() as work:
            board = sample_board(work / "board")
            shutil.copy(example, board / "zorvane.cfg")
            done = run_unattended([str(self.prefix / "bin" / "zorvane"), "--check"], board)
            self.assertEqual(done.returncode, 0, done.stdout)

    def test_zorvane_doc_is_the_manual_and_its_kept_copy_is_current(self):
        doc = (self.prefix / "share/doc/zorvane/Zorvane.doc").read_text()
        self.assertIn("ZORVANE(1)", doc)
        self.assertIn("ZORVANE.CFG(5)", doc)
        self.assertNotIn("\x1b", doc)
        self.assertNotIn("\b", doc)
        if shutil.which("groff"):
            # Without groff the build installs man/Zorvane.doc as it is.
            self.assertEqual((SOURCE / "man" / "Zorvane.doc").read_text(), doc,
                             f"man/Zorvane.doc is out of date: copy {BUILD}/man/Zorvane.doc there")


if __name__ == "__main__":
    unittest.main()
