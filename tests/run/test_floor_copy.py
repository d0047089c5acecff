"""The floor copier of the benchmarks writes the program's own bytes: on small
boards made by the benchmark's generator its listing and its standard output
equal those of a plain-mode run, and what it cannot copy it refuses."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

from harness import SOURCE, ZORVANE, listing_without_clock, needs_binary, program_env, tempdir

FLOOR = Path(os.environ.get("ZORVANE_FLOOR_BIN") or SOURCE / "build" / "bench" / "floor_copy")
MKBENCH = SOURCE / "bench" / "mkbench.py"
ENV = {"COMSPEC": "/bin/true"}


def run(binary, board):
    done = subprocess.run([str(binary)], cwd=board, env=program_env(ENV),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    listing = board / "ALLFILES.TXT"
    data = listing.read_bytes() if listing.exists() else None
    listing.unlink(missing_ok=True)
    return done.returncode, done.stdout, done.stderr, data


@needs_binary
@unittest.skipUnless(os.access(FLOOR, os.X_OK), f"floor copier not built at {FLOOR}")
class FloorCopy(unittest.TestCase):

    def test_same_listing_and_output_as_the_program(self):
        boards = [
            ("LONG", ["--areas", "3", "--lines", "3000"]),
            ("SHORT", ["--areas", "3", "--lines", "3000", "--mode", "SHORT"]),
            # Short lines, continuation lines that are only the two spaces,
            # and more areas than lines: some lists are empty.
            ("tiny lines", ["--areas", "40", "--lines", "30", "--min-len", "0",
                            "--max-len", "3", "--continuation-share", "0.5"]),
            # Lines that cross the read block many times over.
            ("long lines", ["--areas", "2", "--lines", "400", "--min-len", "2000",
                            "--max-len", "9000"]),
            # Lines of one byte, many to a block of the scan, and counts that
            # grow from one digit to five.
            ("one-byte lines", ["--areas", "3", "--lines", "20000", "--min-len", "1",
                                "--max-len", "1", "--continuation-share", "0"]),
            ("one-byte lines and continuation lines, SHORT",
             ["--areas", "3", "--lines", "20000", "--min-len", "1", "--max-len", "2",
              "--mode", "SHORT"]),
            ("many areas", ["--areas", "3000", "--lines", "6000"]),
        ]
        for name, args in boards:
            with self.subTest(name), tempdir() as tmp:
                subprocess.run([sys.executable, str(MKBENCH), str(tmp), *args],
                               check=True, capture_output=True)
                status, out, err, listing = run(ZORVANE, tmp)
                self.assertEqual((status, err), (0, b""))
                floor = run(FLOOR, tmp)
                self.assertEqual(floor[:3], (0, out, b""))
                self.assertEqual(listing_without_clock(floor[3]), listing_without_clock(listing))

    def test_refuses_lines_it_would_copy_wrongly(self):
        for name, data in [("CR alone", b"A.ZIP\rB.ZIP\r\n"),
                           ("zero byte", b"A.ZIP\0\r\n"),
                           ("LF alone", b"A.ZIP\nB.ZIP\r\n"),
                           ("Ctrl-Z", b"A.ZIP\r\n\x1a"),
                           ("CR after a lone LF", b"A.ZIP\n\rB\r\n")]:
            with self.subTest(name), tempdir() as tmp:
                subprocess.run([sys.executable, str(MKBENCH), str(tmp), "--areas", "1",
                                "--lines", "1"], check=True, capture_output=True)
                (tmp / "files" / "AREA0001" / "FILES.LST").write_bytes(data)
                status, _, err, _ = run(FLOOR, tmp)
                self.assertEqual(status, 3)
                self.assertIn(b"floor_copy:", err)


if __name__ == "__main__":
    unittest.main()
