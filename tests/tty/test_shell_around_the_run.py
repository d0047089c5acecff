"""The terminal's state and the keyboard around a run, in an interactive
shell in a real terminal (tmux, private sockets), with an archiver that
prints lines: type-ahead reaches the shell, a background run leaves the
shell's screen alone, a stop or a resize during the archive step ends with
the run's own screen, the key wait takes a whole key, and the settings found
at the start are the ones left at the end."""

import os
import signal
import subprocess
import sys
import unittest
from pathlib import Path

import ttyscreen
from test_job_control import JobControl
from tty_helpers import (AREA, HOLE, PROMPT, SLOW, TerminalTest, closing_lines,
                         make_slow_board, needs_tmux, progress_screen, read_position,
                         reaped, reading_terminal, settle, stat_fields, terminal_size, tty_env,
                         wakeups, write_screen_board)

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import ZORVANE, needs_binary, write_board  # noqa: E402

HIT_ANY_KEY = "Hit any key to return to system"

# An archiver that says what it does, then waits until the test lets it go
# on (at most 60 s), so that the test acts while it runs.
ARCHIVER = """#!/bin/sh
echo "  adding: ALLFILES.TXT (deflated 80%)"
echo "  one more line of the archiver"
: > '{state}/started'
i=0
while [ ! -e '{state}/go' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
echo "  archived"
"""


def final_screen():
    """The run's own last screen: the progress rows and the closing lines,
    nothing of the archiver (a repaint shows the run's screen only)."""
    return closing_lines(progress_screen())


def process_state(pid):
    """(state, process group, the terminal's foreground group) from /proc."""
    fields = stat_fields(pid)
    if fields is None:
        return None, None, None
    return fields[0], int(fields[2]), int(fields[5])


def in_foreground(pid):
    _, group, foreground = process_state(pid)
    return group is not None and group == foreground


def pty_size(session):
    """The window size the program's terminal has now (tmux applies a
    resize to it a little later)."""
    return terminal_size(session._tmux("display-message", "-p", "-t", session.pane,
                                       "#{pane_tty}").strip())


def write_key_wait_board(root):
    """Exit C with the listing's text still buffered for /dev/full: its close
    fails inside the exit, so the report waits for a key."""
    write_board(root, [((0, "Area 1", "L1.LST"), ["ONE.ZIP  1 03-07-95  one"]),
                       ((0, "Area 2", "MISSING.LST"), None)],
                name="Key Board", info="Info", listing="/dev/full")
    return root


@needs_binary
@needs_tmux
class ShellTest(TerminalTest):
    shell = JobControl.shell
    run_in = JobControl.run_in
    program = JobControl.program
    wait_stopped = JobControl.wait_stopped
    shown_after = JobControl.shown_after

    def archiving_board(self, name="board"):
        """A board whose archiver prints lines and waits for go()."""
        board = self.tmp / name
        write_screen_board(board, [AREA])
        self.state = self.tmp / (name + "-state")
        self.state.mkdir()
        archiver = self.tmp / (name + "-archiver.sh")
        archiver.write_text(ARCHIVER.format(state=self.state))
        archiver.chmod(0o755)
        self.archiver = archiver
        return board

    def shell_env(self):
        return {"COMSPEC": str(self.archiver)}

    def start_shell(self, board, size=(80, 25)):
        session = self.shell(board, size)
        self.run_in(session, f"export COMSPEC='{self.archiver}'")
        self.run_in(session, "clear")
        self.wait_for(lambda: session.capture().rows[0].startswith(PROMPT) and
                      session.capture().cursor == (1, 3), "no clear screen", session)
        return session

    def wait_archiving(self, session):
        self.wait_for((self.state / "started").exists, "the archiver never started", session)

    def go(self):
        (self.state / "go").touch()

    def wait_gone(self, session, pid):
        self.wait_for(lambda: reaped(pid), "the run never ended", session)

    def stopped_slow_run(self):
        """A run on the slow board stopped by Ctrl-Z mid-run: the session
        and the run's pid."""
        session = self.shell(make_slow_board(self.tmp / "slow"))
        self.run_in(session, "export COMSPEC=/bin/true")
        # The slow list read slowly: the run is still at it when stopped,
        # put in the background and brought back.
        self.run_in(session, '"$ZV_SLOW"')
        pid = self.program(session)
        self.wait_for_progress(session, pid, 1)
        session.send_keys("C-z")
        self.wait_stopped(session)
        return session, pid

    def wait_prompt(self, session):
        def prompt_at_cursor():
            screen = session.capture()
            return screen.text(screen.cursor[0], 1, 2) == PROMPT and screen.cursor[1] == 3
        self.wait_for(prompt_at_cursor, "no prompt", session)
        return session.capture()


