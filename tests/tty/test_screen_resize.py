"""A resize while the archiver runs, in GNU screen (itself shown in tmux):
once the archiver has ended the run repaints for the new size, so the
window ends with the run's own screen, not with the closing lines written
over rows the terminal has moved."""

import fcntl
import os
import shutil
import struct
import sys
import termios
import time
import unittest
from pathlib import Path

import ttyscreen
from tty_helpers import AREA, TerminalTest, closing_lines, needs_tmux, progress_screen, tty_env
from tty_helpers import write_screen_board

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import ZORVANE, needs_binary  # noqa: E402

needs_screen = unittest.skipUnless(shutil.which("screen"), "needs GNU screen")

# Says who started it (the run), then waits until the test lets it go on.
ARCHIVER = """#!/bin/sh
echo "  adding: ALLFILES.TXT (deflated 80%)"
echo $PPID > '{state}/run.pid'
i=0
while [ ! -e '{state}/go' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
echo "  archived"
"""


def window_of(pid):
    """(columns, rows) of the terminal on the process's standard output."""
    fd = os.open(f"/proc/{pid}/fd/1", os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        rows, cols, _, _ = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))
    finally:
        os.close(fd)
    return cols, rows


def settle(condition, timeout=10):
    """Waits a while for condition(); what follows decides the test."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        line = next(line for line in f if line.startswith("voluntary_ctxt_switches:"))
    return int(line.split()[1])


@needs_binary
@needs_tmux
@needs_screen
class ResizeInScreen(TerminalTest):

    def test_a_resize_during_the_archive_step_ends_with_the_run_screen(self):
        for cols, rows in ((132, 43), (80, 24)):
            with self.subTest(size=(cols, rows)):
                self.resize_during_the_archive_step(cols, rows)

    def resize_during_the_archive_step(self, cols, rows):
        root = self.tmp / f"{cols}x{rows}"
        board = root / "board"
        write_screen_board(board, [AREA])
        state = root / "state"
        state.mkdir()
        archiver = root / "archiver.sh"
        archiver.write_text(ARCHIVER.format(state=state))
        archiver.chmod(0o755)
        sockets = root / "sockets"
        sockets.mkdir(mode=0o700)
        config = root / "screenrc"
        config.write_text("startup_message off\nhardstatus off\nvbell off\n")
        env = tty_env({"COMSPEC": str(archiver), "SCREENDIR": str(sockets), "ZV": str(ZORVANE)})
        argv = ["screen", "-c", str(config), "-S", "zorvane-test", "sh", "-c",
                f'"$ZV"; : > \'{state}/ended\'; exec sleep 600']
        session = ttyscreen.start(argv, cwd=board, env=env)
        self.addCleanup(session.close)
        self.wait_for((state / "run.pid").exists, "the archiver never started", session)
        pid = int((state / "run.pid").read_text())
        session.resize(cols, rows)
        self.wait_for(lambda: window_of(pid) == (cols, rows),
                      f"screen's window never became {cols}x{rows}", session)
        # The run looks at the size while the archiver holds the terminal.
        seen = wakeups(pid)
        settle(lambda: wakeups(pid) >= seen + 3)
        (state / "go").touch()
        self.wait_for((state / "ended").exists, "the run never ended", session)
        expected = closing_lines(progress_screen())
        self.wait_for(lambda: self.window_matches(session, expected, 24),
                      "the window never showed the run's screen", session, timeout=30)
        session.close()


if __name__ == "__main__":
    unittest.main()
