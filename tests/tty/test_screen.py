"""The program's screen in a real 80 x 25 terminal (tmux): the banner, the
configuration endings, the progress rows, the closing lines, CP437 glyphs,
and the terminal as the program leaves it.

The expected screen is drawn on a Canvas by the rules of the display (where
each text goes, in which colour), then compared cell by cell with what tmux
shows.  The helpers here are shared with test_archive_screen.
"""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "run"))
from harness import ZORVANE, mkboard, needs_binary, program_env, tempdir  # noqa: E402

import ttyscreen  # noqa: E402

needs_tmux = unittest.skipUnless(shutil.which("tmux"), "needs tmux")

BANNER = "Zorvane! v1.2"
SUBTITLE = "- ALLFILES list maker for TriBBS Bulletin Board Systems"
EXIT_A = "FATAL ERROR! Zorvane.cfg not found!"
EXIT_B = ("FATAL ERROR! Check your config file! See Zorvane.doc for more info.",
          "Ensure config file is setup correctly.")
MODE_ENDING = "must specify long or short file descriptions in config file!"


def tty_env(env=None):
    """A UTF-8 locale, and an archive step that does nothing unless env
    says otherwise."""
    settings = {"COMSPEC": "/bin/true", "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None}
    settings.update(env or {})
    return program_env(settings)


def run_tty(cwd, env=None):
    """Run the binary to its end in tmux; returns the ttyscreen Result."""
    return ttyscreen.run([str(ZORVANE)], cwd=cwd, env=tty_env(env), timeout=60)


class Canvas:
    """The screen a run must leave: characters and PC colours by position.
    A colour of None is not checked; nor is the colour of a blank."""

    def __init__(self):
        self.cells = [[(" ", None)] * 80 for _ in range(25)]

    def put(self, row, col, text, colour):
        """Texts wrap at column 80 as the console does."""
        for ch in text:
            if col > 80:
                row, col = row + 1, 1
            self.cells[row - 1][col - 1] = (ch, colour)
            col += 1
        return self

    def scroll(self, top, bottom):
        """Rows top+1 to bottom move up one row; row bottom becomes blank."""
        del self.cells[top - 1]
        self.cells.insert(bottom - 1, [(" ", None)] * 80)
        return self

    def rows(self):
        return ["".join(ch for ch, _ in row) for row in self.cells]

    def __str__(self):
        return "\n".join(f"{n:2}|{row}|" for n, row in enumerate(self.rows(), 1))


def put_diagnostic(canvas, row, text):
    """The line a failed run leaves on standard error, here the terminal,
    written once the terminal is usable again; returns the row after it."""
    line = "zorvane: " + text
    canvas.put(row, 1, line, None)
    return row + (len(line) + 79) // 80


def banner(canvas=None):
    canvas = canvas or Canvas()
    return canvas.put(1, 1, BANNER, 15).put(2, 1, SUBTITLE, 11)


def show_area(canvas, name, path, done, mode="Long"):
    """What ShowArea draws: a path and its 19 spaces that do not fit after
    column 22 start on row 7 at column 1."""
    canvas.put(5, 1, "Processing file area: ", 15).put(5, 23, name.ljust(41), 11)
    canvas.put(6, 1, "Processing file list: ", 15)
    shown = path + " " * 19
    if len(shown) > 80 - 22:
        canvas.put(7, 1, shown, 9)
    else:
        canvas.put(6, 23, shown, 9)
    canvas.put(7, 4, "# Areas processed:", 15).put(7, 22, f" {done} ", 10)
    canvas.put(7, 49, "File Desc:", 15).put(7, 60, mode, 13)
    return canvas


def show_file_count(canvas, total):
    return canvas.put(7, 28, "Total files:", 15).put(7, 40, f" {total} ", 12)


def closing_lines(canvas):
    return canvas.put(23, 3, "  Done! ", 10).put(23, 12, "Thank you for using Zorvane!", 15)


def write_board(root, areas, mode="LONG"):
    """areas: (name bytes, list path str, entry count) of kind 0, each entry
    line followed by one continuation line."""
    records = []
    for name, path, entries in areas:
        records.append(mkboard.area_record(0, name, path))
        lines = []
        for i in range(entries):
            lines += [f"FILE{i}.ZIP   1024 03-07-95  File number {i}", "  more text"]
        mkboard.write_list(mkboard.host_path(root, path), lines)
    mkboard.write_farea(root / "mwork" / "farea.dat", records)
    mkboard.write_config(root, ".", "Screen Board", "Sysop: Ann", "ALLFILES.TXT",
                         "ALLFILES.ZIP", mode=mode)


class ScreenTest(unittest.TestCase):

    def setUp(self):
        self._tmp = tempdir()
        self.tmp = self._tmp.__enter__()
        self.addCleanup(self._tmp.__exit__, None, None, None)

    def assertScreen(self, screen, canvas):
        self.assertEqual(screen.rows, canvas.rows(), f"\n{screen}\nexpected:\n{canvas}")
        wrong = [(row, col, ch, colour, screen.colour_of(row, col))
                 for row, cells in enumerate(canvas.cells, 1)
                 for col, (ch, colour) in enumerate(cells, 1)
                 if ch != " " and colour is not None and screen.colour_of(row, col) != colour]
        self.assertEqual(wrong, [], f"(row, col, char, colour, shown)\n{screen}")

    def assertLeftUsable(self, screen, cursor):
        self.assertEqual(screen.cursor, cursor, screen)
        self.assertEqual(screen.scroll_region, (1, 25))
        self.assertTrue(screen.cursor_visible)


@needs_binary
@needs_tmux
class Endings(ScreenTest):

    def test_configuration_endings(self):
        nine = [b".", b"Board", b"", b"Info", b"ALLFILES.TXT", b"ALLFILES.ZIP", b"NO", b""]
        # (label, zorvane.cfg bytes or None, message rows after the empty row 3,
        # the diagnostic below them)
        cases = [
            ("missing", None, [(EXIT_A, 7)],
             'cannot open the configuration file "zorvane.cfg": No such file or directory;'
             ' it is looked for in the current directory, {cwd}'),
            ("eight lines", b"".join(line + b"\r\n" for line in nine), [(t, 7) for t in EXIT_B],
             "zorvane.cfg ends after line 8; it must have nine lines"),
            ("MEDIUM", b"".join(line + b"\r\n" for line in nine + [b"MEDIUM"]),
             [(MODE_ENDING, 14)],
             'zorvane.cfg line 9 reads "MEDIUM"; it must read LONG or SHORT'
             ' (upper or lower case, nothing else on the line)'),
        ]
        for label, config, messages, said in cases:
            with self.subTest(label):
                root = self.tmp / label.replace(" ", "_")
                root.mkdir()
                if config is not None:
                    (root / "zorvane.cfg").write_bytes(config)
                screen = run_tty(root)
                expected = banner()
                for row, (text, colour) in enumerate(messages, 4):
                    expected.put(row, 1, text, colour)
                below = put_diagnostic(expected, 4 + len(messages),
                                       said.format(cwd=os.path.realpath(root)))
                self.assertScreen(screen, expected)
                self.assertEqual(screen.status, 1)
                self.assertLeftUsable(screen, (below, 1))
                self.assertEqual(sorted(p.name for p in root.iterdir()),
                                 [] if config is None else ["zorvane.cfg"])


@needs_binary
@needs_tmux
class Progress(ScreenTest):

    def test_long_board(self):
        # The earlier path's end outlives the 19 spaces of a much shorter
        # one, and a 40-character path starts row 7 and leaves row 6 alone.
        p30 = "FILES\\UTILITIES\\TOOLS\\FILE.LST"
        p5 = "G.LST"
        p40 = "FILES\\ARCHIVE-OF-THE-LONG-PATH\\FILES.LST"
        self.assertEqual((len(p30), len(p40)), (30, 40))
        areas = [(b"Utilities and Tools", p30, 3), (b"Games", p5, 1),
                 (b"Long Path Area", p40, 2)]
        write_board(self.tmp, areas)
        screen = run_tty(self.tmp)

        expected = banner()
        total = 0
        for done, (name, path, entries) in enumerate(areas):
            show_area(expected, name.decode(), path, done)
            for _ in range(entries):
                total += 1
                show_file_count(expected, total)
        closing_lines(expected)
        self.assertScreen(screen, expected)
        self.assertEqual(screen.status, 0)
        self.assertLeftUsable(screen, (24, 1))

        # The same facts, spelled out.
        self.assertEqual(screen.text(5, 23), "Long Path Area".ljust(58))
        self.assertEqual(screen.text(6, 23, 30), p5 + " " * 19 + p30[-6:])
        self.assertEqual(screen.text(7, 1, 3), p40[:3])
        self.assertEqual(screen.text(7, 22), " 2 " + p40[24:27] + "Total files: 6 "
                         + " " * 6 + "File Desc: Long" + " " * 17)
        self.assertEqual(screen.text(23), "    Done!  Thank you for using Zorvane!".ljust(80))
        self.assertEqual([screen.colour_of(23, c) for c in (5, 9, 12, 39)], [10, 10, 15, 15])

    def test_short_board_paths_to_column_80_and_cp437_glyphs(self):
        # A 39-character path fills row 6 to column 80; an 80-character one
        # fills row 7 and carries its spaces onto row 8.  The name's bytes
        # 0xB0 and 0x01 are CP437 glyphs.
        p39 = "FILES\\" + "E" * 23 + "\\FILES.LST"
        p80 = "FILES\\" + "D" * 64 + "\\FILES.LST"
        self.assertEqual((len(p39), len(p80)), (39, 80))
        glyph_name = b"\xb0\x01 Glyph Area \x01\xb0"
        write_board(self.tmp, [(b"First", p39, 1), (glyph_name, p80, 2)], mode="SHORT")
        screen = run_tty(self.tmp)

        expected = banner()
        show_area(expected, "First", p39, 0, "Short")
        show_file_count(expected, 1)
        show_area(expected, "\u2591\u263a Glyph Area \u263a\u2591", p80, 1, "Short")
        show_file_count(expected, 2)
        show_file_count(expected, 3)
        closing_lines(expected)
        self.assertScreen(screen, expected)
        self.assertEqual(screen.status, 0)
        self.assertLeftUsable(screen, (24, 1))

        self.assertEqual(screen.text(5, 23, 2), "\u2591\u263a")
        self.assertEqual(screen.text(6, 23), p39 + " " * 19)
        self.assertEqual(screen.text(7, 60), "Short" + p80[64:])


if __name__ == "__main__":
    unittest.main()
