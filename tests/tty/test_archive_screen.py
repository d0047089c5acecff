"""The archive step in a real 80 x 25 terminal: the archiver writes from the
cursor under the progress rows and may scroll the whole screen; afterwards
the cursor is taken from the terminal, row 25 gets one line end, and the
closing lines go to row 23 over whatever the archiver left there."""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time
import unittest

import ttyscreen
from tty_helpers import (AREA, ScreenTest, archiver_line, banner, closing_lines, expected_screen,
                         needs_tmux, progress_screen, put_diagnostic, run_tty, tty_env,
                         write_archiver, write_screen_board)
from harness import ZORVANE, needs_binary  # noqa: E402 (tty_helpers puts it on the path)
from texts import DONE, GENERAL, TAGLINE, THANK_YOU  # noqa: E402


@needs_binary
@needs_tmux
class ArchiverOutput(ScreenTest):

    # (label, lines printed, tail without a line end)
    CASES = [
        ("3 lines", 3, ""),
        ("16 lines and a tail on row 24", 16, "tail on row 24"),
        ("17 lines, cursor on row 25", 17, ""),
        ("17 lines and a tail on row 25", 17, "tail on row 25"),
        ("21 lines", 21, ""),
        ("17 lines and an 80-column tail: the wrap is pending", 17, archiver_line(99)),
        ("40 lines", 40, "the last words"),
    ]

    def run_archiver(self, how, count, tail):
        root = self.tmp / f"{how}-{count}-{len(tail)}"
        write_screen_board(root, [AREA])
        if how == "COMSPEC":
            env = {"COMSPEC": write_archiver(root.with_suffix(".sh"), count, tail)}
        else:
            bin_dir = root.with_suffix(".bin")
            bin_dir.mkdir()
            write_archiver(bin_dir / "pkzip", count, tail)
            env = {"COMSPEC": None, "PATH": f"{bin_dir}:/usr/bin:/bin"}
        return run_tty(root, env)

    def test_closing_lines_over_the_archiver_output(self):
        for how in ("COMSPEC", "PATH"):
            for label, count, tail in self.CASES:
                with self.subTest(how=how, case=label):
                    screen = self.run_archiver(how, count, tail)
                    self.assertScreen(screen, expected_screen(count, tail))
                    self.assertEqual(screen.status, 0)
                    self.assertLeftUsable(screen, (24, 1))

    def test_more_than_20_lines_scroll_the_progress_rows_up(self):
        # 21 lines from row 8 scroll the whole screen four times; the cursor
        # is then on row 25 and the line end scrolls rows 1 to 24 once more.
        screen = self.run_archiver("COMSPEC", 21, "")
        self.assertEqual(screen.text(1, 1, 22), "Processing file list: ")
        self.assertEqual(screen.text(2, 4, 18), "# Areas processed:")
        self.assertEqual(screen.text(3), archiver_line(1))
        self.assertEqual(screen.text(22), archiver_line(20))
        # Row 23: the archiver's last line with the closing lines over it.
        line = archiver_line(21)
        self.assertEqual(screen.text(23), line[:2] + DONE + line[10]
                         + THANK_YOU + line[39:])
        self.assertEqual([screen.colour_of(23, c) for c in (1, 2, 5, 11, 12, 39, 40, 80)],
                         [7, 7, 10, 7, 15, 15, 7, 7])
        self.assertEqual(screen.text(24), " " * 80)
        self.assertEqual(screen.text(25), " " * 80)

    def test_row_25_keeps_its_text_through_the_line_end(self):
        screen = self.run_archiver("COMSPEC", 17, "tail on row 25")
        self.assertEqual(screen.text(25), "tail on row 25".ljust(80))
        self.assertEqual(screen.text(1), TAGLINE.ljust(80))
        self.assertEqual(screen.text(24), " " * 80)

    def test_archiver_that_leaves_the_terminal_changed(self):
        # Red, no cursor, a scrolling region of its own (which homes the
        # cursor): the closing lines keep their colours and the terminal is
        # left usable all the same.
        root = self.tmp / "changed"
        write_screen_board(root, [AREA])
        archiver = root.with_suffix(".sh")
        archiver.write_text("#!/bin/sh\nprintf '\\033[31mred words\\n\\033[?25l\\033[5;10r'\n")
        archiver.chmod(0o755)
        screen = run_tty(root, {"COMSPEC": archiver})
        expected = closing_lines(progress_screen().put(8, 1, "red words", 4))
        self.assertScreen(screen, expected)
        self.assertEqual(screen.status, 0)
        self.assertLeftUsable(screen, (24, 1))

    def test_archiver_starts_on_row_3_when_no_area_was_shown(self):
        root = self.tmp / "no areas"
        write_screen_board(root, [])
        screen = run_tty(root, {"COMSPEC": write_archiver(root.with_suffix(".sh"), 3, "")})
        expected = banner()
        for k in range(1, 4):
            expected.put(2 + k, 1, archiver_line(k), 7)
        self.assertScreen(screen, closing_lines(expected))
        self.assertEqual(screen.status, 0)

    def test_interpreter_that_cannot_start(self):
        # The general exit from where the program's output stands, row 8, after the
        # empty line; the terminal is left usable.
        root = self.tmp / "missing"
        write_screen_board(root, [AREA])
        screen = run_tty(root, {"COMSPEC": root / "no-such-interpreter"})
        expected = progress_screen()
        expected.put(9, 1, GENERAL[0], 7)
        expected.put(10, 1, "Ensure config file is setup correctly.", 7)
        below = put_diagnostic(expected, 11, 'cannot start the command interpreter'
                               f' "{root / "no-such-interpreter"}" (COMSPEC): No such file or directory')
        self.assertScreen(screen, expected)
        self.assertEqual(screen.status, 1)
        self.assertLeftUsable(screen, (below, 1))

    def test_keys_typed_while_the_archiver_runs(self):
        # Type-ahead stands before the terminal's cursor report in the
        # input; a key "R" in it must not cut the report short (which would
        # skip the line end and leave the report to be echoed on the screen).
        root = self.tmp / "keys"
        write_screen_board(root, [AREA])
        go = root.with_suffix(".go")
        lines = "".join(archiver_line(k) + "\n" for k in range(1, 18))
        archiver = root.with_suffix(".sh")
        archiver.write_text(f"#!/bin/sh\nstty -echo\ncat <<'EOF'\n{lines}EOF\nprintf waiting\n"
                            f"while [ ! -e '{go}' ]; do sleep 0.05; done\nstty echo\n")
        archiver.chmod(0o755)
        with ttyscreen.start([str(ZORVANE)], cwd=root, env=tty_env({"COMSPEC": archiver})) as session:
            session.wait_text("waiting")
            session.send_keys("xR1;2Ry", literal=True)
            go.touch()
            screen = session.result()
        self.assertScreen(screen, expected_screen(17, "waiting"))
        self.assertLeftUsable(screen, (24, 1))


