"""The cursor query after the archive step, on a pseudo-terminal that the
test answers itself: keys typed before the answer stay the terminal's input
for whatever reads it next, an answer later than the program waits for is
still taken before the program ends, and a forged or endless answer does no
harm."""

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
from harness import ZORVANE, needs_binary, tempdir  # noqa: E402
from tty_helpers import tty_env, write_screen_board  # noqa: E402

CURSOR_QUERY = b"\x1b[6n"
ANSWER = b"\x1b[8;1R"


class PtyRun:
    """The program on an 80x25 pseudo-terminal that is its controlling
    terminal. The test keeps a descriptor of the terminal's own side, so
    that what is left in its input once the program has ended can be read."""

    def __init__(self, board):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [str(ZORVANE)], cwd=board, env=dict(tty_env(), TERM="xterm"),
            stdin=self.slave, stdout=self.slave, stderr=self.slave, preexec_fn=own_terminal)
        self.output = bytearray()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)

    def serve(self, on_query, timeout=60):
        """Reads what the program sends until it has ended. At its cursor
        query, on_query() gives what the terminal then sends, as a list of
        (seconds after the query, bytes or a function of this run)."""
        pending = []
        asked = False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = time.monotonic()
            while pending and pending[0][0] <= now:
                sent = pending.pop(0)[1]
                if callable(sent):
                    sent(self)
                else:
                    os.write(self.master, sent)
            ended = self.process.poll() is not None
            wait = min([0.05] + [max(0.0, at - now) for at, _ in pending[:1]])
            ready, _, _ = select.select([self.master], [], [], wait)
            if ready:
                try:
                    self.output += os.read(self.master, 1 << 16)
                except OSError:
                    break
                if not asked and CURSOR_QUERY in self.output:
                    asked = True
                    asked_at = time.monotonic()
                    pending = [(asked_at + delay, data) for delay, data in on_query()]
            elif ended:
                break
        return self.process.wait(timeout=30)

    def resize(self, rows):
        """The window changes: SIGWINCH for the program."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))

    def left_in_input(self):
        """What the next reader of the terminal gets: its input queue, read
        without waiting for a line end."""
        attrs = termios.tcgetattr(self.slave)
        attrs[3] &= ~termios.ICANON
        attrs[6][termios.VMIN] = 0
        attrs[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        left = b""
        while True:
            chunk = os.read(self.slave, 4096)
            if not chunk:
                return left
            left += chunk


@needs_binary
class CursorQuery(unittest.TestCase):

    def setUp(self):
        self._tmp = tempdir()
        self.board = self._tmp.__enter__()
        self.addCleanup(self._tmp.__exit__, None, None, None)
        write_screen_board(self.board, [(b"Area one", "ONE.LST", 3)])

    def run_answering(self, on_query):
        run = PtyRun(self.board)
        self.addCleanup(run.close)
        status = run.serve(on_query)
        self.assertEqual(status, 0)
        self.assertEqual(run.output.count(CURSOR_QUERY), 1)
        self.assertTrue((self.board / "ALLFILES.TXT").exists())
        return run

    def test_keys_typed_before_the_answer_stay_typed(self):
        cases = [
            ("a line", b"echo typed\n"),
            ("an arrow key", b"\x1b[A"),
            ("what looks like the start of an answer", b"\x1b[12;x"),
            ("an ESC right before the answer", b"\x1b"),
        ]
        for what, keys in cases:
            with self.subTest(what):
                run = self.run_answering(lambda: [(0, keys + ANSWER)])
                self.assertEqual(run.left_in_input(), keys)

    def test_a_late_answer_is_taken_before_the_end(self):
        # Past the second the program waits, but within its last wait.
        run = self.run_answering(lambda: [(1.6, ANSWER)])
        self.assertEqual(run.left_in_input(), b"")

    def test_keys_and_resizes_do_not_hold_the_wait(self):
        # A key and a resize every 0.2 s for much longer than the program
        # waits, and no answer: the program ends while they still come, and
        # keeps the keys.
        keys = [(0.2 * k, b"k") for k in range(1, 150)]
        resizes = [(0.2 * k + 0.1, lambda run, k=k: run.resize(24 + k % 2)) for k in range(150)]
        run = self.run_answering(lambda: sorted(keys + resizes, key=lambda event: event[0]))
        left = run.left_in_input()
        self.assertGreater(len(left), 0)
        self.assertEqual(left, b"k" * len(left))
        self.assertLess(len(left), len(keys), "the program waited for every key")

    def test_forged_answers_are_harmless(self):
        for answer in (b"\x1b[2147483647;2147483647R", b"\x1b[99999999999999999999;1R",
                       b"\x1b[0;0R"):
            with self.subTest(answer=answer):
                run = self.run_answering(lambda: [(0, answer)])
                self.assertEqual(run.left_in_input(), b"")
                # No position taken: the window is repainted from the model.
                self.assertIn(b"\x1b[2J", run.output.split(CURSOR_QUERY)[1])


if __name__ == "__main__":
    unittest.main()
