"""--help and --version, as the one and only argument, in a board directory
and on a real terminal: the text on standard output, status 0, not one
escape sequence, every file of the board as it was. Every other command line
runs the board as before."""

import os
import pty
import re
import shutil
import subprocess
import unittest
from pathlib import Path

from harness import SAMPLE_BOARD, SOURCE, ZORVANE, needs_binary, program_env, tempdir

VERSION = re.search(r"project\(zorvane VERSION (\S+)",
                    (SOURCE / "CMakeLists.txt").read_text()).group(1)
OLD_LISTING = b"last night's listing\r\n"


def run_on_terminal(args, cwd):
    """Runs the binary with the argument list args, its standard input,
    output and error on a new pseudo-terminal; returns (status, bytes shown)."""
    master, slave = pty.openpty()
    env = program_env({"TERM": "xterm-256color"})
    child = subprocess.Popen([str(ZORVANE), *args], cwd=cwd, env=env, stdin=slave,
                             stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the child has closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return child.wait(timeout=30), shown


def snapshot(root):
    return {str(p.relative_to(root)): (p.stat().st_mtime_ns, p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*"))}


@needs_binary
class CommandLineTest(unittest.TestCase):
    def board(self, work):
        board = work / "board"
        shutil.copytree(SAMPLE_BOARD, board)
        (board / "ALLFILES.TXT").write_bytes(OLD_LISTING)
        return board

    def test_help_and_version_touch_nothing_and_draw_nothing(self):
        cases = [
            ("--help", [b"Usage: zorvane\r\n", b"zorvane.cfg", b"COMSPEC", b"DOS_DRIVE_X",
                        b"Exit status: 0", b"See zorvane(1)"]),
            ("--version", [f"zorvane {VERSION}\r\n".encode()]),
        ]
        for option, expected in cases:
            with self.subTest(option), tempdir() as work:
                board = self.board(work)
                before = snapshot(board)
                status, shown = run_on_terminal([option], board)
                self.assertEqual(status, 0, shown)
                self.assertNotIn(b"\x1b", shown)
                for text in expected:
                    self.assertIn(text, shown)
                self.assertEqual(snapshot(board), before)

    def test_version_alone_on_stdout(self):
        done = subprocess.run([str(ZORVANE), "--version"], capture_output=True,
                              stdin=subprocess.DEVNULL, cwd="/")
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, f"zorvane {VERSION}\n".encode(), b""))

    def test_any_other_command_line_runs_the_board(self):
        for args in [["--help", "--version"], ["--HELP"], ["-h"], ["--check-me"], [""]]:
            with self.subTest(args=args), tempdir() as work:
                board = self.board(work)
                done = subprocess.run([str(ZORVANE), *args], cwd=board, env=program_env(),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"Thank you for using Zorvane!", done.stdout)
                self.assertTrue((board / "ALLFILES.ZIP").is_file())
                self.assertFalse((board / "ALLFILES.TXT").exists())


if __name__ == "__main__":
    unittest.main()
