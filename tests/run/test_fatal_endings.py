"""The fatal endings met after the configuration has been read: their exact
output in plain mode, status 1, what the listing keeps, and that the archive
step never runs after them."""

import os
import unittest

from harness import mkboard, needs_fixed_clock, snapshot, tempdir, write_board
from plainrun import (LISTING, area_shown, counts, diagnostic, farea_path, header, lines_of,
                      run_board, section, section_head)
from texts import BANNER_PLAIN, CLOSING_PLAIN, GENERAL_PLAIN, file_list_missing_plain

OLD_LISTING = b"old listing\r\n"


def numbered_area(i):
    return (0, f"Area {i}", f"A{i}\\FILES.LST"), lines_of(b"FILE%d.ZIP" % i)


def first_two_shown():
    """Output and listing of areas 0 and 1, finished before area 2 fails."""
    out = BANNER_PLAIN
    listing = header()
    for i in range(2):
        out += area_shown(b"Area %d" % i, b"A%d\\FILES.LST" % i, i) + counts(i + 1, i + 1)
        listing += section(b"Area %d" % i, [b"FILE%d.ZIP" % i])
    return out, listing


class Endings(unittest.TestCase):

    def setUp(self):
        self.root = self.enterContext(tempdir())

    def marking_interpreter(self, root):
        """A COMSPEC beside root that only leaves a mark when it runs."""
        marker = root.parent / (root.name + ".archived")
        comspec = root.parent / (root.name + ".comspec")
        comspec.write_text(f"#!/bin/sh\ntouch '{marker}'\n")
        comspec.chmod(0o755)
        return comspec, marker

    def run_failing(self, root):
        """Run with the marking interpreter, so an archive step after the
        ending would show; returns stdout (and keeps the diagnostic in
        self.said)."""
        comspec, marker = self.marking_interpreter(root)
        status, out, err = run_board(root, env={"COMSPEC": comspec}, timeout=20)
        self.said = diagnostic(err)
        self.assertEqual(status, 1, out[-300:])
        self.assertIsNotNone(self.said, err)
        self.assertFalse(marker.exists(), "the archive step ran after a fatal ending")
        return out

    def case_root(self, label):
        root = self.root / label.replace(" ", "_").replace("/", "_")
        root.mkdir()
        return root


@needs_fixed_clock
class MissingListExit(Endings):
    """The file-list-missing exit for the third of four listed areas: the listing keeps the header,
    two sections and the third's head lines; the area has been shown."""

    MISSING = "No such file or directory"
    NOT_REGULAR = "not a regular file"

    # (label, list path, what makes it, its host path, the reason given)
    CASES = [
        ("missing file", b"A2\\FILES.LST", None, "A2/FILES.LST", MISSING),
        ("missing directory", b"NODIR\\FILES.LST", None, "NODIR/FILES.LST", MISSING),
        ("missing, 80 characters", b"M" * 70 + b"\\FILES.LST", None, "M" * 70 + "/FILES.LST",
         MISSING),
        ("empty path", b"", None, "", "the path is empty"),
        ("a directory", b"LISTDIR", os.mkdir, "LISTDIR", NOT_REGULAR),
        ("a FIFO", b"FIFO.LST", os.mkfifo, "FIFO.LST", NOT_REGULAR),
        ("a dangling symlink", b"LINK.LST", lambda path: os.symlink("nowhere.lst", path),
         "LINK.LST", MISSING),
        ("the listing itself", LISTING.encode(), None, LISTING, "it is the listing being written"),
        ("the listing spelt otherwise", b".\\allfiles.txt", None, "./" + LISTING,
         "it is the listing being written"),
        ("a device", b"/dev/null", None, "/dev/null", NOT_REGULAR),
    ]

    def test_file_list_missing_exit(self):
        shown, kept = first_two_shown()
        for label, path, setup, host, why in self.CASES:
            with self.subTest(label):
                root = self.case_root(label)
                areas = [numbered_area(i) for i in range(4)]
                areas[2] = ((0, "Area 2", path), None)
                write_board(root, areas)
                if setup:
                    setup(root / path.decode())
                out = self.run_failing(root)
                self.assertEqual(out, shown + area_shown(b"Area 2", path, 2)
                                 + file_list_missing_plain(path))
                if why == "it is the listing being written":
                    # The run made it at a file list's path: it goes again.
                    self.assertFalse((root / LISTING).exists())
                else:
                    self.assertEqual((root / LISTING).read_bytes(), kept + section_head(b"Area 2"))
                if not path:
                    self.assertIn(b"\r\nFATAL ERROR!  not found!\r\n", out)
                host = "" if host == path.decode() else f" ({host})"
                self.assertEqual(self.said,
                                 f'cannot open the file list "{path.decode()}"{host}: {why}')


@needs_fixed_clock
class GeneralExitDuringTheWalk(Endings):

    def test_path_field_without_zero_byte(self):
        # Third of five: nothing of it is shown or written.
        root = self.case_root("no zero byte")
        areas = [numbered_area(i) for i in range(5)]
        areas[2] = (mkboard.area_record(0, "Bad", "", path_field=b"P" * 81), None)
        write_board(root, areas)
        shown, kept = first_two_shown()
        self.assertEqual(self.run_failing(root), shown + GENERAL_PLAIN)
        self.assertEqual((root / LISTING).read_bytes(), kept)

    def test_line_longer_than_a_text(self):
        # The entry before it is kept; the long line ends the run.
        root = self.case_root("long line")
        areas = [numbered_area(i) for i in range(3)]
        areas[2] = (areas[2][0], lines_of(b"A.ZIP", b"X" * 32768, b"B.ZIP"))
        write_board(root, areas)
        shown, kept = first_two_shown()
        self.assertEqual(self.run_failing(root),
                         shown + area_shown(b"Area 2", b"A2\\FILES.LST", 2) + counts(3, 3)
                         + GENERAL_PLAIN)
        self.assertEqual((root / LISTING).read_bytes(), kept + section(b"Area 2", [b"A.ZIP"]))


