"""Injected faults on the built program: full disks, refused files, files of
the wrong kind, the area data file named as the listing, a closed standard
output, and random board data.  Each case checks standard output, the exit
status and every file of the board afterwards."""

import os
import random
import shutil
import subprocess
import unittest

from harness import (ZORVANE, diagnostic, listing_without_clock, mkboard, needs_binary, program_env,
                     snapshot, tempdir, write_board)
from texts import CLOSING_PLAIN, CONFIGURATION_MISSING_PLAIN, GENERAL_PLAIN, file_list_missing_plain

SECTION_RULE = b"-" * 77 + b"\r\n"
NOBODY = 65534

# Stands in for the command interpreter: notes that the archive step ran.
ARCHIVE_SPY = '#!/bin/sh\nprintf "%s\\n" "$*" >> "$(dirname "$0")/archive-ran"\n'


def file_lines(count):
    """count entry lines of 60 characters, each with a continuation line."""
    for n in range(count):
        yield f"FILE{n:05d}.ZIP {n * 37 % 99999:6d} 03-07-95  ".ljust(60, "x")
        yield f"  more about file {n}"


def make_board(board, listing="ALLFILES.TXT", lists=3, lines=3):
    """zorvane.cfg, mwork/farea.dat and the lists L0.LST, L1.LST ... in board."""
    write_board(board, [((0, f"Area {n}", f"L{n}.LST"), file_lines(lines)) for n in range(lists)],
                name="Fault Board", info="(555) 010-0199", listing=listing)


