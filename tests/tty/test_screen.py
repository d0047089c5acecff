"""The program's screen in a real 80 x 25 terminal (tmux): the banner, the
configuration endings, the progress rows, the closing lines, CP437 glyphs,
and the terminal as the program leaves it.

The expected screen is drawn on a Canvas by the rules of the display (where
each text goes, in which colour), then compared cell by cell with what tmux
shows.  The Canvas and the helpers are in tty_helpers.
"""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "run"))
from harness import needs_binary  # noqa: E402

from tty_helpers import (ScreenTest, banner, closing_lines, needs_tmux, put_diagnostic,
                         run_tty, show_area, show_file_count, write_screen_board)  # noqa: E402
from texts import CONFIGURATION_MISSING, DESCRIPTION_MODE, DONE, GENERAL, THANK_YOU  # noqa: E402


@needs_binary
@needs_tmux
class Endings(ScreenTest):

    def test_configuration_endings(self):
        nine = [b".", b"Board", b"", b"Info", b"ALLFILES.TXT", b"ALLFILES.ZIP", b"NO", b""]
        # (label, zorvane.cfg bytes or None, message rows after the empty row 3,
        # the diagnostic below them)
        cases = [
            ("missing", None, [(CONFIGURATION_MISSING[0], 7)],
             'cannot open the configuration file "zorvane.cfg": No such file or directory;'
             ' it is looked for in the current directory, {cwd}'),
            ("eight lines", b"".join(line + b"\r\n" for line in nine), [(t, 7) for t in GENERAL],
             "zorvane.cfg ends after line 8; it must have nine lines"),
            ("MEDIUM", b"".join(line + b"\r\n" for line in nine + [b"MEDIUM"]),
             [(DESCRIPTION_MODE[0], 14)],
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
        write_screen_board(self.tmp, areas)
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
        self.assertEqual(screen.text(23), ("  " + DONE + " " + THANK_YOU).ljust(80))
        self.assertEqual([screen.colour_of(23, c) for c in (5, 9, 12, 39)], [10, 10, 15, 15])

    def test_short_board_paths_to_column_80_and_cp437_glyphs(self):
        # A 39-character path fills row 6 to column 80; an 80-character one
        # fills row 7 and carries its spaces onto row 8.  The name's bytes
        # 0xB0 and 0x01 are CP437 glyphs.
        p39 = "FILES\\" + "E" * 23 + "\\FILES.LST"
        p80 = "FILES\\" + "D" * 64 + "\\FILES.LST"
        self.assertEqual((len(p39), len(p80)), (39, 80))
        glyph_name = b"\xb0\x01 Glyph Area \x01\xb0"
        write_screen_board(self.tmp, [(b"First", p39, 1), (glyph_name, p80, 2)], mode="SHORT")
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
