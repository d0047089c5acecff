"""The program in real terminals as sysops use them (tmux, private sockets):
windows of any size, a resize mid-run, Ctrl-Z and fg (also at the key
wait), a background job, TERM=dumb, LANG=C, keys typed during a run, and a
chatty archiver in a tall window.

The expected screen is the 80 x 25 screen drawn by the display's rules
(test_screen's Canvas), seen through the window: its top-left part, or the
rows up to the cursor's row when the window has fewer.
"""

import os
import shutil
import sys
import unittest
from pathlib import Path

import ttyscreen

from test_archive_screen import expected_screen, write_archiver
import test_signals
from test_signals import read_position, reading_terminal
from test_screen import (ZORVANE, ScreenTest, banner, closing_lines,
                         needs_binary, needs_tmux, show_area, show_file_count, tty_env,
                         write_board)

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import listing_without_clock, mkboard, run_plain  # noqa: E402

SIZES = [(20, 5), (40, 10), (60, 20), (80, 24), (80, 25), (132, 43), (200, 60)]
PROMPT = "$ "

# The slow area's entries stand behind holes of zero bytes, which the
# program drops one by one: each hole takes it a while, on no disk space.
HOLE = 16 << 20
SLOW_ENTRIES = 8
FIRST_ENTRIES = 3
FIRST = ("First area", "FIRST.LST")
SLOW = ("Slow area", "SLOW.LST")


def make_slow_board(root):
    root.mkdir(parents=True, exist_ok=True)
    mkboard.write_config(root, ".", "Slow Board", "Info", "ALLFILES.TXT", "ALLFILES.ZIP")
    mkboard.write_farea(root / "mwork" / "farea.dat",
                        [mkboard.area_record(0, name, path) for name, path in (FIRST, SLOW)])
    mkboard.write_list(root / FIRST[1], [f"FIRST{n}.ZIP  10 03-07-95  quick" for n in
                                         range(FIRST_ENTRIES)])
    with open(root / SLOW[1], "wb") as f:
        for n in range(SLOW_ENTRIES):
            if n:
                f.seek(HOLE, os.SEEK_CUR)
            f.write(b"SLOW%02d.ZIP   1 03-07-95  a file after a hole\r\n" % n)
    return root


def slow_progress(total):
    """The screen while the slow area is read, `total` entries counted."""
    canvas = show_area(banner(), FIRST[0], FIRST[1], 0)
    for n in range(1, FIRST_ENTRIES + 1):
        show_file_count(canvas, n)
    show_area(canvas, SLOW[0], SLOW[1], 1)
    if total > FIRST_ENTRIES:
        show_file_count(canvas, total)
    return canvas


def slow_end():
    return closing_lines(slow_progress(FIRST_ENTRIES + SLOW_ENTRIES)).put(24, 1, PROMPT, 7)


def through_window(canvas, cols, rows, cursor_row):
    """(rows of text, {(row, col): colour}) that a cols x rows window shows."""
    visible = min(rows, 25)
    top = max(0, cursor_row - visible)
    texts, colours = [], {}
    for t in range(rows):
        if t >= visible:
            texts.append(" " * cols)
            continue
        cells = canvas.cells[top + t][:cols]
        texts.append("".join(ch for ch, _ in cells).ljust(cols))
        for c, (ch, colour) in enumerate(cells):
            if ch != " " and colour is not None:
                colours[(t + 1, c + 1)] = colour
    return texts, colours


