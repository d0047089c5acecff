"""Helpers the tests in a real terminal share: the expected screen drawn
on a Canvas by the display's rules, boards for the screen tests, the base
test classes, the slow board of test_terminal and test_job_control, the
archiver screen of test_archive_screen and test_terminal, and what Linux
/proc tells about the running program.
"""

import fcntl
import os
import re
import shutil
import signal
import struct
import sys
import termios
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "run"))
from harness import ZORVANE, program_env, tempdir, write_board  # noqa: E402
from texts import BANNER, DONE, TAGLINE, THANK_YOU  # noqa: E402

import ttyscreen  # noqa: E402


def wait_for(test, condition, what, session, timeout=60):
    """A test's method: until condition() holds, else the test fails with
    the screen."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            test.fail(f"{what}; screen:\n{session.capture()}")
        time.sleep(0.02)


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command's name (state, parent,
    process group, ...), or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def reaped(pid):
    """True once the process is gone. An ended process its shell has not
    reaped yet has its shell sent SIGCHLD again: bash 5.2 can miss the one
    of a stopped job that its own `kill %1` ended (it reports the job
    Stopped again and keeps the zombie); a program of a few lines shows
    the same, so the run is not to blame."""
    fields = stat_fields(pid)
    if fields is None:
        return True
    if fields[0] == "Z":
        os.kill(int(fields[1]), signal.SIGCHLD)
    return False


needs_tmux = unittest.skipUnless(shutil.which("tmux"), "needs tmux")


def tty_env(env=None):
    """A UTF-8 locale, and an archive step that does nothing unless env
    says otherwise."""
    settings = {"COMSPEC": "/bin/true", "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None}
    settings.update(env or {})
    return program_env(settings)


def run_tty(cwd, env=None):
    """Run the binary to its end in tmux; returns the ttyscreen Result."""
    return ttyscreen.run([str(ZORVANE)], cwd=cwd, env=tty_env(env), timeout=60)


class Canvas:
    """The screen a run must leave: characters and PC colours by position.
    A colour of None is not checked; nor is the colour of a blank."""

    def __init__(self):
        self.cells = [[(" ", None)] * 80 for _ in range(25)]

    def put(self, row, col, text, colour):
        """Texts wrap at column 80 as the console does."""
        for ch in text:
            if col > 80:
                row, col = row + 1, 1
            self.cells[row - 1][col - 1] = (ch, colour)
            col += 1
        return self

    def scroll(self, top, bottom):
        """Rows top+1 to bottom move up one row; row bottom becomes blank."""
        del self.cells[top - 1]
        self.cells.insert(bottom - 1, [(" ", None)] * 80)
        return self

    def rows(self):
        return ["".join(ch for ch, _ in row) for row in self.cells]

    def __str__(self):
        return "\n".join(f"{n:2}|{row}|" for n, row in enumerate(self.rows(), 1))


def put_diagnostic(canvas, row, text):
    """The line a failed run leaves on standard error, here the terminal,
    written once the terminal is usable again; returns the row after it."""
    line = "zorvane: " + text
    canvas.put(row, 1, line, None)
    return row + (len(line) + 79) // 80


def banner(canvas=None):
    canvas = canvas or Canvas()
    return canvas.put(1, 1, BANNER, 15).put(2, 1, TAGLINE, 11)


def show_area(canvas, name, path, done, mode="Long"):
    """What ShowArea draws: a path and its 19 spaces that do not fit after
    column 22 start on row 7 at column 1."""
    canvas.put(5, 1, "Processing file area: ", 15).put(5, 23, name.ljust(41), 11)
    canvas.put(6, 1, "Processing file list: ", 15)
    shown = path + " " * 19
    if len(shown) > 80 - 22:
        canvas.put(7, 1, shown, 9)
    else:
        canvas.put(6, 23, shown, 9)
    canvas.put(7, 4, "# Areas processed:", 15).put(7, 22, f" {done} ", 10)
    canvas.put(7, 49, "File Desc:", 15).put(7, 60, mode, 13)
    return canvas


def show_file_count(canvas, total):
    return canvas.put(7, 28, "Total files:", 15).put(7, 40, f" {total} ", 12)


def closing_lines(canvas):
    return canvas.put(23, 3, DONE, 10).put(23, 12, THANK_YOU, 15)


def screen_lines(entries):
    """A file list of `entries` entry lines, each followed by one continuation line."""
    lines = []
    for i in range(entries):
        lines += [f"FILE{i}.ZIP   1024 03-07-95  File number {i}", "  more text"]
    return lines


def write_screen_board(root, areas, mode="LONG"):
    """areas: (name bytes, list path str, entry count) of kind 0."""
    write_board(root, [((0, name, path), screen_lines(entries)) for name, path, entries in areas],
                name="Screen Board", info="Sysop: Ann", mode=mode)


def read_position(pid, name):
    """How far the process has read the file it holds open under name, or
    None when it holds no such file (Linux /proc)."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            if os.readlink(f"/proc/{pid}/fd/{fd}").endswith("/" + name):
                with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                    return int(f.readline().split()[1])
    except OSError:
        pass
    return None


