"""A resize while the archiver runs, in GNU screen (itself shown in tmux):
once the archiver has ended the run repaints for the new size, so the
window ends with the run's own screen, not with the closing lines written
over rows the terminal has moved."""

import shutil
import sys
import unittest
from pathlib import Path

import ttyscreen
from tty_helpers import (AREA, TerminalTest, closing_lines, needs_tmux, progress_screen, settle,
                         terminal_size, tty_env, wakeups, write_screen_board)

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
        self.wait_for(lambda: terminal_size(f"/proc/{pid}/fd/1") == (cols, rows),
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