class Run:
    """One run of the program on tmp/board, with the archive step spied on."""

    def __init__(self, tmp, prefix=(), binary=ZORVANE, timeout=60):
        spy = tmp / "interpreter"
        spy.write_text(ARCHIVE_SPY)
        spy.chmod(0o755)
        done = subprocess.run([*prefix, str(binary)], cwd=tmp / "board",
                              env=program_env({"COMSPEC": spy}),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        self.status, self.out, self.err = done.returncode, done.stdout, done.stderr
        self.archived = (tmp / "archive-ran").exists()


def complete_listing(tmp):
    """The listing of a clean run on a copy of tmp/board."""
    with tempdir() as other:
        shutil.copytree(tmp / "board", other / "board", symlinks=True)
        run = Run(other)
        assert run.status == 0 and run.out.endswith(CLOSING_PLAIN), run.out[-300:]
        return listing_without_clock((other / "board" / "ALLFILES.TXT").read_bytes())


def listing_up_to(full, area):
    """What a run that fails in the given area (counted from 0) leaves of
    the complete listing: header, earlier sections, that area's head lines."""
    end = 0
    for _ in range(area + 1):
        end = full.index(SECTION_RULE, end) + len(SECTION_RULE)
    return full[:end]


class FaultTest(unittest.TestCase):

    def assertEnding(self, run, ending, status=1):
        self.assertEqual(run.status, status, run.out[-300:])
        # One line on standard error after a failed run, nothing after a good one.
        if ending == CLOSING_PLAIN:
            self.assertEqual(run.err, b"")
        else:
            self.assertIsNotNone(diagnostic(run.err), run.err)
        self.assertTrue(run.out.endswith(ending), run.out[-300:])
        self.assertEqual(run.archived, ending == CLOSING_PLAIN,
                         "the archive step ran after a fatal ending, or not after a run")

    def assertListing(self, tmp, expected):
        listing = (tmp / "board" / "ALLFILES.TXT").read_bytes()
        self.assertEqual(listing_without_clock(listing), expected)


@needs_binary
class FullDisk(FaultTest):
    """/dev/full as the listing: a failed write ends the run by the general exit, unless
    it fails while an exit is already closing the files."""

    def test_general_exit_for_a_failed_write(self):
        cases = [
            # 1.7 MB of listing per area overflows the write buffer long
            # before the last area.
            ("during the walk", 20000, False),
            # It all fits the buffer: the close after the footer fails.
            ("at the last close", 2, True),
        ]
        for when, lines, last_area_reached in cases:
            with self.subTest(when), tempdir() as tmp:
                make_board(tmp / "board", listing="/dev/full", lines=lines)
                before = snapshot(tmp / "board", times=False, modes=True)
                run = Run(tmp)
                self.assertEnding(run, GENERAL_PLAIN)
                self.assertEqual(b"\r\nArea 2" in run.out, last_area_reached)
                self.assertNotIn(b"Disk full", run.out)
                self.assertEqual(snapshot(tmp / "board", times=False, modes=True), before)

    def test_close_failing_inside_the_file_list_missing_exit_is_the_untrapped_report(self):
        with tempdir() as tmp:
            make_board(tmp / "board", listing="/dev/full", lines=2)
            (tmp / "board" / "L2.LST").unlink()
            before = snapshot(tmp / "board", times=False, modes=True)
            run = Run(tmp)
            self.assertEqual(snapshot(tmp / "board", times=False, modes=True), before)
        self.assertEqual((run.status, run.archived), (1, False))
        self.assertEqual(diagnostic(run.err), 'error report: Disk full: cannot write the '
                                              'listing "/dev/full": No space left on device')
        # After the last progress row: a line end, the error's text with its
        # location, a line end.  The exit's beep and messages never show.
        report = run.out[run.out.rindex(b"Long\r\n") + len(b"Long\r\n"):]
        self.assertRegex(report, rb"^\r\nDisk full[^\r\n]*\r\n$")
        self.assertNotIn(b"\a", run.out)


@needs_binary
class RefusedFiles(FaultTest):
    """Files the system refuses to an ordinary user (root would ignore the
    permissions, so the program runs as nobody)."""

    def setUp(self):
        self.prefix = self.unprivileged_prefix()
        if self.prefix is None:
            self.skipTest("running as root, and neither setpriv nor runuser can "
                          "drop root's power over file permissions")

    @staticmethod
    def unprivileged_prefix():
        if os.geteuid() != 0:
            return []
        for prefix in (["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"],
                       ["runuser", "-u", "nobody", "--"]):
            if shutil.which(prefix[0]) and subprocess.run(
                    prefix + ["true"], capture_output=True).returncode == 0:
                return prefix
        return None

    def run_refused(self, tmp, refuse):
        """Hands the board to nobody, refuses one thing, runs a copy of the
        binary that nobody can reach."""
        binary = tmp / "zorvane"
        shutil.copy(ZORVANE, binary)
        tmp.chmod(0o777)  # nobody may leave the spy's note
        if os.geteuid() == 0:
            for path in [tmp / "board", *(tmp / "board").rglob("*")]:
                os.lchown(path, NOBODY, NOBODY)
        refuse(tmp / "board")
        before = snapshot(tmp / "board", times=False, modes=True, leave_out={"ALLFILES.TXT"})
        run = Run(tmp, prefix=self.prefix, binary=binary)
        self.assertEqual(snapshot(tmp / "board", times=False, modes=True,
                                      leave_out={"ALLFILES.TXT"}), before)
        return run

    def test_refusals_before_the_walk(self):
        # Each ends the run before a listing is written: an existing one in
        # the board's directory keeps its old text, and nothing is made.
        def no_area_data(board):
            (board / "mwork" / "farea.dat").unlink()
            (board / "mwork").chmod(0o555)

        cases = [
            # (what, ListingPath, how it is refused, ending)
            ("listing in a read-only directory", "OUT\\ALLFILES.TXT",
             lambda board: (board / "OUT").chmod(0o555), GENERAL_PLAIN),
            ("read-only listing file", "ALLFILES.TXT",
             lambda board: (board / "ALLFILES.TXT").chmod(0o444), GENERAL_PLAIN),
            ("unreadable area data file", "ALLFILES.TXT",
             lambda board: (board / "mwork" / "farea.dat").chmod(0o200), GENERAL_PLAIN),
            ("area data file missing, its directory read-only", "ALLFILES.TXT",
             no_area_data, GENERAL_PLAIN),
            ("unreadable zorvane.cfg", "ALLFILES.TXT",
             lambda board: (board / "zorvane.cfg").chmod(0o200), CONFIGURATION_MISSING_PLAIN),
        ]
        for what, listing, refuse, ending in cases:
            with self.subTest(what), tempdir() as tmp:
                make_board(tmp / "board", listing=listing)
                (tmp / "board" / "OUT").mkdir()
                (tmp / "board" / "ALLFILES.TXT").write_bytes(b"old listing\r\n")
                run = self.run_refused(tmp, refuse)
                self.assertEnding(run, ending)
                self.assertEqual((tmp / "board" / "ALLFILES.TXT").read_bytes(),
                                 b"old listing\r\n")
                self.assertEqual(os.listdir(tmp / "board" / "OUT"), [])

    def test_file_list_without_read_permission(self):
        with tempdir() as tmp:
            make_board(tmp / "board")
            full = complete_listing(tmp)
            run = self.run_refused(tmp, lambda board: (board / "L1.LST").chmod(0o200))
            self.assertEnding(run, file_list_missing_plain(b"L1.LST"))
            self.assertListing(tmp, listing_up_to(full, 1))


@needs_binary
class FileListOfTheWrongKind(FaultTest):
    """A file list that is a directory or a FIFO counts as missing, at once."""

    def test_directory_and_fifo(self):
        for kind, make in [("directory", os.mkdir), ("fifo", os.mkfifo)]:
            with self.subTest(kind), tempdir() as tmp:
                make_board(tmp / "board")
                full = complete_listing(tmp)
                (tmp / "board" / "L1.LST").unlink()
                make(tmp / "board" / "L1.LST")
                before = snapshot(tmp / "board", times=False, modes=True,
                                  leave_out={"ALLFILES.TXT"})
                run = Run(tmp, timeout=30)
                self.assertEnding(run, file_list_missing_plain(b"L1.LST"))
                self.assertListing(tmp, listing_up_to(full, 1))
                self.assertEqual(snapshot(tmp / "board", times=False, modes=True,
                                              leave_out={"ALLFILES.TXT"}), before)


@needs_binary
class BoardFilesAsListing(FaultTest):
    """A file this run holds open, however it is spelled, is never written."""

    def test_area_data_file_as_listing(self):
        spellings = ["./mwork/farea.dat", ".\\MWORK\\FAREA.DAT",
                     "mwork/../mwork/farea.dat", "symlink.dat", "hardlink.dat"]
        for listing in spellings:
            with self.subTest(listing), tempdir() as tmp:
                make_board(tmp / "board", listing=listing)
                os.symlink("mwork/farea.dat", tmp / "board" / "symlink.dat")
                os.link(tmp / "board" / "mwork" / "farea.dat", tmp / "board" / "hardlink.dat")
                before = snapshot(tmp / "board", times=False, modes=True)
                run = Run(tmp)
                self.assertEnding(run, GENERAL_PLAIN)
                self.assertEqual(snapshot(tmp / "board", times=False, modes=True), before)

    def test_file_list_that_is_the_listing(self):
        # Copying the listing into itself would never end; and a listing the
        # run created at a file list's path (a mistyped line 5, a dangling
        # link) is removed again, so it is never read as that area's files.
        # (label, the second area's list path, a dangling link to make)
        cases = [("the list in another case", ".\\allfiles.txt", None),
                 ("a dangling link", "LINK.LST", "LINK.LST")]
        for label, list_path, link in cases:
            with self.subTest(label), tempdir() as tmp:
                board = tmp / "board"
                make_board(board, lists=2, listing="LINK.LST" if link else "ALLFILES.TXT")
                mkboard.write_farea(board / "mwork" / "farea.dat", [
                    mkboard.area_record(0, "Area 0", "L0.LST"),
                    mkboard.area_record(0, "Area 1", list_path)])
                if link:
                    os.symlink("GONE.LST", board / link)
                before = snapshot(board, times=False, modes=True)
                run = Run(tmp, timeout=30)
                self.assertEnding(run, file_list_missing_plain(list_path.encode()))
                self.assertEqual(snapshot(board, times=False, modes=True), before)


@needs_binary
class StandardOutputThatFails(FaultTest):
    """Console output never fails the run: the listing is still complete
    and the run ends normally."""

    def test_closed_pipe(self):
        # Far more console output than a pipe holds, so later writes fail.
        with tempdir() as tmp:
            make_board(tmp / "board", lines=4000)
            full = complete_listing(tmp)
            before = snapshot(tmp / "board", times=False, modes=True, leave_out={"ALLFILES.TXT"})
            zorvane = subprocess.Popen([str(ZORVANE)], cwd=tmp / "board",
                                       env=program_env({"COMSPEC": "/bin/true"}),
                                       stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            head = zorvane.stdout.read(10)
            zorvane.stdout.close()
            err = zorvane.stderr.read()
            zorvane.stderr.close()
            status = zorvane.wait(timeout=60)
            self.assertEqual((head, status, err), (b"Zorvane! v", 0, b""))
            self.assertListing(tmp, full)
            self.assertEqual(snapshot(tmp / "board", times=False, modes=True,
                                          leave_out={"ALLFILES.TXT"}), before)

    def test_full_disk(self):
        with tempdir() as tmp, open("/dev/full", "wb") as full_disk:
            make_board(tmp / "board", lines=4000)
            full = complete_listing(tmp)
            done = subprocess.run([str(ZORVANE)], cwd=tmp / "board",
                                  env=program_env({"COMSPEC": "/bin/true"}),
                                  stdin=subprocess.DEVNULL, stdout=full_disk,
                                  stderr=subprocess.PIPE, timeout=60)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertListing(tmp, full)


@needs_binary
class RandomBoardData(FaultTest):
    """Random area data and random file lists: every run ends by itself, by
    its closing lines or a fatal exit, never by a signal."""

    RUNS = 40
    LISTS = ["L0.LST", "L1.LST", "L2.LST"]

    def random_farea(self, rng):
        """Random bytes, or records with random fields that often name one
        of the lists, cut at a random length."""
        if rng.random() < 0.3:
            return rng.randbytes(rng.randrange(0, 6000))
        records = []
        for _ in range(rng.randrange(0, 6)):
            record = bytearray(rng.randbytes(1280) if rng.random() < 0.5 else bytes(1280))
            record[4:6] = rng.choice([b"\0\0", b"\1\0", b"\0\1", rng.randbytes(2)])
            if rng.random() < 0.7:
                record[209:290] = rng.choice(self.LISTS).encode().ljust(81, b"\0")
            records.append(bytes(record))
        data = b"".join(records)
        return data[:rng.randrange(0, len(data) + 1)] if rng.random() < 0.4 else data

    @staticmethod
    def random_list(rng):
        size = rng.randrange(0, 3000)
        if rng.random() < 0.5:
            return rng.randbytes(size)
        return bytes(rng.choice(b"\r\n\0\x1a\t  ABCxyz\xb0\xff") for _ in range(size))

    def test_random_boards(self):
        endings = (CLOSING_PLAIN, GENERAL_PLAIN, b"\r\nClosing all files before exiting...\r\n")
        for seed in range(self.RUNS):
            rng = random.Random(seed)
            with self.subTest(seed=seed), tempdir() as tmp:
                board = tmp / "board"
                (board / "mwork").mkdir(parents=True)
                mkboard.write_config(board, ".", "Random", "Board", "ALLFILES.TXT",
                                     "ALLFILES.ZIP", include_kind1=rng.choice(["YES", "NO"]),
                                     mode=rng.choice(["LONG", "SHORT"]))
                (board / "mwork" / "farea.dat").write_bytes(self.random_farea(rng))
                for name in self.LISTS:
                    (board / name).write_bytes(self.random_list(rng))
                before = snapshot(board, times=False, modes=True, leave_out={"ALLFILES.TXT"})
                run = Run(tmp)
                self.assertIn(run.status, (0, 1), "ended by a signal")
                self.assertEqual(run.err == b"", run.status == 0, run.err)
                if run.status:
                    self.assertIsNotNone(diagnostic(run.err), run.err)
                self.assertTrue(run.out.endswith(endings), run.out[-300:])
                self.assertEqual(run.status == 0, run.out.endswith(CLOSING_PLAIN))
                self.assertEqual(run.archived, run.status == 0)
                self.assertEqual(snapshot(board, times=False, modes=True,
                                              leave_out={"ALLFILES.TXT"}), before)
                listing = (board / "ALLFILES.TXT").read_bytes()
                self.assertTrue(listing.startswith(b"\r\nALLFILES listing for Random Board\r\n"))


if __name__ == "__main__":
    unittest.main()