def reading_terminal(pid):
    """Whether the process sleeps in a read of its terminal (Linux /proc)."""
    try:
        with open(f"/proc/{pid}/wchan") as f:
            return f.read().startswith(("n_tty_read", "wait_woken"))
    except OSError:
        return False


def child_of(pid):
    """The first child of a process (Linux /proc), or None."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


class ScreenTest(unittest.TestCase):

    def setUp(self):
        self._tmp = tempdir()
        self.tmp = self._tmp.__enter__()
        self.addCleanup(self._tmp.__exit__, None, None, None)

    def assertScreen(self, screen, canvas):
        self.assertEqual(screen.rows, canvas.rows(), f"\n{screen}\nexpected:\n{canvas}")
        wrong = [(row, col, ch, colour, screen.colour_of(row, col))
                 for row, cells in enumerate(canvas.cells, 1)
                 for col, (ch, colour) in enumerate(cells, 1)
                 if ch != " " and colour is not None and screen.colour_of(row, col) != colour]
        self.assertEqual(wrong, [], f"(row, col, char, colour, shown)\n{screen}")

    def assertLeftUsable(self, screen, cursor):
        self.assertEqual(screen.cursor, cursor, screen)
        self.assertEqual(screen.scroll_region, (1, 25))
        self.assertTrue(screen.cursor_visible)


PROMPT = "$ "
# The slow area's entries stand behind holes of zero bytes (no disk space),
# and the program built to read that list slowly, as from a slow network
# share, takes a while over each hole.
SLOW_LISTS = Path(os.environ.get("ZORVANE_SLOW_LISTS_BIN")
                  or Path(__file__).resolve().parents[2] / "build" / "tests" / "zorvane_slow_lists")
HOLE = 32 << 20
SLOW_ENTRIES = 8
FIRST_ENTRIES = 3
FIRST = ("First area", "FIRST.LST")
SLOW = ("Slow area", "SLOW.LST")


def slow_env(env=None):
    """tty_env, with the slow board's slow list read slowly by SLOW_LISTS."""
    return tty_env({"ZORVANE_TEST_SLOW_LIST": SLOW[1], **(env or {})})


def make_slow_board(root):
    first = [f"FIRST{n}.ZIP  10 03-07-95  quick" for n in range(FIRST_ENTRIES)]
    write_board(root, [((0, *FIRST), first), ((0, *SLOW), None)], name="Slow Board", info="Info")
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


class TerminalTest(ScreenTest):

    wait_for = wait_for

    @staticmethod
    def finished(session):
        """The screen once a run on the slow board has ended (slow builds
        take their time over the holes)."""
        session.wait_dead(timeout=300)
        return session.result()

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
                      f"the window never showed the progress ({session.size})", session)


PATTERN = "-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" * 2
AREA = (b"Archive Area", "A\\FILES.LST", 2)


def archiver_line(k):
    """Line k of the archiver's output: 80 characters, so that every
    column the closing lines leave alone shows the archiver's text."""
    return (f"{k:02d}" + PATTERN)[:80]


def write_archiver(path, count, tail):
    """A program that prints `count` lines and then `tail` without a line end."""
    lines = "".join(archiver_line(k) + "\n" for k in range(1, count + 1))
    path.write_text(f"#!/bin/sh\ncat <<'EOF'\n{lines}EOF\nprintf '%s' '{tail}'\n")
    path.chmod(0o755)
    return path


def progress_screen():
    """The screen when the archive step starts: the cursor is at row 8."""
    name, path, entries = AREA
    canvas = show_area(banner(), name.decode(), path, 0)
    for total in range(1, entries + 1):
        show_file_count(canvas, total)
    return canvas


def expected_screen(count, tail):
    """The terminal's own rules for the archiver's output (the whole screen
    scrolls), then the program's line end on row 25 (rows 1 to 24 scroll),
    then the closing lines."""
    canvas, row = progress_screen(), 8
    for k in range(1, count + 1):
        canvas.put(row, 1, archiver_line(k), 7)
        row += 1
        if row > 25:
            canvas.scroll(1, 25)
            row = 25
    canvas.put(row, 1, tail, 7)
    if row == 25:
        canvas.scroll(1, 24)
    return closing_lines(canvas)


def settle(condition, timeout=10):
    """Waits a while for condition(); what follows decides the test."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)


def wakeups(pid):
    """How often the process has gone to sleep so far (Linux /proc)."""
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M).group(1))


def terminal_size(path):
    """(columns, rows) of the terminal at path (a /dev/pts name, or a
    process's /proc/PID/fd/N)."""
    fd = os.open(path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        rows, cols, _, _ = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))
    finally:
        os.close(fd)
    return cols, rows
