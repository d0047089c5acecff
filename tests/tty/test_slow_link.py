"""A shell behind a slow link (1,000 bytes/s, about 9600 baud) in a real
terminal (tmux): the run's cursor query is answered only after everything
queued before it has crossed the link, later than the run waits for it, and
still the answer never reaches the shell as typed text.

The link is paced_relay.py between tmux's terminal and a terminal of its
own, where the shell runs.
"""

import os
import re
import sys
import unittest
from pathlib import Path

import ttyscreen
from tty_helpers import AREA, PROMPT, TerminalTest, needs_tmux, tty_env, write_screen_board

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import ZORVANE, needs_binary  # noqa: E402

BYTES_PER_SECOND = 1000


@needs_binary
@needs_tmux
class SlowLink(TerminalTest):

    def test_the_next_command_works_behind_a_slow_link(self):
        board = self.tmp / "board"
        write_screen_board(board, [AREA])
        # Enough of the archiver's lines that the query waits behind well
        # over a second of output.
        archiver = self.tmp / "archiver.sh"
        archiver.write_text("#!/bin/sh\n" + "".join(
            f"echo '  adding: FILE{n:02d}.TXT (deflated {n}%) ......................'\n"
            for n in range(12)))
        archiver.chmod(0o755)
        env = tty_env({"PS1": PROMPT, "ZV": ZORVANE, "HISTFILE": None,
                       "COMSPEC": str(archiver)})
        argv = [sys.executable, "-I", str(Path(__file__).with_name("paced_relay.py")),
                str(BYTES_PER_SECOND), "bash", "--norc", "--noprofile", "-i"]
        session = ttyscreen.start(argv, cwd=board, env=env)
        self.addCleanup(session.close)
        session.wait_text(PROMPT)
        session.send_keys('"$ZV"; echo "run status=$?"', literal=True)
        session.send_keys("Enter")
        session.wait_text("run status=0", timeout=120)
        session.send_keys("echo next-$((6*7))", literal=True)
        session.send_keys("Enter")
        screen = session.wait_text("next-42", timeout=60)
        rows = screen.rows
        # Nothing of an answer (ESC [ row ; column R) on the screen.
        self.assertFalse([row for row in rows if re.search(r"\d;?\d*R|;\d+R", row)], screen)
        self.assertFalse([row for row in rows if "syntax error" in row], screen)
        self.assertIn(f"{PROMPT}echo next-$((6*7))".ljust(80), rows, screen)


if __name__ == "__main__":
    unittest.main()
