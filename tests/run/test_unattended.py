"""Unattended runs, each with real processes on real files: two runs that
overlap on one listing, a listing that is one of the board's own files,
closed standard descriptors, a file-size limit, and a listing the archiver
must not move."""

import os
import resource
import shutil
import subprocess
import sys
import time
import unittest

from harness import (FIXED_CLOCK, diagnostic, mkboard, needs_fixed_clock, program_env, snapshot,
                     tempdir, write_board)
from plainrun import LISTING, RUN_ENV, footer, header, lines_of, run_board, section
from texts import BANNER_PLAIN, CLOSING_PLAIN, GENERAL_PLAIN

ENTRIES = 3000  # per area: far more console output than a pipe holds


def big_areas(count=3, entries=ENTRIES):
    """Areas whose lists make a listing of some hundreds of kilobytes."""
    areas = []
    for a in range(count):
        lines = [b"FILE%05d.ZIP %6d 03-07-95  " % (i, i * 37) + b"x" * 40 for i in range(entries)]
        areas.append(((0, f"Area {a}", f"L{a}.LST"), lines_of(*lines)))
    return areas


def expected_listing(areas):
    listing = header()
    total = 0
    for (_, name, _), data in areas:
        lines = data.split(b"\r\n")[:-1]
        listing += section(name.encode(), lines)
        total += len(lines)
    return listing + footer(len(areas), total)