@needs_fixed_clock
class GeneralExitBeforeTheListing(Endings):
    """The general exit while the area data file or the listing is opened: no file is
    created or changed, farea.dat and an old listing included."""

    def board(self, root, listing=LISTING):
        write_board(root, [numbered_area(i) for i in range(2)], listing=listing)
        (root / LISTING).write_bytes(OLD_LISTING)

    def missing_mwork(self, root):
        self.board(root)
        for name in os.listdir(root / "mwork"):
            os.remove(root / "mwork" / name)
        os.rmdir(root / "mwork")

    def area_file_is_a_directory(self, root):
        self.board(root)
        os.remove(farea_path(root))
        farea_path(root).mkdir()

    def area_file_links_to_a_device(self, root):
        self.board(root)
        os.remove(farea_path(root))
        os.symlink("/dev/zero", farea_path(root))

    def listing_spelt(self, spelling):
        return lambda root: self.board(root, listing=spelling)

    def listing_linked(self, make_link):
        def setup(root):
            self.board(root, listing="FAREA.LNK")
            make_link(farea_path(root), root / "FAREA.LNK")
        return setup

    def listing_is_a_fifo_nobody_reads(self, root):
        self.board(root, listing="LISTING.FIFO")
        os.mkfifo(root / "LISTING.FIFO")

    def test_general_exit(self):
        cases = [("mwork missing", self.missing_mwork),
                 ("listing a FIFO nobody reads", self.listing_is_a_fifo_nobody_reads),
                 ("farea.dat a directory", self.area_file_is_a_directory),
                 ("farea.dat links to /dev/zero", self.area_file_links_to_a_device),
                 ("listing in a missing directory", self.listing_spelt("NODIR\\ALLFILES.TXT")),
                 ("listing a directory", self.listing_spelt("mwork")),
                 ("listing path empty", self.listing_spelt("")),
                 ("listing is farea.dat as spelt", self.listing_spelt(".\\mwork\\farea.dat")),
                 ("listing ./mwork/farea.dat", self.listing_spelt("./mwork/farea.dat")),
                 ("listing mwork\\farea.dat", self.listing_spelt("mwork\\farea.dat")),
                 ("listing in other case", self.listing_spelt("MWORK\\FAREA.DAT")),
                 ("listing through a symlink", self.listing_linked(os.symlink)),
                 ("listing through a hard link", self.listing_linked(os.link))]
        for label, setup in cases:
            with self.subTest(label):
                root = self.case_root(label)
                setup(root)
                before = snapshot(root, times=True, modes=False)
                self.assertEqual(self.run_failing(root), BANNER_PLAIN + GENERAL_PLAIN)
                self.assertEqual(snapshot(root, times=True, modes=False), before)

    def test_a_good_board_reaches_the_closing_lines(self):
        # The same board with a sound listing path: status 0, the interpreter
        # runs, so its mark is a fair test of the endings above.
        root = self.case_root("good")
        self.board(root)
        comspec, marker = self.marking_interpreter(root)
        status, out, err = run_board(root, env={"COMSPEC": comspec})
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.endswith(CLOSING_PLAIN))
        self.assertTrue(marker.exists())
        self.assertNotEqual((root / LISTING).read_bytes(), OLD_LISTING)


@needs_fixed_clock
@unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full on this host")
class FullDisk(Endings):
    """A listing on /dev/full: every write of it fails with the disk full."""

    def test_listing_cannot_be_written(self):
        # The general exit, when the failing write comes depends on buffering; the
        # last chance is the close after the footer.
        root = self.case_root("full")
        write_board(root, [numbered_area(0)], listing="/dev/full")
        out = self.run_failing(root)
        self.assertTrue(out.startswith(BANNER_PLAIN), out)
        self.assertTrue(out.endswith(GENERAL_PLAIN), out)
        self.assertNotIn(CLOSING_PLAIN, out)
        self.assertEqual(self.said, 'cannot write the listing "/dev/full": No space left on device')

    def test_full_disk_while_an_exit_closes_the_files(self):
        # The file-list-missing exit's closing of files writes out the header and head lines
        # (less than any buffer holds) and fails: the untrapped-error report
        # instead of the file-list-missing exit's messages.
        root = self.case_root("full file-list-missing exit")
        write_board(root, [((0, "Area 0", "MISSING.LST"), None)], listing="/dev/full")
        out = self.run_failing(root)
        shown = BANNER_PLAIN + area_shown(b"Area 0", b"MISSING.LST", 0)
        self.assertTrue(out.startswith(shown + b"\r\nDisk full"), out)
        self.assertTrue(out.endswith(b"\r\n"), out)
        self.assertEqual(out.count(b"\r\n", len(shown)), 2, out)
        self.assertNotIn(b"FATAL ERROR!", out)
        self.assertNotIn(b"\a", out)
        self.assertEqual(self.said, 'error report: Disk full: '
                                    'cannot write the listing "/dev/full": No space left on device')


if __name__ == "__main__":
    unittest.main()
