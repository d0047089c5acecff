"""A terminal that takes no output (stopped by XOFF, as Ctrl-S does, or a
stalled line) never stops the copy: the listing is finished while the
terminal takes nothing, the run then waits to show its last screen, and once
the terminal takes output again that screen arrives complete.

The program runs on a pseudo-terminal of our own, so the test decides when
the terminal side reads; the bytes it sent are then shown on a real 80 x 25
terminal (tmux) to read the final screen.
"""

import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "run"))
from harness import ZORVANE, needs_binary, tempdir, write_board  # noqa: E402
from plainrun import lines_of  # noqa: E402
from texts import COMPILED_BY, DONE, THANK_YOU  # noqa: E402

import ttyscreen  # noqa: E402
from tty_helpers import needs_tmux, tty_env  # noqa: E402

XOFF, XON = b"\x13", b"\x11"
CURSOR_QUERY = b"\x1b[6n"
FOOTER_END = b"*****\r\n" + COMPILED_BY.encode() + b"\r\n"  # the last lines


def start_on_pty(cwd, env):
    """The program on a new 80x25 pseudo-terminal that is its controlling
    terminal; returns (process, master). XOFF is sent first, so the terminal
    takes nothing from the program's first byte on."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    attrs = termios.tcgetattr(slave)
    attrs[0] |= termios.IXON
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    os.write(master, XOFF)

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([str(ZORVANE)], cwd=cwd, env=dict(env, TERM="xterm"),
                               stdin=slave, stdout=slave, stderr=slave,
                               preexec_fn=own_terminal)
    os.close(slave)
    return process, master


def read_until_ended(process, master, timeout=60):
    """Everything the program sends, answering its cursor query, until it
    has ended and nothing is left."""
    received = bytearray()
    answered = 0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        # Asked before the select: once the program has ended, all it wrote
        # is already in the terminal, so an empty select means nothing left.
        ended = process.poll() is not None
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                received += os.read(master, 1 << 16)
            except OSError:  # EIO: the program has ended and closed the terminal
                break
            # Each query answered once, also one split over two reads.
            while received.count(CURSOR_QUERY) > answered:
                answered += 1
                if process.poll() is None:
                    os.write(master, b"\x1b[8;1R")
        elif ended:
            break
    return bytes(received)


@needs_binary
@needs_tmux
class StalledTerminal(unittest.TestCase):

    def test_listing_finished_while_the_terminal_takes_nothing(self):
        entries = 4000
        with tempdir() as tmp:
            board = tmp / "board"
            lines = lines_of(*[b"FILE%05d.ZIP  a file" % i for i in range(entries)])
            write_board(board, [((0, "Area 1", "A1.LST"), lines), ((0, "Area 2", "A2.LST"), lines)])
            process, master = start_on_pty(board, tty_env())
            try:
                listing = board / "ALLFILES.TXT"
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and process.poll() is None:
                    if listing.exists() and FOOTER_END in listing.read_bytes():
                        break
                    time.sleep(0.05)
                self.assertIsNone(process.poll(), "the run ended without showing its last screen")
                written = listing.read_bytes() if listing.exists() else b""
                self.assertIn(FOOTER_END, written,
                              "the listing was not finished while the terminal took nothing")
                os.write(master, XON)
                sent = read_until_ended(process, master)
                self.assertEqual(process.wait(timeout=30), 0)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                os.close(master)
            replay = tmp / "sent.bin"
            # Shown again, the query would be answered and echoed by tmux.
            replay.write_bytes(sent.replace(CURSOR_QUERY, b""))
            screen = ttyscreen.run(["cat", str(replay)], cwd=tmp)
        self.assertIn("Processing file area: Area 2", screen.text(5))
        self.assertIn(f"Total files: {2 * entries} ", screen.text(7))
        self.assertIn(DONE.strip() + "  " + THANK_YOU, screen.text(23))


if __name__ == "__main__":
    unittest.main()
