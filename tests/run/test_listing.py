"""Whole runs that reach their closing lines: the walk of farea.dat, the copy
of each file list and the listing's totals, compared byte for byte, with the
plain-mode output of the same run."""

import os
import subprocess
import unittest

from harness import FIXED_CLOCK, mkboard, needs_fixed_clock, program_env, tempdir, write_board
from plainrun import (CRLF, LISTING, RUN_ENV, area_shown, counts, farea_path, footer, header,
                      lines_of, run_board, section, write_config)
from texts import BANNER_PLAIN, CLOSING_PLAIN, COMPILED_BY


def numbered_area(i, kind=0):
    """Area i: its record and a one-entry file list."""
    record = mkboard.area_record(kind, f"Area {i}", f"A{i}\\FILES.LST")
    return record, lines_of(b"FILE%d.ZIP" % i)


def with_kind_bytes(record, kind_bytes):
    return record[:4] + kind_bytes + record[6:]


def expected_run(areas, mode=b"Long"):
    """(listing, stdout) for listed areas given as (name, path, copied lines, entries)."""
    listing, out, files = header(), BANNER_PLAIN, 0
    for done, (name, path, copied, entries) in enumerate(areas):
        listing += section(name, copied)
        out += area_shown(name, path, done, mode) + counts(files + 1, files + entries)
        files += entries
    return listing + footer(len(areas), files), out + CLOSING_PLAIN


def numbered_expectation(indices):
    return expected_run([(b"Area %d" % i, b"A%d\\FILES.LST" % i, [b"FILE%d.ZIP" % i], 1)
                         for i in indices])


class Runs(unittest.TestCase):

    def run_ok(self, root, timeout=30):
        status, out, err = run_board(root, timeout=timeout)
        self.assertEqual((status, err), (0, b""), out[-300:])
        return (root / LISTING).read_bytes(), out


