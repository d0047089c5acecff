"""zorvane.cfg: the nine lines, the two switches and the endings of a bad file,
seen through the built binary in plain mode."""

import os
import subprocess
import unittest
from pathlib import Path

from harness import (ZORVANE, needs_binary, needs_fixed_clock, program_env, run_plain, snapshot,
                     tempdir, write_board)
from plainrun import (CRLF, INFO, LISTING, NAME, RUN_ENV, area_shown, counts, diagnostic, footer,
                      header, lines_of, run_board, section)
from texts import (BANNER_PLAIN, CLOSING_PLAIN, CONFIGURATION_MISSING_PLAIN, DESCRIPTION_MODE_PLAIN,
                   GENERAL_PLAIN)

NINE = [b".", NAME, b"line three", INFO, LISTING.encode(), b"ALLFILES.ZIP", b"NO",
        b"line eight", b"LONG"]


def config_bytes(lines, end=CRLF):
    return b"".join(line + end for line in lines)


def with_line(number, text):
    lines = list(NINE)
    lines[number - 1] = text
    return config_bytes(lines)


OLD_LISTING = b"old listing\r\n"


def board_that_would_be_written(root):
    """A board the run would change at once: mwork/ without farea.dat (it
    would be created) and an old listing (it would be emptied)."""
    (root / "mwork").mkdir()
    (root / "AREA").mkdir()
    (root / "AREA" / "FILES.LST").write_bytes(lines_of(b"A.ZIP"))
    (root / LISTING).write_bytes(OLD_LISTING)