class TypeAhead(ShellTest):

    def test_a_line_typed_during_the_archive_step_runs_in_the_shell(self):
        board = self.archiving_board()
        session = self.start_shell(board)
        self.run_in(session, '"$ZV"')
        pid = self.program(session)
        self.wait_archiving(session)
        session.send_keys("echo typed-$((6*7))", literal=True)
        session.send_keys("Enter")
        self.go()
        self.wait_gone(session, pid)
        self.assertEqual(self.shown_after(session, "typed-"), "42")


class ResizeDuringTheArchiveStep(ShellTest):

    def test_the_run_ends_with_its_own_screen(self):
        for sizes in ([(20, 5), (80, 25)], [(132, 43), (80, 25)], [(40, 10), (80, 25)]):
            with self.subTest(sizes=sizes):
                board = self.archiving_board("-".join(f"{c}x{r}" for c, r in sizes))
                session = ttyscreen.start([str(ZORVANE)], cwd=board,
                                          env=tty_env(self.shell_env()))
                self.addCleanup(session.close)
                self.wait_archiving(session)
                for cols, rows in sizes:
                    session.resize(cols, rows)
                    self.wait_for(lambda: pty_size(session) == (cols, rows),
                                  f"the terminal never got {cols}x{rows}", session)
                    # The run looks at the size while the archiver holds the
                    # terminal: a few of its looks after the change.
                    pid, seen = session.pane_pid(), wakeups(session.pane_pid())
                    settle(lambda: wakeups(pid) >= seen + 3)
                self.go()
                screen = session.result()
                self.assertEqual(screen.status, 0)
                self.assertScreen(screen, final_screen())
                self.assertLeftUsable(screen, (24, 1))


class BackgroundRun(ShellTest):
    """A run that is not the terminal's foreground job draws nothing."""

    def assertShellScreenKept(self, session, before):
        after = session.capture()
        self.assertEqual(after.rows, before.rows, f"\n{after}\nbefore:\n{before}")
        self.assertEqual(after.cursor, before.cursor)
        self.assertEqual(after.scroll_region, (1, 25))

    def test_a_background_run_leaves_the_shell_screen_alone(self):
        ways = ['"$ZV" &', 'sh -c \'"$ZV"\' &', 'setsid "$ZV"']
        for n, way in enumerate(ways):
            with self.subTest(way=way):
                board = self.tmp / f"board{n}"
                write_screen_board(board, [AREA])
                # The interpreter tells who started it, the run, and prints nothing.
                archiver = self.tmp / f"quiet{n}.sh"
                archiver.write_text(f"#!/bin/sh\necho $PPID > '{board}/run.pid'\n")
                archiver.chmod(0o755)
                session = self.shell(board)
                self.run_in(session, f"export COMSPEC='{archiver}'; clear")
                self.wait_prompt(session)
                self.run_in(session, way)
                before = self.wait_prompt(session)
                self.wait_for((board / "run.pid").exists, "no archive step", session)
                pid = int((board / "run.pid").read_text())
                self.wait_gone(session, pid)
                self.assertShellScreenKept(session, before)
                session.close()

    def test_bg_then_fg_repaints_and_ends_with_the_run_screen(self):
        session, pid = self.stopped_slow_run()
        self.run_in(session, "bg")
        before = self.wait_prompt(session)
        self.session = session
        # Long enough in the background to have drawn if it would.
        self.wait_for_progress_in_background(pid, 2)
        self.assertShellScreenKept(session, before)
        self.run_in(session, "fg")
        self.wait_gone(session, pid)
        screen = self.wait_prompt(session)
        self.assertEqual(screen.text(23, 3, 37), "  Done!  Thank you for using Zorvane!")
        self.assertEqual(screen.text(1, 1, 13), "Zorvane! v1.2")

    def wait_for_progress_in_background(self, pid, hole):
        self.wait_for(lambda: (read_position(pid, SLOW[1]) or 0) > hole * HOLE
                      or not os.path.exists(f"/proc/{pid}"),
                      f"the program never reached hole {hole}", self.session)

    def test_fg_during_the_archive_step_ends_with_the_run_screen(self):
        board = self.archiving_board()
        session = self.start_shell(board)
        self.run_in(session, '"$ZV" &')
        self.wait_archiving(session)
        pid = self.program(session)
        self.run_in(session, "fg")
        self.wait_for(lambda: in_foreground(pid), "fg did not take the run on", session)
        # Repainted once the archiver has ended.
        self.go()
        screen = self.wait_prompt(session)
        expected = final_screen().put(24, 1, PROMPT, 7)
        self.assertScreen(screen, expected)