@needs_fixed_clock
class Walk(Runs):

    def test_records(self):
        # (label, kind bytes of each record, tail: (kind bytes, length), line 7, listed)
        one, zero, k256, minus1 = b"\x01\x00", b"\x00\x00", b"\x00\x01", b"\xff\xff"
        cases = [("three whole records", [zero] * 3, None, "NO", [0, 1, 2]),
                 ("third of kind 1", [zero, zero, one], None, "NO", [0, 1]),
                 ("third of kind 1, line 7 YES", [zero, zero, one], None, "YES", [0, 1, 2]),
                 ("all of kind 1", [one] * 3, None, "NO", []),
                 ("kinds 1, 256 and -1", [one, k256, minus1], None, "NO", [1, 2]),
                 ("kinds 1, 256 and -1, line 7 YES", [one, k256, minus1], None, "YES", [0, 1, 2]),
                 ("2 records and 290 bytes", [zero] * 2, (zero, 290), "NO", [0, 1, 2]),
                 ("2 records and 289 bytes", [zero] * 2, (zero, 289), "NO", [0, 1]),
                 ("kind-1 tail of 290 bytes, line 7 YES", [zero] * 2, (one, 290), "YES", [0, 1, 2])]
        # A tail of kind 1 is passed over whatever its length, and one more
        # pass past the end ends the walk.
        cases += [(f"kind-1 tail of {n} bytes", [zero] * 2, (one, n), "NO", [0, 1])
                  for n in (5, 6, 7, 46, 47, 208, 209, 288, 289)]
        for label, kinds, tail, line7, listed in cases:
            with self.subTest(label), tempdir() as root:
                areas = []
                for i, kind in enumerate(kinds):
                    record, lst = numbered_area(i)
                    areas.append((with_kind_bytes(record, kind), lst))
                tail_bytes = b""
                if tail:
                    record, lst = numbered_area(len(kinds))
                    tail_bytes = with_kind_bytes(record, tail[0])[:tail[1]]
                    tail_list = root / f"A{len(kinds)}" / "FILES.LST"
                    tail_list.parent.mkdir()
                    tail_list.write_bytes(lst)
                write_board(root, areas, tail=tail_bytes, include_kind1=line7)
                self.assertEqual(farea_path(root).stat().st_size,
                                 1280 * len(kinds) + len(tail_bytes))
                self.assertEqual(self.run_ok(root), numbered_expectation(listed))

    def test_empty_area_file(self):
        # An old, longer listing is replaced whole.
        with tempdir() as root:
            write_board(root, [])
            (root / LISTING).write_bytes(b"old listing line\r\n" * 1000)
            self.assertEqual(self.run_ok(root), expected_run([]))

    def test_clock_in_the_header(self):
        # The time is rounded to the second before its first five characters
        # are taken; the hour is not brought back below 24.
        cases = [("1995-03-07 14:05:59.50", b"03-07-1995 14:06"),
                 ("1999-12-31 23:59:59.50", b"12-31-1999 24:00"),
                 ("2000-01-01 00:00:00.00", b"01-01-2000 00:00"),
                 ("2024-02-29 09:07:05.99", b"02-29-2024 09:07")]
        for clock, when in cases:
            with self.subTest(clock), tempdir() as root:
                write_board(root, [])
                status, _, _ = run_board(root, env={"ZORVANE_TEST_CLOCK": clock})
                self.assertEqual(status, 0)
                self.assertEqual((root / LISTING).read_bytes(), header(when=when) + footer(0, 0))

    def test_missing_area_file_is_created_empty(self):
        with tempdir() as root:
            (root / "mwork").mkdir()
            write_config(root)
            self.assertEqual(self.run_ok(root), expected_run([]))
            self.assertEqual(farea_path(root).read_bytes(), b"")

    def test_area_names(self):
        full = bytes(range(0x41, 0x41 + 41))  # 41 bytes, no zero byte
        names = [(b"Games\0garbage", b"Games" + b" " * 36),
                 (full, full),
                 (b"\0Hidden", b" " * 41),
                 # Shown as printed: CR and LF become CR LF on the output.
                 (b"Tab\tBell\aCR\rLF\n\xb0", b"Tab\tBell\aCR\rLF\n\xb0".ljust(41))]
        with tempdir() as root:
            areas = [(mkboard.area_record(0, b"", b"N%d\\FILES.LST" % i, name_field=field),
                      lines_of(b"FILE%d.ZIP" % i))
                     for i, (field, _) in enumerate(names)]
            write_board(root, areas)
            expected = expected_run([(name, b"N%d\\FILES.LST" % i, [b"FILE%d.ZIP" % i], 1)
                                     for i, (_, name) in enumerate(names)])
            listing, out = self.run_ok(root)
        self.assertEqual((listing, out), expected)
        area_lines = [line for line in listing.split(CRLF) if line.startswith(b" Area: ")]
        self.assertEqual([len(line) for line in area_lines], [48] * len(names))

    def test_list_path_of_80_characters(self):
        # Its zero byte is the field's 81st; the shown text does not fit after
        # column 22, and the fit rule's new line writes nothing.
        path = b"L" * 70 + b"\\FILES.LST"
        self.assertEqual(len(path), 80)
        with tempdir() as root:
            write_board(root, [((0, "Long Path", path), lines_of(b"X.ZIP"))])
            self.assertEqual(self.run_ok(root), expected_run([(b"Long Path", path, [b"X.ZIP"], 1)]))

    def test_kind_one_record_with_full_path_field(self):
        # Passed over at its kind: the path field is never read.
        with tempdir() as root:
            areas = [numbered_area(i) for i in range(5)]
            areas[2] = (mkboard.area_record(1, "Bad", "", path_field=b"P" * 81), None)
            write_board(root, areas, include_kind1="NO")
            self.assertEqual(self.run_ok(root), numbered_expectation([0, 1, 3, 4]))

    def test_more_than_32767_areas(self):
        # The counters never wrap: every record names the same empty list.
        count = 32768
        with tempdir() as root:
            record = mkboard.area_record(0, "A", "EMPTY.LST")
            write_board(root, [(record, b"")])
            farea_path(root).write_bytes(record * count)
            listing, out = self.run_ok(root, timeout=120)
        self.assertEqual(listing, header() + section(b"A", []) * count + footer(count, 0))
        self.assertTrue(listing.endswith(b"Total areas: 32768   Total files: 0 \r\n"
                                         b"Test Board * Sysop: Ann\r\n*****\r\n"
                                         + COMPILED_BY.encode() + b"\r\n"))
        self.assertEqual(out, BANNER_PLAIN + b"".join(area_shown(b"A", b"EMPTY.LST", n)
                                                for n in range(count)) + CLOSING_PLAIN)