@needs_binary
class ConfigurationEndings(unittest.TestCase):
    """Each ending: its exact output after the banner, status 1, and no file
    created or changed.  A case's config is the file's bytes, None for no
    file, or a function that makes something else at its path."""

    MISSING = ("cannot open the configuration file \"zorvane.cfg\": {why}; it is looked for"
               " in the current directory, {cwd}")
    NINE_LINES = "; it must have nine lines"
    LF_ALONE = "; its lines must end with CR LF, and this file's lines end with LF alone"
    MODE = ('zorvane.cfg line 9 reads "{}"; it must read LONG or SHORT'
            ' (upper or lower case, nothing else on the line)')

    # (label, config, ending on standard output, the line on standard error)
    CASES = [
        ("no zorvane.cfg", None, CONFIGURATION_MISSING_PLAIN,
         MISSING.format(why="No such file or directory", cwd="{cwd}")),
        ("zorvane.cfg is a directory", os.mkdir, CONFIGURATION_MISSING_PLAIN,
         MISSING.format(why="not a regular file", cwd="{cwd}")),
        ("zorvane.cfg is a FIFO", os.mkfifo, CONFIGURATION_MISSING_PLAIN,
         MISSING.format(why="not a regular file", cwd="{cwd}")),
        ("zorvane.cfg links to /dev/zero", lambda path: os.symlink("/dev/zero", path),
         CONFIGURATION_MISSING_PLAIN, MISSING.format(why="not a regular file", cwd="{cwd}")),
        ("empty file", b"", GENERAL_PLAIN, "zorvane.cfg ends before its first line" + NINE_LINES),
        ("Ctrl-Z first", b"\x1a" + config_bytes(NINE), GENERAL_PLAIN,
         "zorvane.cfg ends before its first line at a Ctrl-Z byte" + NINE_LINES),
        ("eight lines, the eighth LONG", config_bytes(NINE[:7] + [b"LONG"]), GENERAL_PLAIN,
         "zorvane.cfg ends after line 8" + NINE_LINES),
        ("Ctrl-Z before line 9", config_bytes(NINE[:8]) + b"\x1aLONG\r\n", GENERAL_PLAIN,
         "zorvane.cfg ends after line 8 at a Ctrl-Z byte" + NINE_LINES),
        ("line feeds alone", config_bytes(NINE, end=b"\n"), GENERAL_PLAIN,
         "zorvane.cfg ends after line 1" + LF_ALONE),
        ("line feeds alone from line 4 on", config_bytes(NINE[:3]) + config_bytes(NINE[3:], b"\n"),
         GENERAL_PLAIN, "zorvane.cfg ends after line 4" + LF_ALONE),
        # Every line ends with CR LF; a line feed before one joins line 9 to 8.
        ("a line feed before line 8's CR LF",
         config_bytes(NINE[:7] + [NINE[7] + b"\n", NINE[8]]), GENERAL_PLAIN,
         "zorvane.cfg ends after line 8" + NINE_LINES + ", and a line feed right before a"
         " line's CR LF joins the next line to that one"),
        # Two lines, then a Ctrl-Z at byte 26 ends the file.
        ("binary garbage", bytes(range(256)) * 8, GENERAL_PLAIN,
         "zorvane.cfg ends after line 2 at a Ctrl-Z byte" + NINE_LINES),
        ("high bytes, no line end", b"\xff\xfe\x80" * 500, GENERAL_PLAIN,
         "zorvane.cfg ends after line 1" + NINE_LINES),
        ("line 2 longer than a text", with_line(2, b"N" * 32768), GENERAL_PLAIN,
         "zorvane.cfg line 2 is longer than 32767 bytes"),
        ("line 9 MEDIUM", with_line(9, b"MEDIUM"), DESCRIPTION_MODE_PLAIN, MODE.format("MEDIUM")),
        ("line 9 LONG and a space", with_line(9, b"LONG "), DESCRIPTION_MODE_PLAIN,
         MODE.format("LONG ")),
        ("line 9 a space and LONG", with_line(9, b" LONG"), DESCRIPTION_MODE_PLAIN,
         MODE.format(" LONG")),
        ("line 9 L", with_line(9, b"L"), DESCRIPTION_MODE_PLAIN, MODE.format("L")),
        ("line 9 LONGER", with_line(9, b"LONGER"), DESCRIPTION_MODE_PLAIN, MODE.format("LONGER")),
        ("line 9 empty", with_line(9, b""), DESCRIPTION_MODE_PLAIN, MODE.format("")),
        # A control byte is written so that the diagnostic stays one line.
        ("line 9 SHORT and a tab", with_line(9, b"SHORT\t"), DESCRIPTION_MODE_PLAIN,
         MODE.format("SHORT\\x09")),
        # Board text never drives the terminal: C1 bytes outside UTF-8 and
        # an invisible byte-order mark are shown; other UTF-8 stays.
        ("line 9 with a BOM, CSI and UTF-8", with_line(9, b"\xef\xbb\xbfLONG\x9b2J \xc3\xa9"),
         DESCRIPTION_MODE_PLAIN, MODE.format("\\xEF\\xBB\\xBFLONG\\x9b2J \u00e9")),
        ("line 9 MEDIUM without line end", config_bytes(NINE[:8]) + b"MEDIUM",
         DESCRIPTION_MODE_PLAIN, MODE.format("MEDIUM")),
    ]

    def test_endings(self):
        for label, config, ending, said in self.CASES:
            with self.subTest(label), tempdir() as root:
                board_that_would_be_written(root)
                if callable(config):
                    config(root / "zorvane.cfg")
                elif config is not None:
                    (root / "zorvane.cfg").write_bytes(config)
                before = snapshot(root, times=True, modes=False)
                status, out, err = run_plain(root, env=RUN_ENV, timeout=20)
                self.assertEqual(out, BANNER_PLAIN + ending)
                self.assertEqual((status, diagnostic(err)),
                                 (1, said.replace("{cwd}", os.path.realpath(root))))
                self.assertEqual(snapshot(root, times=True, modes=False), before)

    def test_current_directory_removed(self):
        with tempdir() as root:
            done = subprocess.run(["sh", "-c", 'mkdir gone && cd gone && rmdir ../gone && exec "$0"',
                                   str(ZORVANE)], cwd=root, env=program_env(RUN_ENV),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
            self.assertEqual((done.returncode, done.stdout),
                             (1, BANNER_PLAIN + CONFIGURATION_MISSING_PLAIN))
            self.assertEqual(diagnostic(done.stderr), self.MISSING.format(
                why="No such file or directory", cwd="which has been removed"))

    def test_bbs_directory_is_used_as_it_stands(self):
        # C:\BBS\ gives C:\BBS\\mwork\farea.dat; with no drive mapping and no
        # such directory here it cannot be opened; an empty line 1 names
        # \mwork\farea.dat at the root.
        for line1 in [b"C:\\BBS\\", b"C:\\BBS", b""]:
            with self.subTest(line1=line1), tempdir() as root:
                if line1 == b"" and Path("/mwork").exists():
                    self.skipTest("this machine has a /mwork directory")
                board_that_would_be_written(root)
                (root / "zorvane.cfg").write_bytes(with_line(1, line1))
                before = snapshot(root, times=True, modes=False)
                status, out, err = run_plain(root, env=dict(RUN_ENV, DOS_DRIVE_C=None))
                self.assertEqual((status, out), (1, BANNER_PLAIN + GENERAL_PLAIN))
                path = line1.decode() + "\\mwork\\farea.dat"
                # The drive that nothing maps is named with its variable.
                unmapped = ("; drive C: is not mapped: set DOS_DRIVE_C to its host directory"
                            if line1 else "")
                self.assertEqual(diagnostic(err), 'cannot open the area data file "{}" ({}): '
                                 "No such file or directory{}".format(
                                     path, path.replace("\\", "/"), unmapped))
                self.assertEqual(snapshot(root, times=True, modes=False), before)


@needs_fixed_clock
class ConfigurationValues(unittest.TestCase):
    """Accepted files: the whole listing and output show what each line did."""

    AREAS = [((0, "Open Area", "OPEN\\FILES.LST"),
              lines_of(b"A.ZIP  First", b"  more about A", b"B.ZIP  Second")),
             ((1, "Kind One", "KIND1\\FILES.LST"), lines_of(b"K.ZIP  Hidden"))]

    def expected(self, include_kind1, long_mode, name=NAME, info=INFO):
        mode = b"Long" if long_mode else b"Short"
        open_lines = [b"A.ZIP  First", b"  more about A", b"B.ZIP  Second"]
        if not long_mode:
            del open_lines[1]
        listing = header(name, info) + section(b"Open Area", open_lines)
        out = BANNER_PLAIN + area_shown(b"Open Area", b"OPEN\\FILES.LST", 0, mode) + counts(1, 2)
        if include_kind1:
            listing += section(b"Kind One", [b"K.ZIP  Hidden"])
            out += area_shown(b"Kind One", b"KIND1\\FILES.LST", 1, mode) + counts(3, 3)
        listing += footer(2 if include_kind1 else 1, 3 if include_kind1 else 2, name, info)
        return listing, out + CLOSING_PLAIN

    def run_case(self, config):
        with tempdir() as root:
            write_board(root, self.AREAS)
            (root / "zorvane.cfg").write_bytes(config)
            status, out, err = run_board(root)
            listing = (root / LISTING).read_bytes()
        self.assertEqual((status, err), (0, b""))
        return listing, out

    def test_switches(self):
        # (line 7, line 9, kind-1 areas listed, LONG)
        cases = [(b"yes", b"LONG", True, True), (b"Yes", b"LONG", True, True),
                 (b"YES", b"LONG", True, True), (b"YE\0S", b"LONG", True, True),
                 (b"NO", b"LONG", False, True), (b"no", b"LONG", False, True),
                 (b"Y", b"LONG", False, True), (b"YES ", b"LONG", False, True),
                 (b" YES", b"LONG", False, True), (b"", b"LONG", False, True),
                 (b"YES", b"long", True, True), (b"YES", b"Long", True, True),
                 (b"YES", b"LO\0NG", True, True),
                 (b"NO", b"short", False, False), (b"YES", b"Short", True, False),
                 (b"YES", b"SHORT", True, False)]
        for line7, line9, include, long_mode in cases:
            with self.subTest(line7=line7, line9=line9):
                lines = list(NINE)
                lines[6], lines[8] = line7, line9
                listing, out = self.run_case(config_bytes(lines))
                self.assertEqual((listing, out), self.expected(include, long_mode))

    def test_nothing_after_line_nine_is_read(self):
        nine = config_bytes(NINE)
        cases = [("ninth line without line end", nine[:-2]),
                 ("Ctrl-Z right after LONG", nine[:-2] + b"\x1aMEDIUM\r\n"),
                 ("a tenth line", nine + b"MEDIUM\r\n"),
                 ("a Ctrl-Z and garbage", nine + b"\x1a" + bytes(range(256))),
                 # Over the length of a text: reading it would end the run.
                 ("a tenth line of 40,000 bytes", nine + b"X" * 40000)]
        for label, config in cases:
            with self.subTest(label):
                self.assertEqual(self.run_case(config), self.expected(False, True))

    def test_title_lines_keep_the_lines_as_read(self):
        # (line 2, line 4, BoardName and BoardInfo as the listing shows them)
        cases = [(b"  Spaced Board  ", b"  info  ", b"  Spaced Board  ", b"  info  "),
                 (b"My\0 Board\t", b"\tInfo\0 ", b"My Board\t", b"\tInfo "),
                 (b"\xb0\xdb Board", b"line \x07 bell", b"\xb0\xdb Board", b"line \x07 bell")]
        for line2, line4, name, info in cases:
            with self.subTest(line2=line2, line4=line4):
                lines = list(NINE)
                lines[1], lines[3] = line2, line4
                listing, out = self.run_case(config_bytes(lines))
                self.assertEqual((listing, out), self.expected(False, True, name, info))

    def test_empty_title_lines(self):
        lines = list(NINE)
        lines[1] = lines[3] = b""
        listing, _ = self.run_case(config_bytes(lines))
        rows = listing.split(CRLF)
        self.assertEqual(rows[1], b"ALLFILES listing for  ")
        self.assertEqual(rows[-4], b" * ")

    def test_any_text_on_lines_three_and_eight(self):
        for text in [b"", b"YES", b"MEDIUM", b"\x1b[2J", b"\xff" * 300]:
            with self.subTest(text=text):
                lines = list(NINE)
                lines[2] = lines[7] = text
                self.assertEqual(self.run_case(config_bytes(lines)),
                                 self.expected(False, True))


if __name__ == "__main__":
    unittest.main()