class StoppedRun(ShellTest):

    def test_ended_while_stopped_the_run_writes_nothing_over_the_shell(self):
        session, pid = self.stopped_slow_run()
        self.run_in(session, "echo line-$((1+1)); echo line-$((1+2))")
        self.shown_after(session, "line-3")
        self.run_in(session, "kill %1")
        self.wait_gone(session, pid)
        self.run_in(session, "echo after-$((2*2))")
        self.shown_after(session, "after-4")
        screen = session.capture()
        rows = screen.rows
        two = rows.index("line-2".ljust(80))
        self.assertEqual(rows[two + 1], "line-3".ljust(80), screen)
        self.assertTrue(any("Terminated" in row for row in rows[two + 2:]), screen)
        self.assertEqual(screen.scroll_region, (1, 25))

    def test_ctrl_z_during_the_archive_step_then_fg(self):
        board = self.archiving_board()
        session = self.start_shell(board)
        self.run_in(session, '"$ZV"')
        pid = self.program(session)
        self.wait_archiving(session)
        session.send_keys("C-z")
        self.wait_stopped(session)
        self.run_in(session, "echo meanwhile")
        self.shown_after(session, "meanwhile")
        self.run_in(session, "fg")
        self.go()
        self.wait_gone(session, pid)
        screen = self.wait_prompt(session)
        self.assertScreen(screen, final_screen().put(24, 1, PROMPT, 7))