def start(root, env=None):
    """A run of the fixed-clock binary with its standard output on a pipe
    that nobody reads yet, so it stops once the pipe is full."""
    return subprocess.Popen([str(FIXED_CLOCK)], cwd=root, env=program_env(dict(RUN_ENV, **(env or {}))),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def read_until(stream, marker):
    seen = b""
    while marker not in seen:
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            raise AssertionError(f"the run ended before {marker!r}: {seen[-300:]!r}")
        seen += chunk
    return seen


def wait_for(path, process, timeout=30):
    deadline = time.monotonic() + timeout
    while not path.exists():
        if process.poll() is not None or time.monotonic() > deadline:
            raise AssertionError(f"{path.name} never appeared")
        time.sleep(0.02)


def locked_by(pid):
    return f'cannot write the listing "{LISTING}": another run, process {pid}, holds it (locked)'


@needs_fixed_clock
class OverlappingRuns(unittest.TestCase):
    """A second run that meets the first one's lock changes nothing and ends
    through the general exit with status 1."""

    def setUp(self):
        self.root = self.enterContext(tempdir()) / "board"
        self.root.mkdir()
        self.areas = big_areas()
        write_board(self.root, self.areas)

    def assertRefused(self, first, listing_still_written=False):
        def files():
            entries = snapshot(self.root, times=True, modes=False)
            if listing_still_written:
                entries.pop(LISTING)  # the first run may go on between two looks
            return entries

        before = files()
        status, out, err = run_board(self.root)
        self.assertEqual((status, out), (1, BANNER_PLAIN + GENERAL_PLAIN))
        if os.path.exists("/proc/locks"):
            self.assertEqual(diagnostic(err), locked_by(first.pid))
        else:
            self.assertIn("another run", diagnostic(err))
        self.assertEqual(files(), before)

    def test_while_the_first_run_writes_the_listing(self):
        first = start(self.root)
        try:
            # Its output is stopped in the walk, the listing half written.
            read_until(first.stdout, b"Total files:")
            self.assertRefused(first, listing_still_written=True)
            out, err = first.communicate(timeout=60)
        finally:
            first.kill()
            first.wait()
        self.assertEqual((first.returncode, err), (0, b""))
        self.assertTrue(out.endswith(CLOSING_PLAIN))
        # Cut under the first run, the listing would hold a hole of zeros.
        self.assertEqual((self.root / LISTING).read_bytes(), expected_listing(self.areas))

    @unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"), "needs zip and unzip")
    def test_while_the_archiver_reads_the_listing(self):
        started, go = self.root.parent / "started", self.root.parent / "go"
        interpreter = self.root.parent / "interpreter"
        interpreter.write_text(f"#!/bin/sh\ntouch '{started}'\n"
                               f"while [ ! -e '{go}' ]; do sleep 0.02; done\nexec /bin/sh \"$@\"\n")
        interpreter.chmod(0o755)
        first = start(self.root, {"COMSPEC": interpreter})
        try:
            reader = subprocess.Popen(["cat"], stdin=first.stdout, stdout=subprocess.DEVNULL)
            wait_for(started, first)
            self.assertRefused(first)
            go.touch()
            first.wait(timeout=60)
            reader.wait(timeout=60)
        finally:
            go.touch()  # never leave the interpreter waiting
            first.kill()
            first.wait()
        self.assertEqual((first.returncode, first.stderr.read()), (0, b""))
        self.assertFalse((self.root / LISTING).exists(), "the listing was not moved")
        archived = subprocess.run(["unzip", "-p", str(self.root / "ALLFILES.ZIP"), LISTING],
                                  capture_output=True, check=True).stdout
        self.assertEqual(archived, expected_listing(self.areas))
        # The lock ended with the first run: the next one is as any other.
        status, out, err = run_board(self.root)
        self.assertEqual((status, err), (0, b""))

    def test_a_listing_that_is_no_regular_file_takes_no_lock(self):
        write_board(self.root, self.areas, listing="/dev/null")
        first = start(self.root)
        try:
            read_until(first.stdout, b"Total files:")
            status, out, err = run_board(self.root)
            self.assertEqual((status, err), (0, b""))
            out, err = first.communicate(timeout=60)
        finally:
            first.kill()
            first.wait()
        self.assertEqual((first.returncode, err), (0, b""))


@needs_fixed_clock
class ListingIsABoardFile(unittest.TestCase):
    """A listing path that names a file the run reads: nothing changes."""

    AREAS = [((0, "Area 0", "L0.LST"), lines_of(b"A.ZIP")),
             ((1, "Kind One", "K1.LST"), lines_of(b"K.ZIP")),
             ((0, "Area 2", "SUB\\L2.LST"), lines_of(b"B.ZIP"))]

    def test_clashes_end_before_anything_is_cut(self):
        clash = 'cannot write the listing "{}"{}: it is {} of this run'
        # (listing path, its host path where it differs, what it is)
        cases = [
            ("zorvane.cfg", "", 'the configuration file "zorvane.cfg"'),
            ("L0.LST", "", 'the file list "L0.LST"'),
            (".\\l0.lst", " (./L0.LST)", 'the file list "L0.LST"'),
            ("sub/L2.LST", " (SUB/L2.LST)", 'the file list "SUB\\L2.LST"'),
            ("mwork\\farea.dat", " (mwork/farea.dat)", 'the area data file ".\\mwork\\farea.dat"'),
        ]
        for listing, host, what in cases:
            with self.subTest(listing), tempdir() as root:
                write_board(root, self.AREAS, listing=listing)
                before = snapshot(root, times=True, modes=False)
                status, out, err = run_board(root)
                self.assertEqual((status, out), (1, BANNER_PLAIN + GENERAL_PLAIN))
                self.assertEqual(diagnostic(err), clash.format(listing, host, what))
                self.assertEqual(snapshot(root, times=True, modes=False), before)

    def test_files_the_walk_never_reads_may_be_the_listing(self):
        # A kind-1 list when kind 1 is left out, and a list behind a record
        # the walk fails on: the run goes as it always went.
        with tempdir() as root:
            write_board(root, self.AREAS, listing="K1.LST")
            status, out, err = run_board(root)
            self.assertEqual((status, err), (0, b""))
            self.assertTrue(out.endswith(CLOSING_PLAIN))
        with tempdir() as root:
            bad = mkboard.area_record(0, "Bad", "", path_field=b"P" * 81)
            write_board(root, [self.AREAS[0], (bad, None), self.AREAS[2]], listing="SUB\\L2.LST")
            status, out, err = run_board(root)
            self.assertEqual(status, 1)
            self.assertTrue(out.endswith(GENERAL_PLAIN))
            self.assertEqual(diagnostic(err), 'record 2 of the area data file ".\\mwork\\farea.dat"'
                             ' (./mwork/farea.dat): its list path field (81 bytes) holds no zero byte')
            self.assertEqual((root / "SUB" / "L2.LST").read_bytes(),
                             header() + section(b"Area 0", [b"A.ZIP"]))


@needs_fixed_clock
class ProcessSafety(unittest.TestCase):

    def setUp(self):
        self.root = self.enterContext(tempdir())
        self.board = self.root / "board"
        self.board.mkdir()
        self.areas = big_areas(entries=2000)
        write_board(self.board, self.areas)

    def run_with(self, preexec, env=None):
        done = subprocess.run([str(FIXED_CLOCK)], cwd=self.board,
                              env=program_env(dict(RUN_ENV, **(env or {}))),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              preexec_fn=preexec, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def test_closed_standard_descriptors_are_opened_on_dev_null(self):
        # The interpreter tells where its descriptors lead: none may be the
        # listing or the archive.
        seen = self.root / "fds"
        interpreter = self.root / "interpreter"
        # Read before anything is opened, so that no descriptor of its own counts.
        interpreter.write_text(f"#!{sys.executable}\nimport os\n"
                               f"leads = [os.readlink(f'/proc/self/fd/{{fd}}') for fd in range(3)]\n"
                               f"open({str(seen)!r}, 'w').write('\\n'.join(leads))\n")
        interpreter.chmod(0o755)

        def closing(*fds):
            return lambda: [os.close(fd) for fd in fds]

        for fds in [(0,), (1,), (2,), (0, 1, 2)]:
            with self.subTest(closed=fds):
                seen.unlink(missing_ok=True)
                status, out, err = self.run_with(closing(*fds), {"COMSPEC": interpreter})
                self.assertEqual(status, 0, err)
                self.assertEqual((self.board / LISTING).read_bytes(), expected_listing(self.areas))
                if os.path.exists("/proc/self/fd"):
                    leads = seen.read_text().split("\n")[:3]
                    for fd in fds:
                        self.assertEqual(leads[fd], "/dev/null", leads)

    def test_file_size_limit_is_a_full_disk(self):
        limit = 150_000  # the listing holds some 400 kB

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        status, out, err = self.run_with(limited)
        self.assertEqual(status, 1, "ended by a signal" if status < 0 else out[-300:])
        self.assertTrue(out.startswith(BANNER_PLAIN) and out.endswith(GENERAL_PLAIN), out[-300:])
        self.assertEqual(diagnostic(err), f'cannot write the listing "{LISTING}": File too large')
        # Every byte up to the limit was written, in order.
        self.assertEqual((self.board / LISTING).read_bytes(),
                         expected_listing(self.areas)[:limit])

    @unittest.skipUnless(shutil.which("zip"), "needs zip")
    def test_the_archiver_never_moves_a_device(self):
        write_board(self.board, self.areas[:1], listing="/dev/null")
        status, out, err = self.run_with(None, {"COMSPEC": None})
        self.assertEqual(status, 2)
        self.assertTrue(out.endswith(CLOSING_PLAIN))
        self.assertTrue(err.endswith(
            b'pkzip: "/dev/null" is not a regular file; nothing archived, nothing removed\n'
            b'zorvane: archiving failed: the command interpreter "/bin/sh" ended with status 2;'
            b' the listing "/dev/null" is left in place\n'), err)
        self.assertTrue(os.path.exists("/dev/null"))
        self.assertFalse((self.board / "ALLFILES.ZIP").exists())


if __name__ == "__main__":
    unittest.main()