@needs_fixed_clock
class Copy(Runs):
    """One area whose file list is given; LONG and SHORT copies."""

    # (label, file list bytes, lines copied in LONG, lines copied in SHORT, entries)
    CASES = [
        ("entry and continuation lines", lines_of(b"A.ZIP  First", b"  more", b"B.ZIP  Second"),
         [b"A.ZIP  First", b"  more", b"B.ZIP  Second"], [b"A.ZIP  First", b"B.ZIP  Second"], 2),
        ("an empty line is an entry", b"A\r\n\r\nB\r\n", [b"A", b"", b"B"], [b"A", b"", b"B"], 3),
        ("a single space", b" \r\n", [b" "], [b" "], 1),
        ("one space, then x", b" x\r\n", [b" x"], [b" x"], 1),
        ("a tab", b"\tx\r\n", [b"\tx"], [b"\tx"], 1),
        ("exactly two spaces", b"A\r\n  \r\n", [b"A", b"  "], [b"A"], 1),
        ("only continuation lines", b"  a\r\n  b\r\n", [b"  a", b"  b"], [], 0),
        ("last line without line end", b"A\r\nB", [b"A", b"B"], [b"A", b"B"], 2),
        ("Ctrl-Z ends the list", b"A\r\nB\x1aC\r\nD\r\n", [b"A", b"B"], [b"A", b"B"], 2),
        ("Ctrl-Z first", b"\x1aA\r\n", [], [], 0),
        ("empty list", b"", [], [], 0),
        ("carriage returns alone", b"A\rB\rC", [b"A", b"B", b"C"], [b"A", b"B", b"C"], 3),
        ("line feeds alone", b"A\nB\nC\n", [b"A\nB\nC\n"], [b"A\nB\nC\n"], 1),
        ("line feeds alone after two spaces", b"  A\nB\n", [b"  A\nB\n"], [], 0),
        ("a carriage return after a lone line feed", b"A\n\rB\r\n", [b"A\n\rB"], [b"A\n\rB"], 1),
        # Zero bytes go before the line is judged: " \0 x" is a continuation.
        ("zero bytes dropped", b"A\0B\r\n\0\r\n \0 x\r\n", [b"AB", b"", b"  x"], [b"AB", b""], 2),
        ("bytes above 127", b"\xb0\xdb\xff\r\n", [b"\xb0\xdb\xff"], [b"\xb0\xdb\xff"], 1),
        ("a 300-byte line", b"F" * 300 + CRLF, [b"F" * 300], [b"F" * 300], 1),
        ("a line of 32,767 bytes", b"G" * 32767, [b"G" * 32767], [b"G" * 32767], 1),
    ]

    def test_copy(self):
        for label, data, long_lines, short_lines, entries in self.CASES:
            for mode, copied in [("LONG", long_lines), ("SHORT", short_lines)]:
                with self.subTest(label, mode=mode), tempdir() as root:
                    write_board(root, [((0, "Copy", "LIST\\FILES.LST"), data)], mode=mode)
                    expected = expected_run([(b"Copy", b"LIST\\FILES.LST", copied, entries)],
                                            mode.title().encode())
                    self.assertEqual(self.run_ok(root), expected)

    def test_footer_totals(self):
        with tempdir() as root:
            areas = []
            for i in range(3):
                files = [b"F%d_%d.ZIP" % (i, n) for n in range(40)]
                areas.append(((0, f"Area {i}", f"A{i}\\FILES.LST"),
                              lines_of(*(b for f in files for b in (f, b"  about " + f)))))
            write_board(root, areas, mode="SHORT")
            listing, out = self.run_ok(root)
        self.assertEqual(listing.split(CRLF)[-5], b"Total areas: 3   Total files: 120 ")
        self.assertTrue(out.endswith(b"Total files: 120 \r\n" + CLOSING_PLAIN))

    def test_listing_on_a_device(self):
        with tempdir() as root:
            write_board(root, [((0, "Dev", "A.LST"), lines_of(b"A.ZIP"))], listing="/dev/null")
            status, out, err = run_board(root)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, expected_run([(b"Dev", b"A.LST", [b"A.ZIP"], 1)])[1])

    def test_more_than_32767_entries(self):
        count = 40000
        entries = [b"F%05d.ZIP" % n for n in range(count)]
        with tempdir() as root:
            write_board(root, [((0, "Big", "BIG.LST"), lines_of(*entries))])
            listing, out = self.run_ok(root, timeout=120)
        self.assertEqual(listing, header() + section(b"Big", entries) + footer(1, count))
        self.assertIn(b"Total areas: 1   Total files: 40000 \r\n", listing)
        self.assertEqual(out, BANNER_PLAIN + area_shown(b"Big", b"BIG.LST", 0) + counts(1, count)
                         + CLOSING_PLAIN)



def closed_pipe():
    read_end, write_end = os.pipe()
    os.close(read_end)
    return open(write_end, "wb")


@needs_fixed_clock
class StandardOutputThatFails(unittest.TestCase):
    """Console output never fails the run: the listing is written whole."""

    def test_full_disk_and_closed_pipe(self):
        entries = [b"F%05d.ZIP" % n for n in range(20000)]  # more output than a pipe holds
        cases = [("closed pipe", closed_pipe)]
        if os.path.exists("/dev/full"):
            cases.append(("/dev/full", lambda: open("/dev/full", "wb")))
        for label, open_stdout in cases:
            with self.subTest(label), tempdir() as root:
                write_board(root, [((0, "Big", "BIG.LST"), lines_of(*entries))])
                with open_stdout() as stdout:
                    done = subprocess.run([str(FIXED_CLOCK)], cwd=root, env=program_env(RUN_ENV),
                                          stdin=subprocess.DEVNULL, stdout=stdout,
                                          stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual((root / LISTING).read_bytes(),
                                 header() + section(b"Big", entries) + footer(1, len(entries)))


if __name__ == "__main__":
    unittest.main()
