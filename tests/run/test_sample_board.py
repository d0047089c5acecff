"""The sample board in examples/board: its files match board.json, and a run
on it gives a listing of the expected shape."""

import json
import shutil
import unittest

from harness import (CLOCK_PLACEHOLDER, SAMPLE_BOARD, listing_without_clock,
                     mkboard, needs_binary, run_plain, tempdir)
from texts import COMPILED_BY, THANK_YOU


def load_board():
    with open(SAMPLE_BOARD / "board.json", encoding="utf-8") as f:
        return json.load(f)


def board_files(root):
    """Relative path -> bytes of every file under root except board.json."""
    return {str(p.relative_to(root)): p.read_bytes()
            for p in sorted(root.rglob("*"))
            if p.is_file() and p.name != "board.json"}


class AreaRecordLayout(unittest.TestCase):
    """The record bytes the other tests build their boards from."""

    def test_fields_at_their_offsets(self):
        record = mkboard.area_record(-1, b"Games", b"FILES\\GAMES\\FILES.LST")
        expected = bytearray(1280)
        expected[4:6] = b"\xff\xff"
        expected[6:11] = b"Games"
        expected[209:230] = b"FILES\\GAMES\\FILES.LST"
        self.assertEqual(record, bytes(expected))

    def test_full_fields_and_overrides(self):
        name = bytes(range(65, 65 + 41))
        record = mkboard.area_record(256, name, b"P" * 80)
        self.assertEqual(record[4:6], b"\x00\x01")
        self.assertEqual(record[6:47], name)           # no zero byte left
        self.assertEqual(record[209:290], b"P" * 80 + b"\0")
        raw = mkboard.area_record(0, b"", b"", name_field=b"Games\0xyz",
                                  path_field=b"Q" * 81)
        self.assertEqual(raw[6:47], b"Games\0xyz".ljust(41, b"\0"))
        self.assertEqual(raw[209:290], b"Q" * 81)
        for bad_name, bad_path in [(b"N" * 42, b""), (b"", b"P" * 81)]:
            with self.assertRaises(ValueError):
                mkboard.area_record(0, bad_name, bad_path)


class SampleBoard(unittest.TestCase):

    def test_committed_files_match_board_json(self):
        with tempdir() as out:
            mkboard.build_board(load_board(), out)
            generated = board_files(out)
        committed = board_files(SAMPLE_BOARD)
        self.assertEqual(sorted(committed), sorted(generated),
                         "examples/board holds other files than board.json makes")
        for name, data in generated.items():
            self.assertEqual(committed[name], data,
                             f"{name} is stale: regenerate with tools/mkboard.py")

    @needs_binary
    def test_run_gives_listing_of_expected_shape(self):
        board = load_board()
        listed = [a for a in board["areas"] if a["kind"] != 1]
        entries = sum(1 for a in listed for line in a["files"]
                      if not line.startswith("  "))
        with tempdir() as tmp:
            work = tmp / "board"
            shutil.copytree(SAMPLE_BOARD, work)
            status, out, err = run_plain(work, env={"COMSPEC": "/bin/true"})
            listing = (work / "ALLFILES.TXT").read_bytes()
            archived = (work / "ALLFILES.ZIP").exists()

        self.assertEqual((status, err), (0, b""))
        self.assertIn(THANK_YOU.encode(), out)
        self.assertFalse(archived, "/bin/true as COMSPEC must not archive")
        self.assertTrue(listing.endswith(b"\r\n"))
        lines = listing_without_clock(listing).split(b"\r\n")[:-1]

        self.assertEqual(lines[:5], [
            b"", b"ALLFILES listing for The Sample Board (555) 010-0199",
            CLOCK_PLACEHOLDER, b"", COMPILED_BY.encode()])
        area_lines = [line for line in lines if line.startswith(b" Area: ")]
        self.assertEqual(area_lines, [b" Area: " + a["name"].encode().ljust(41)
                                      for a in listed])
        self.assertTrue(all(len(line) == 48 for line in area_lines))
        self.assertNotIn(b"Sysop Private Area", listing)
        self.assertEqual(lines[-5:], [
            b"=" * 77,
            b"Total areas: %d   Total files: %d " % (len(listed), entries),
            b"The Sample Board * (555) 010-0199", b"*****",
            COMPILED_BY.encode()])
        # LONG mode: every list line is copied, each section has 4 head lines.
        self.assertEqual(len(lines), 5 + sum(4 + len(a["files"]) for a in listed) + 5)


if __name__ == "__main__":
    unittest.main()