def run_on_pty(argv, cwd, env, cursor_reply, timeout=30):
    """Run argv on a pseudo-terminal of 80 x 25, answer each cursor position
    query with cursor_reply, and return every byte it wrote."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    out, answered = b"", 0
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if not select.select([master], [], [], 0.1)[0]:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal closes when the program ends
                break
            if not chunk:
                break
            out += chunk
            while out.count(b"\x1b[6n") > answered:
                os.write(master, cursor_reply)
                answered += 1
        else:
            os.kill(pid, signal.SIGKILL)
    finally:
        os.close(master)
        os.waitpid(pid, 0)
    return out


def backgrounds_at_line_feeds(stream):
    """The SGR background in effect at each line feed of the stream; None is
    the terminal's default."""
    background, found = None, []
    for params, final in re.findall(rb"\x1b\[([0-9;?]*)([A-Za-z])|\n", stream):
        if not final:
            found.append(background)
        elif final == b"m":
            for code in [int(p) if p else 0 for p in params.split(b";")]:
                if code in (0, 49):
                    background = None
                elif 40 <= code <= 47 or 100 <= code <= 107:
                    background = code
    return found


@needs_binary
class BackgroundAfterTheArchiver(ScreenTest):
    """tmux does not show the background of blank cells, so this reads the
    bytes themselves: the line end after an archiver that left a red
    background set scrolls in a black row 24, not a red one, by a line feed
    at the bottom of the scrolling region."""

    def test_line_end_scrolls_in_black(self):
        write_screen_board(self.tmp, [AREA])
        archiver = self.tmp / "red.sh"
        archiver.write_text("#!/bin/sh\nprintf '\\033[41m'\n"
                            "i=0; while [ $i -lt 17 ]; do echo line $i; i=$((i+1)); done\n")
        archiver.chmod(0o755)
        env = tty_env({"COMSPEC": archiver, "TERM": "xterm"})
        out = run_on_pty([str(ZORVANE)], self.tmp, env, b"\x1b[25;1R")
        self.assertIn(THANK_YOU.encode(), out)
        after_the_archiver = out[out.rindex(b"\x1b[6n"):]
        self.assertNotIn(b"\x1b[S", out)
        self.assertEqual(backgrounds_at_line_feeds(after_the_archiver), [40], out[-300:])


if __name__ == "__main__":
    unittest.main()