class KeyWait(ShellTest):

    def start_key_wait(self, board):
        session = self.shell(board)
        self.run_in(session, "clear")
        self.wait_prompt(session)
        self.run_in(session, '"$ZV"')
        pid = self.program(session)
        session.wait_text(HIT_ANY_KEY, timeout=30)
        self.wait_for(lambda: reading_terminal(pid), "no key wait", session)
        return session, pid

    def hit_any_key_row(self, screen):
        return next(n for n, row in enumerate(screen.rows, 1) if row.startswith(HIT_ANY_KEY))

    def test_a_signal_at_the_key_wait_leaves_the_cursor_on_a_fresh_line(self):
        cases = [("Ctrl-\\", lambda s, pid: s.send_keys("C-\\"), "Quit"),
                 ("SIGTERM", lambda s, pid: os.kill(pid, signal.SIGTERM), "Terminated")]
        for what, send, word in cases:
            with self.subTest(what):
                board = write_key_wait_board(self.tmp / what.replace("\\", "q"))
                session, pid = self.start_key_wait(board)
                send(session, pid)
                self.wait_gone(session, pid)
                screen = self.wait_prompt(session)
                row = self.hit_any_key_row(screen)
                self.assertEqual(screen.text(row), HIT_ANY_KEY.ljust(80), screen)
                self.assertTrue(screen.text(row + 1).startswith(word), screen)
                session.close()

    def test_a_key_that_sends_a_sequence_is_taken_whole(self):
        for key in ("Up", "Home", "F1", "F12", "Escape"):
            with self.subTest(key=key):
                board = write_key_wait_board(self.tmp / key)
                session, pid = self.start_key_wait(board)
                session.send_keys(key)
                self.wait_gone(session, pid)
                screen = self.wait_prompt(session)
                # Nothing of the key was left for the shell's command line.
                self.assertEqual(screen.text(screen.cursor[0]), PROMPT.ljust(80), screen)
                self.run_in(session, "echo still-$((3*3))")
                self.assertEqual(self.shown_after(session, "still-"), "9")
                session.close()

    def test_sent_to_the_background_at_the_key_wait(self):
        board = write_key_wait_board(self.tmp / "bg")
        session, pid = self.start_key_wait(board)
        session.send_keys("C-z")
        self.wait_stopped(session)
        self.run_in(session, "bg")
        # It waits for the foreground, stopped, and leaves the shell's
        # terminal as it was.
        self.wait_for(lambda: process_state(pid)[0] == "T",
                      "the run did not wait for the foreground", session)
        screen = self.wait_prompt(session)
        self.assertEqual(screen.scroll_region, (1, 25))
        self.run_in(session, "fg")
        self.wait_for(lambda: reading_terminal(pid), "no key wait after fg", session)
        session.send_keys("x", literal=True)
        self.wait_gone(session, pid)
        screen = self.wait_prompt(session)
        self.assertTrue(any(row.startswith(HIT_ANY_KEY) for row in screen.rows), screen)


class TostopBackground(ShellTest):
    """stty tostop: output from the background stops the job that writes it.
    The archiver's first line stops it; the run then stops as a job, and fg
    has it finish."""

    def test_a_background_run_with_tostop_completes(self):
        for term in ("", "TERM=dumb "):
            with self.subTest(term=term or "terminal"):
                board = self.tmp / ("dumb" if term else "terminal")
                write_screen_board(board, [AREA])
                session = self.shell(board)
                # The shipped stand-in, which has zip print its lines.
                self.run_in(session, "stty tostop; unset COMSPEC")
                self.run_in(session, term + '"$ZV" & echo "pid=$!"')
                pid = int(self.shown_after(session, "pid="))
                self.wait_for(lambda: process_state(pid)[0] in ("T", None),
                              "the run neither stopped nor ended", session)
                if process_state(pid)[0] == "T":
                    self.run_in(session, 'fg; echo "status=$?"')
                else:
                    self.run_in(session, f'wait {pid}; echo "status=$?"')
                self.assertEqual(self.shown_after(session, "status="), "0")
                names = sorted(p.name for p in board.iterdir())
                self.assertIn("ALLFILES.ZIP", names)
                self.assertNotIn("ALLFILES.TXT", names, "the listing was not moved")
                self.assertFalse([n for n in names if n.startswith("zi")], names)
                listed = subprocess.run(["unzip", "-l", str(board / "ALLFILES.ZIP")],
                                        capture_output=True, text=True)
                self.assertIn("ALLFILES.TXT", listed.stdout)
                session.close()


class Settings(ShellTest):

    def test_the_settings_found_at_the_start_are_left_at_the_end(self):
        board = self.tmp / "board"
        write_screen_board(board, [AREA])
        archiver = self.tmp / "rude.sh"
        archiver.write_text("#!/bin/sh\necho '  adding: ALLFILES.TXT'\nstty -echo -icanon\n")
        archiver.chmod(0o755)
        wrapper = self.tmp / "wrapper.sh"
        wrapper.write_text(f'#!/bin/sh\nstty -a > before\n"{ZORVANE}"\nstty -a > after\n')
        wrapper.chmod(0o755)
        screen = ttyscreen.run(["sh", str(wrapper)], cwd=board,
                               env=tty_env({"COMSPEC": str(archiver)}))
        self.assertEqual(screen.status, 0)
        before = (board / "before").read_text()
        self.assertIn(" icanon", before)
        self.assertEqual((board / "after").read_text(), before)


if __name__ == "__main__":
    unittest.main()
