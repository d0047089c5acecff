"""The program in real terminals as sysops use them (tmux, private sockets):
windows of any size, a resize mid-run, TERM=dumb, LANG=C, keys typed during
a run, and a chatty archiver in a tall window (job control: test_job_control).

The expected screen is the 80 x 25 screen drawn by the display's rules
(tty_helpers' Canvas), seen through the window: its top-left part, or the
rows up to the cursor's row when the window has fewer.
"""

import contextlib
import os
import signal
import sys
import time
import unittest
from pathlib import Path

import ttyscreen
from tty_helpers import (FIRST_ENTRIES, HOLE, PROMPT, SLOW, SLOW_ENTRIES, SLOW_LISTS,
                         TerminalTest, banner, closing_lines, expected_screen, make_slow_board,
                         needs_tmux, read_position, show_area, show_file_count, slow_end,
                         slow_env, slow_progress, tty_env, write_archiver, write_screen_board)


sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import ZORVANE, needs_binary, run_plain  # noqa: E402

SIZES = [(20, 5), (40, 10), (60, 20), (80, 24), (80, 25), (132, 43), (200, 60)]


def held_in_a_hole(pid):
    """Stops the program if it reads inside a hole of the slow list, where
    it draws nothing; True when it is held there (SIGCONT lets it go on)."""
    position = read_position(pid, SLOW[1]) or 0
    if position < HOLE:
        return False
    os.kill(pid, signal.SIGSTOP)
    while True:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rpartition(")")[2].split()[0] in "TtZX":
                    break
        except OSError:
            break
        time.sleep(0.01)
    position = read_position(pid, SLOW[1])
    margin = 4 << 20
    if position is not None and margin < position % HOLE < HOLE - margin:
        return True
    os.kill(pid, signal.SIGCONT)
    return False


@needs_binary
@needs_tmux
class WindowSizes(TerminalTest):

    def test_every_size_shows_its_part_of_the_screen(self):
        # All sizes at once, each on its own board: the slow list makes each
        # run last a few seconds.
        with contextlib.ExitStack() as stack:
            sessions = {}
            for cols, rows in SIZES:
                board = make_slow_board(self.tmp / f"board-{cols}x{rows}")
                sessions[cols, rows] = stack.enter_context(ttyscreen.start(
                    [str(SLOW_LISTS)], cwd=board, env=slow_env(), size=(cols, rows),
                    prompt=PROMPT))
            # Mid-run, each window shows the slow area's progress.  A run
            # held inside a hole shows it until it goes on, however slowly
            # seven windows are read on a loaded machine.
            counts = range(FIRST_ENTRIES + 1, FIRST_ENTRIES + SLOW_ENTRIES + 1)
            pending = dict(sessions)
            deadline = time.monotonic() + 120
            while pending and time.monotonic() < deadline:
                for size, session in list(pending.items()):
                    pid = session.pane_pid()
                    if held_in_a_hole(pid):
                        try:
                            self.wait_for(lambda: any(self.window_matches(session,
                                                                          slow_progress(n), 8)
                                                      for n in counts),
                                          f"{size}: the window never showed the progress",
                                          session)
                        finally:
                            os.kill(pid, signal.SIGCONT)
                        del pending[size]
                    elif session.is_dead():
                        self.fail(f"{size}: never showed the progress; ended as (status, signal) "
                                  f"{session._dead_status()}; at the end:\n"
                                  f"{session.capture()}")
            self.assertEqual(list(pending), [], "no progress shown in time")
            for (cols, rows), session in sessions.items():
                with self.subTest(size=f"{cols}x{rows}"):
                    screen = self.finished(session)
                    self.assertEqual(screen.status, 0)
                    self.assertWindow(screen, slow_end(), cols, rows, 24, "at the end")
                    # The prompt on a fresh line below the closing lines.
                    self.assertEqual(screen.cursor, (min(rows, 24), len(PROMPT) + 1))
                    self.assertEqual(screen.scroll_region, (1, rows))
                    self.assertTrue(screen.cursor_visible)

    def test_a_resize_mid_run_repaints(self):
        board = make_slow_board(self.tmp / "board")
        with ttyscreen.start([str(SLOW_LISTS)], cwd=board, env=slow_env(),
                             prompt=PROMPT) as session:
            pid = session.pane_pid()
            for hole, (cols, rows) in enumerate([(40, 10), (132, 43), (20, 5), (80, 25)], 1):
                # Garbage the terminal keeps over the resize must go too.
                session.resize(cols, rows)
                self.wait_for_progress(session, pid, hole)
            screen = self.finished(session)
        self.assertEqual(screen.status, 0)
        self.assertWindow(screen, slow_end(), 80, 25, 24, "at the end")


@needs_binary
@needs_tmux
class Environment(TerminalTest):

    def test_term_unset_empty_or_dumb_gets_plain_text(self):
        write_screen_board(self.tmp, [(b"Only area", "ONLY.LST", 1)])
        status, plain, _ = run_plain(self.tmp, tty_env())
        lines = plain.decode().split("\r\n")
        self.assertLess(len(lines), 25)
        for term in (None, "", "dumb"):
            with self.subTest(term=term):
                screen = ttyscreen.run([str(ZORVANE)], cwd=self.tmp, env=tty_env(), term=term)
                self.assertEqual(screen.status, 0)
                self.assertEqual([row.rstrip() for row in screen.rows[:len(lines)]],
                                 [line.rstrip() for line in lines])
                self.assertEqual({screen.colour_of(r, c) for r in range(1, 26)
                                  for c in range(1, 81)}, {7})

    def test_c_locale_shows_cp437_glyphs(self):
        name = b"\xb0\xb1\xdb Box \xc4\xc4\xcd\xba"
        write_screen_board(self.tmp, [(name, "GLYPHS.LST", 1)])
        expected = show_file_count(show_area(banner(), "░▒█ Box ──═║", "GLYPHS.LST", 0), 1)
        closing_lines(expected)
        for lang in ("C", "POSIX", None):
            with self.subTest(lang=lang):
                screen = ttyscreen.run([str(ZORVANE)], cwd=self.tmp,
                                       env=tty_env({"LANG": lang}))
                self.assertScreen(screen, expected)

    def test_keys_typed_during_a_run_never_show(self):
        board = make_slow_board(self.tmp / "board")
        with ttyscreen.start([str(SLOW_LISTS)], cwd=board, env=slow_env(),
                             prompt=PROMPT) as session:
            self.wait_for_progress(session, session.pane_pid(), 1)
            session.send_keys("typed keys", literal=True)
            session.send_keys("Enter")
            session.send_keys("more", literal=True)
            screen = self.finished(session)
        self.assertEqual(screen.status, 0)
        self.assertWindow(screen, slow_end(), 80, 25, 24)

    def test_a_chatty_archiver_in_a_43_row_window(self):
        # It scrolls rows 1 to 25 as on the PC screen; the closing lines and
        # the prompt stay where they go on that screen, rows 26 on stay blank.
        write_screen_board(self.tmp, [(b"Archive Area", "A\\FILES.LST", 2)])
        archiver = write_archiver(self.tmp / "chatty.sh", 40, "the last words")
        screen = ttyscreen.run([str(ZORVANE)], cwd=self.tmp,
                               env=tty_env({"COMSPEC": archiver}), size=(132, 43),
                               prompt=PROMPT)
        self.assertEqual(screen.status, 0)
        expected = expected_screen(40, "the last words").put(24, 1, PROMPT, 7)
        self.assertWindow(screen, expected, 132, 43, 24)
        self.assertEqual(screen.cursor, (24, 3))


if __name__ == "__main__":
    unittest.main()
