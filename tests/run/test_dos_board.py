"""A board copied from DOS: drive letters and upper-case names in the board's
data, lower-case names on disk. Run with DOS_DRIVE_C, it must list exactly as
the same board written with host paths, and bad paths must end as missing
files do."""

import shutil
import subprocess
import sys
import unittest

from harness import (SAMPLE_BOARD, SOURCE, diagnostic, needs_fixed_clock, run_fixed_clock,
                     tempdir)
from texts import GENERAL_PLAIN, THANK_YOU, file_list_missing_plain

DOS_BOARD = SOURCE / "examples" / "dosboard"
GENERATOR = DOS_BOARD / "make-dosboard.py"
RUN_ENV = {"COMSPEC": "/bin/true"}
def tree(root):
    """Relative path -> bytes (files) or None (directories) under root."""
    return {str(p.relative_to(root)): (p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*"))}


def first_lines(data, count):
    return b"".join(line + b"\r\n" for line in data.split(b"\r\n")[:count])


class CommittedDosBoard(unittest.TestCase):

    def test_matches_its_generator(self):
        with tempdir() as out:
            subprocess.run([sys.executable, str(GENERATOR), str(out)], check=True)
            generated = tree(out / "c")
        self.assertEqual(tree(DOS_BOARD / "c"), generated,
                         "examples/dosboard is stale: run examples/dosboard/make-dosboard.py")

    def test_is_laid_out_as_copied_from_dos(self):
        names = [p.name for p in (DOS_BOARD / "c").rglob("*")]
        self.assertEqual([n for n in names if n != n.lower()], [])
        farea = (DOS_BOARD / "c" / "tribbs" / "mwork" / "farea.dat").read_bytes()
        paths = [farea[at + 209:at + 290].split(b"\0")[0] for at in range(0, len(farea), 1280)]
        self.assertTrue(paths)
        for path in paths:
            self.assertTrue(path.startswith(b"C:\\TRIBBS\\FILES\\"), path)
            self.assertEqual(path, path.upper())


@needs_fixed_clock
class RunsOnTheDosBoard(unittest.TestCase):

    def setUp(self):
        self._dir = tempdir()
        self.root = self._dir.__enter__()
        self.addCleanup(self._dir.__exit__, None, None, None)
        self.drive = self.root / "dos" / "c"
        self.tribbs = self.drive / "tribbs"
        shutil.copytree(DOS_BOARD / "c", self.drive)

    def host_listing(self):
        """The listing of examples/board, the same board with host paths."""
        host = self.root / "host"
        shutil.copytree(SAMPLE_BOARD, host)
        status, out, err = run_fixed_clock(host, env=RUN_ENV)
        self.assertEqual((status, err), (0, b""), out[-300:])
        return (host / "ALLFILES.TXT").read_bytes()

    def run_dos(self, drive=None, **env):
        """Run in c/tribbs with DOS_DRIVE_C (the copy's c unless given)."""
        env = dict(RUN_ENV, DOS_DRIVE_C=self.drive if drive is None else drive, **env)
        return run_fixed_clock(self.tribbs, env=env)

    def set_listing_path(self, path):
        cfg = self.tribbs / "zorvane.cfg"
        lines = cfg.read_bytes().split(b"\r\n")
        lines[4] = path
        cfg.write_bytes(b"\r\n".join(lines))

    def set_first_list_path(self, path):
        farea = self.tribbs / "mwork" / "farea.dat"
        data = bytearray(farea.read_bytes())
        data[209:290] = path.ljust(81, b"\0")
        farea.write_bytes(bytes(data))

    def test_listing_equals_the_host_board_listing(self):
        expected = self.host_listing()
        before = tree(self.drive)
        drives = [("absolute", self.drive), ("with a trailing slash", f"{self.drive}/"),
                  ("relative to c/tribbs", "..")]
        for label, drive in drives:
            with self.subTest(label):
                (self.tribbs / "ALLFILES.TXT").unlink(missing_ok=True)
                status, out, err = self.run_dos(drive)
                self.assertEqual((status, err), (0, b""), out[-300:])
                # A new listing keeps the spelling given; the screen shows the
                # list paths as the board spells them.
                self.assertEqual((self.tribbs / "ALLFILES.TXT").read_bytes(), expected)
                self.assertIn(b"\r\nC:\\TRIBBS\\FILES\\GAMES\\FILES.LST ", out)
                self.assertTrue(out.endswith(THANK_YOU.encode() + b"\r\n"))
                after = tree(self.drive)
                del after["tribbs/ALLFILES.TXT"]
                self.assertEqual(after, before)

    def test_listing_in_another_case_is_rewritten(self):
        expected = self.host_listing()
        self.set_listing_path(b"C:\\TRIBBS\\ALLFILES.TXT")
        (self.tribbs / "allfiles.txt").write_bytes(b"old listing\r\n" * 1000)
        status, out, err = self.run_dos()
        self.assertEqual((status, err), (0, b""), out[-300:])
        self.assertEqual((self.tribbs / "allfiles.txt").read_bytes(), expected)
        self.assertFalse((self.tribbs / "ALLFILES.TXT").exists())

    def test_bad_list_paths_end_through_the_missing_list_exit(self):
        head = first_lines(self.host_listing(), 9)  # the header and the first section's head
        support = self.tribbs / "files" / "support"
        cases = [
            ("a path of only the drive", b"C:", None),
            ("the drive's root", b"C:\\", None),
            ("a file where a directory is expected",
             b"C:\\TRIBBS\\FILES\\SUPPORT\\FILES.LST\\FILES.LST", None),
            ("an unmapped drive", b"D:\\TRIBBS\\FILES\\SUPPORT\\FILES.LST", None),
            # Support sorts before support, so its missing list is the one opened.
            ("two names differing only in case", b"C:\\TRIBBS\\FILES\\SUPPORT\\FILES.LST",
             support.parent / "Support"),
        ]
        for label, path, clash in cases:
            with self.subTest(label):
                if clash:
                    clash.mkdir()
                self.set_first_list_path(path)
                before = tree(self.root)
                status, out, err = self.run_dos()
                self.assertEqual(status, 1, out[-300:])
                self.assertTrue(diagnostic(err).startswith(
                    f'cannot open the file list "{path.decode()}"'), err)
                self.assertTrue(out.endswith(file_list_missing_plain(path)), out[-300:])
                listing = self.tribbs / "ALLFILES.TXT"
                self.assertEqual(listing.read_bytes(), head)
                listing.unlink()
                self.assertEqual(tree(self.root), before, "a file was created")
                if clash:
                    clash.rmdir()

    def test_bad_drives_end_through_the_general_exit(self):
        (self.root / "a-file").write_bytes(b"not a directory\r\n")
        cases = [
            ("DOS_DRIVE_C unset", None),
            ("DOS_DRIVE_C empty", ""),
            ("DOS_DRIVE_C naming a missing directory", self.root / "nowhere"),
            ("DOS_DRIVE_C in another case", self.root / "DOS" / "C"),
            ("DOS_DRIVE_C naming a file", self.root / "a-file"),
        ]
        before = tree(self.root)
        for label, drive in cases:
            with self.subTest(label):
                env = dict(RUN_ENV, DOS_DRIVE_C=drive)
                status, out, err = run_fixed_clock(self.tribbs, env=env)
                self.assertEqual(status, 1, out[-300:])
                self.assertTrue(diagnostic(err).startswith(
                    'cannot open the area data file "C:\\TRIBBS\\mwork\\farea.dat"'), err)
                self.assertTrue(out.endswith(GENERAL_PLAIN), out[-300:])
                self.assertEqual(tree(self.root), before, "a file was created")


if __name__ == "__main__":
    unittest.main()
