"""The program as a job of an interactive shell in a real terminal (tmux,
private sockets): Ctrl-Z then fg mid-run and at the key wait, and a
background job that runs to its end."""

import os
import shutil
import sys
import unittest
from pathlib import Path

import ttyscreen
from tty_helpers import (PROMPT, SLOW, SLOW_LISTS, TerminalTest, child_of, make_slow_board,
                         needs_tmux, reaped, reading_terminal, slow_end, stat_fields, tty_env,
                         write_screen_board)


sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import ZORVANE, listing_without_clock, mkboard, needs_binary, run_plain  # noqa: E402


def process_state(pid):
    """The state letter of a process (T: stopped), from Linux /proc."""
    return stat_fields(pid)[0]


@needs_binary
@needs_tmux
class JobControl(TerminalTest):
    """An interactive shell in the window runs the program as a job."""

    def shell(self, board, size=(80, 25)):
        # ZV_SLOW reads the slow board's slow list slowly.
        env = tty_env({"PS1": PROMPT, "ZV": ZORVANE, "ZV_SLOW": SLOW_LISTS, "HISTFILE": None,
                       "ZORVANE_TEST_SLOW_LIST": SLOW[1]})
        session = ttyscreen.start(["bash", "--norc", "--noprofile", "-i"], cwd=board, env=env,
                                  size=size)
        self.addCleanup(session.close)
        session.wait_text(PROMPT)
        return session

    def run_in(self, session, command):
        session.send_keys(command, literal=True)
        session.send_keys("Enter")

    def program(self, session):
        shell = session.pane_pid()
        self.wait_for(lambda: child_of(shell), "the program never started", session)
        return child_of(shell)

    def wait_stopped(self, session):
        def prompt_after_stopped():
            screen = session.capture()
            return (any("Stopped" in row for row in screen.rows)
                    and screen.text(screen.cursor[0], 1, 2) == PROMPT)

        self.wait_for(prompt_after_stopped, "the shell never reported the job stopped", session)
        screen = session.capture()
        # Left usable: the shell's own colours, scrolling region and cursor,
        # and echo on (a typed command shows).
        self.assertEqual(screen.scroll_region, (1, session.size[1]), screen)
        self.assertTrue(screen.cursor_visible, screen)
        self.assertEqual(screen.colour_of(screen.cursor[0], 1), 7, screen)
        session.send_keys("echo shown", literal=True)
        session.wait_text(PROMPT + "echo shown")
        session.send_keys("C-u")

    def wait_ended(self, session, pid):
        """Until the job has ended and the shell shows its prompt again;
        returns the screen then and the job's status."""
        def prompt_shown():
            screen = session.capture()
            return screen.text(screen.cursor[0], 1, 2) == PROMPT

        self.wait_for(lambda: reaped(pid), "the job never ended", session)
        self.wait_for(prompt_shown, "no prompt after the job", session)
        screen = session.capture()
        self.run_in(session, 'echo "status=$?"')
        return screen, self.shown_after(session, "status=")

    def shown_after(self, session, label):
        """What the shell printed after `label` on a row of its own (not on
        the command line that asked for it)."""
        def output():
            return [row[len(label):].strip() for row in session.capture().rows
                    if row.startswith(label)]

        self.wait_for(output, f"no {label} from the shell", session)
        return output()[0]

    def test_ctrl_z_then_fg_mid_run(self):
        board = make_slow_board(self.tmp / "board")
        session = self.shell(board)
        self.run_in(session, '"$ZV_SLOW"')
        pid = self.program(session)
        self.wait_for_progress(session, pid, 1)
        session.send_keys("C-z")
        self.wait_stopped(session)
        self.run_in(session, "fg")
        # Repainted over what the shell wrote, and the run goes on.
        self.wait_for_progress(session, pid, 2)
        screen, status = self.wait_ended(session, pid)
        self.assertEqual(status, "0")
        self.assertScreen(screen, slow_end())
        self.assertEqual(screen.cursor, (24, 3))

    def test_ctrl_z_then_fg_at_the_key_wait(self):
        # The file-list-missing exit with the listing's text still buffered for /dev/full: its
        # close fails inside the exit, so the report waits for a key.
        mkboard.write_config(self.tmp, ".", "Key Board", "Info", "/dev/full", "ALLFILES.ZIP")
        mkboard.write_farea(self.tmp / "mwork" / "farea.dat",
                            [mkboard.area_record(0, "Area 1", "L1.LST"),
                             mkboard.area_record(0, "Area 2", "MISSING.LST")])
        mkboard.write_list(self.tmp / "L1.LST", ["ONE.ZIP  1 03-07-95  one"])
        session = self.shell(self.tmp)
        self.run_in(session, '"$ZV"')
        pid = self.program(session)
        session.wait_text("Hit any key to return to system", timeout=30)
        self.wait_for(lambda: reading_terminal(pid), "no key wait", session)
        session.send_keys("C-z")
        self.wait_stopped(session)
        self.run_in(session, "fg")
        # Repainted over the shell's lines, and waiting again, with no echo
        # and no Enter needed.
        self.wait_for(lambda: not any("Stopped" in row or "fg" in row
                                      for row in session.capture().rows),
                      "no repaint after fg", session)
        self.wait_for(lambda: reading_terminal(pid), "no key wait after fg", session)
        session.send_keys("x", literal=True)
        screen, status = self.wait_ended(session, pid)
        self.assertEqual(status, "1")
        self.assertEqual(screen.text(11), "Hit any key to return to system".ljust(80), screen)
        # The key was not echoed: no row holds it.
        self.assertNotIn("x".ljust(80), screen.rows, screen)

    def test_ctrl_z_then_fg_during_the_archive_step(self):
        # The archiver holds the terminal, so Ctrl-Z stops it; the run stops
        # with it as one job, and fg continues both.
        write_screen_board(self.tmp, [(b"Area one", "ONE.LST", 3)])
        state = self.tmp / "state"
        state.mkdir()
        archiver = self.tmp / "archiver.sh"
        archiver.write_text(f"""#!/bin/sh
printf 'archiving'
sh -c 'echo $$ > "$1/child"; exec sleep 4' sh '{state}'
echo > '{state}/ended'
""")
        archiver.chmod(0o755)
        session = self.shell(self.tmp)
        self.run_in(session, f'COMSPEC={archiver} "$ZV"')
        pid = self.program(session)
        self.wait_for(lambda: (state / "child").exists(), "the archiver never started", session)
        child = int((state / "child").read_text())
        session.send_keys("C-z")
        self.wait_stopped(session)
        self.assertEqual(process_state(pid), "T")
        self.assertEqual(process_state(child), "T")
        self.assertFalse((state / "ended").exists())
        self.run_in(session, "fg")
        screen, status = self.wait_ended(session, pid)
        self.assertEqual(status, "0")
        self.assertTrue((state / "ended").exists())
        self.assertIn("Thank you for using Zorvane!", screen.text(23))

    def test_background_job_finishes_with_its_listing(self):
        write_screen_board(self.tmp, [(b"Area one", "ONE.LST", 40), (b"Area two", "TWO.LST", 40)])
        plain = self.tmp.parent / (self.tmp.name + "-plain")
        shutil.copytree(self.tmp, plain)
        self.addCleanup(shutil.rmtree, plain, True)
        self.assertEqual(run_plain(plain, tty_env())[0], 0)
        expected = listing_without_clock((plain / "ALLFILES.TXT").read_bytes())
        # (stty tostop: background output would stop a job; TERM: plain text)
        for tostop, term in ((False, ""), (True, ""), (True, "TERM=dumb ")):
            with self.subTest(tostop=tostop, term=term):
                (self.tmp / "ALLFILES.TXT").unlink(missing_ok=True)
                session = self.shell(self.tmp)
                if tostop:
                    self.run_in(session, "stty tostop")
                self.run_in(session, term + '"$ZV" & wait $!; echo "job status=$?"')
                self.assertEqual(self.shown_after(session, "job status="), "0")
                self.assertEqual(
                    listing_without_clock((self.tmp / "ALLFILES.TXT").read_bytes()), expected)
                session.close()


if __name__ == "__main__":
    unittest.main()