def child_of(pid):
    """The first child of a process (Linux /proc), or None."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


class TerminalTest(ScreenTest):

    wait_for = test_signals.SignalTest.wait_for

    def assertWindow(self, screen, canvas, cols, rows, cursor_row, what=""):
        texts, colours = through_window(canvas, cols, rows, cursor_row)
        self.assertEqual(screen.rows, texts, f"{what}\n{screen}")
        wrong = [(pos, colour, screen.colour_of(*pos)) for pos, colour in colours.items()
                 if screen.colour_of(*pos) != colour]
        self.assertEqual(wrong, [], f"{what}: (cell, colour, shown)\n{screen}")

    def window_matches(self, session, canvas, cursor_row):
        cols, rows = session.size
        return self.matches(session.capture(), canvas, cols, rows, cursor_row)

    @staticmethod
    def matches(screen, canvas, cols, rows, cursor_row):
        texts, colours = through_window(canvas, cols, rows, cursor_row)
        return screen.rows == texts and all(screen.colour_of(*pos) == colour
                                            for pos, colour in colours.items())

    def wait_for_progress(self, session, pid, hole):
        """Until the program reads in hole `hole` of the slow list and the
        window shows the progress of then or later."""
        self.wait_for(lambda: (read_position(pid, SLOW[1]) or 0) > hole * HOLE,
                      f"the program never reached hole {hole}", session)
        counts = range(FIRST_ENTRIES + hole, FIRST_ENTRIES + SLOW_ENTRIES + 1)
        self.wait_for(lambda: any(self.window_matches(session, slow_progress(n), 8)
                                  for n in counts),
                      f"the window never showed the progress ({session.size})", session,
                      timeout=20)


@needs_binary
@needs_tmux
class WindowSizes(TerminalTest):

    def test_every_size_shows_its_part_of_the_screen(self):
        board = make_slow_board(self.tmp / "board")
        for cols, rows in SIZES:
            with self.subTest(size=f"{cols}x{rows}"):
                (board / "ALLFILES.TXT").unlink(missing_ok=True)
                with ttyscreen.start([str(ZORVANE)], cwd=board, env=tty_env(),
                                     size=(cols, rows), prompt=PROMPT) as session:
                    self.wait_for_progress(session, session.pane_pid(), 2)
                    screen = session.result()
                self.assertEqual(screen.status, 0)
                self.assertWindow(screen, slow_end(), cols, rows, 24, "at the end")
                # The prompt on a fresh line below the closing lines.
                self.assertEqual(screen.cursor, (min(rows, 24), len(PROMPT) + 1))
                self.assertEqual(screen.scroll_region, (1, rows))
                self.assertTrue(screen.cursor_visible)

    def test_a_resize_mid_run_repaints(self):
        board = make_slow_board(self.tmp / "board")
        with ttyscreen.start([str(ZORVANE)], cwd=board, env=tty_env(),
                             prompt=PROMPT) as session:
            pid = session.pane_pid()
            for hole, (cols, rows) in enumerate([(40, 10), (132, 43), (20, 5), (80, 25)], 1):
                # Garbage the terminal keeps over the resize must go too.
                session.resize(cols, rows)
                self.wait_for_progress(session, pid, hole)
            screen = session.result()
        self.assertEqual(screen.status, 0)
        self.assertWindow(screen, slow_end(), 80, 25, 24, "at the end")


@needs_binary
@needs_tmux
class Environment(TerminalTest):

    def test_term_unset_empty_or_dumb_gets_plain_text(self):
        write_board(self.tmp, [(b"Only area", "ONLY.LST", 1)])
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
        write_board(self.tmp, [(name, "GLYPHS.LST", 1)])
        expected = show_file_count(show_area(banner(), "░▒█ Box ──═║", "GLYPHS.LST", 0), 1)
        closing_lines(expected)
        for lang in ("C", "POSIX", None):
            with self.subTest(lang=lang):
                screen = ttyscreen.run([str(ZORVANE)], cwd=self.tmp,
                                       env=tty_env({"LANG": lang}))
                self.assertScreen(screen, expected)

    def test_keys_typed_during_a_run_never_show(self):
        board = make_slow_board(self.tmp / "board")
        with ttyscreen.start([str(ZORVANE)], cwd=board, env=tty_env(),
                             prompt=PROMPT) as session:
            self.wait_for_progress(session, session.pane_pid(), 1)
            session.send_keys("typed keys", literal=True)
            session.send_keys("Enter")
            session.send_keys("more", literal=True)
            screen = session.result()
        self.assertEqual(screen.status, 0)
        self.assertWindow(screen, slow_end(), 80, 25, 24)

    def test_a_chatty_archiver_in_a_43_row_window(self):
        # It scrolls rows 1 to 25 as on the PC screen; the closing lines and
        # the prompt stay where they go on that screen, rows 26 on stay blank.
        write_board(self.tmp, [(b"Archive Area", "A\\FILES.LST", 2)])
        archiver = write_archiver(self.tmp / "chatty.sh", 40, "the last words")
        screen = ttyscreen.run([str(ZORVANE)], cwd=self.tmp,
                               env=tty_env({"COMSPEC": archiver}), size=(132, 43),
                               prompt=PROMPT)
        self.assertEqual(screen.status, 0)
        expected = expected_screen(40, "the last words").put(24, 1, PROMPT, 7)
        self.assertWindow(screen, expected, 132, 43, 24)
        self.assertEqual(screen.cursor, (24, 3))


@needs_binary
@needs_tmux
class JobControl(TerminalTest):
    """An interactive shell in the window runs the program as a job."""

    def shell(self, board, size=(80, 25)):
        env = tty_env({"PS1": PROMPT, "ZV": ZORVANE, "HISTFILE": None})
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
        self.wait_for(lambda: any("Stopped" in row for row in session.capture().rows),
                      "the shell never reported the job stopped", session)
        screen = session.capture()
        # Left usable: the shell's own colours, scrolling region and cursor,
        # and echo on (a typed command shows).
        self.assertEqual(screen.scroll_region, (1, session.size[1]), screen)
        self.assertTrue(screen.cursor_visible, screen)
        row, col = screen.cursor
        self.assertEqual(screen.text(row, 1, 2), PROMPT, screen)
        self.assertEqual(screen.colour_of(row, 1), 7, screen)
        session.send_keys("echo shown", literal=True)
        session.wait_text(PROMPT + "echo shown")
        session.send_keys("C-u")

    def wait_ended(self, session, pid):
        """Until the job has ended and the shell shows its prompt again;
        returns the screen then and the job's status."""
        self.wait_for(lambda: not os.path.exists(f"/proc/{pid}"), "the job never ended", session)
        self.wait_for(lambda: session.capture().text(session.capture().cursor[0], 1, 2) == PROMPT,
                      "no prompt after the job", session)
        screen = session.capture()
        self.run_in(session, 'echo "status=$?"')
        done = session.wait_text("status=", timeout=10)
        return screen, next(row.split("status=")[1].strip() for row in done.rows
                            if "status=" in row and "echo" not in row)

    def test_ctrl_z_then_fg_mid_run(self):
        board = make_slow_board(self.tmp / "board")
        session = self.shell(board)
        self.run_in(session, '"$ZV"')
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
        # Exit C with the listing's text still buffered for /dev/full: its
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
        # Repainted, and waiting again, with no echo and no Enter needed.
        self.wait_for(lambda: session.capture().rows[0].startswith("Zorvane! v1.2"),
                      "no repaint after fg", session)
        self.wait_for(lambda: reading_terminal(pid), "no key wait after fg", session)
        session.send_keys("x", literal=True)
        screen, status = self.wait_ended(session, pid)
        self.assertEqual(status, "1")
        self.assertEqual(screen.text(11), "Hit any key to return to system".ljust(80), screen)
        # The key was not echoed: no row holds it.
        self.assertNotIn("x".ljust(80), screen.rows, screen)

    def test_background_job_finishes_with_its_listing(self):
        write_board(self.tmp, [(b"Area one", "ONE.LST", 40), (b"Area two", "TWO.LST", 40)])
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
                # A row of its own, not the command line.
                self.wait_for(lambda: any(row.startswith("job status=")
                                          for row in session.capture().rows),
                              "the job never ended", session)
                screen = session.capture()
                self.assertIn("job status=0".ljust(80), screen.rows, screen)
                self.assertEqual(
                    listing_without_clock((self.tmp / "ALLFILES.TXT").read_bytes()), expected)
                session.close()


if __name__ == "__main__":
    unittest.main()
