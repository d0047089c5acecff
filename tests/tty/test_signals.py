"""SIGINT, SIGTERM, SIGHUP and SIGQUIT in a real 80 x 25 terminal: in the
middle of a board and at the untrapped-error report's key wait, the program
ends by that signal, the terminal is left usable and the board's files
unchanged."""

import json
import os
import re
import shutil
import signal
import sys
import tempfile
import termios
import unittest
from pathlib import Path

import ttyscreen
from tty_helpers import SLOW_LISTS, read_position, reading_terminal, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import ZORVANE, mkboard, needs_binary, program_env  # noqa: E402

# Starts the program as a shell would and waits for it; then records how it
# ended and the terminal's settings, and writes a marker, which shows in
# whatever attributes and at whatever place the program left the terminal.
WATCHER = r"""
import json, os, resource, signal, subprocess, sys, termios
report, argv = sys.argv[1], sys.argv[2:]
# SIGQUIT leaves no core file among the board's files.
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
program = subprocess.Popen(argv)
# Like a shell: keyboard signals are for the program.
for sig in (signal.SIGINT, signal.SIGQUIT):
    signal.signal(sig, signal.SIG_IGN)
_, status = os.waitpid(program.pid, 0)
lflag = termios.tcgetattr(0)[3]
os.write(1, b"@")
with open(report + ".new", "w") as f:
    json.dump({"status": status, "echo": bool(lflag & termios.ECHO),
               "canonical": bool(lflag & termios.ICANON)}, f)
os.rename(report + ".new", report)
"""
MARKER = "@"

# The slow list: entry lines with a short hole of zero bytes after each,
# then a long hole, on no disk space.  The program built to read it slowly
# (SLOW_LISTS, as from a slow network share) takes a moment over each short
# hole and many seconds over the long one.
SLOW_LINES = 40
SHORT_HOLE = 1 << 20
LONG_HOLE = 4 << 30
SLOW_START = SLOW_LINES * SHORT_HOLE  # at least this far in, it is in the long hole
ENTRIES_BEFORE = 3 * 2000


def file_lines(count):
    for n in range(count):
        yield f"FILE{n:05d}.ZIP {n * 37 % 99999:6d} 03-07-95  Something to fetch"
        yield f"  more about file {n}"


def make_slow_board(board):
    """Three ordinary areas, the slow one, and one more."""
    areas = [("Area 1", "L1.LST"), ("Area 2", "L2.LST"), ("Area 3", "L3.LST"),
             ("Slow area", "SLOW.LST"), ("Area 5", "L5.LST")]
    mkboard.write_config(board, ".", "Signal Board", "(555) 010-0199",
                         "ALLFILES.TXT", "ALLFILES.ZIP")
    mkboard.write_farea(board / "mwork" / "farea.dat",
                        [mkboard.area_record(0, name, path) for name, path in areas])
    for _, path in areas:
        mkboard.write_list(board / path, file_lines(2000))
    with open(board / "SLOW.LST", "wb") as f:
        for n in range(SLOW_LINES):
            f.write(b"SLOW%02d.ZIP   1 03-07-95  a file after a hole\r\n" % n)
            f.seek(SHORT_HOLE, os.SEEK_CUR)
        f.seek(LONG_HOLE, os.SEEK_CUR)
        f.write(b"\r\nLAST.ZIP   2 03-07-95  the last file\r\n")


def fingerprint(board):
    """What identifies each board file: its stat and, for small ones, bytes."""
    found = {}
    for path in sorted(board.rglob("*")):
        if path.name == "ALLFILES.TXT" or path.is_dir():
            continue
        st = path.stat()
        data = path.read_bytes() if st.st_size < (1 << 24) else None
        found[str(path.relative_to(board))] = (st.st_size, st.st_mtime_ns, st.st_mode, data)
    return found


def shown_file_count(screen):
    match = re.search(r"Total files: (\d+) ", screen.text(7))
    return int(match.group(1)) if match else None


TMP = None
SLOW_BOARD = None


def setUpModule():
    global TMP, SLOW_BOARD
    TMP = tempfile.TemporaryDirectory(prefix="zorvane-signals-")
    SLOW_BOARD = Path(TMP.name) / "slow"
    make_slow_board(SLOW_BOARD)
    (Path(TMP.name) / "watcher.py").write_text(WATCHER)


def tearDownModule():
    TMP.cleanup()


@needs_binary
class SignalTest(unittest.TestCase):

    wait_for = wait_for

    program = ZORVANE

    def run_watched(self, board, ready, send, env=None):
        """Runs the program in tmux under the watcher; once ready(session,
        pid) has returned, send(session, pid) ends it.  Returns the
        watcher's report and the final screen."""
        report = Path(TMP.name) / "report"
        report.unlink(missing_ok=True)
        (board / "ALLFILES.TXT").unlink(missing_ok=True)
        argv = [sys.executable, "-I", str(Path(TMP.name) / "watcher.py"), str(report),
                str(self.program)]
        with ttyscreen.start(argv, cwd=board,
                             env=program_env(env or {"COMSPEC": "/bin/true"})) as session:
            pid = self.program_pid(session)
            ready(session, pid)
            send(session, pid)
            self.wait_for(report.exists, "the program outlived the signal", session)
            screen = session.result()
        return json.loads(report.read_text()), screen

    def program_pid(self, session):
        """The program is the watcher's only child (Linux /proc)."""
        watcher = session.pane_pid()
        children = f"/proc/{watcher}/task/{watcher}/children"
        self.wait_for(lambda: open(children).read().split(), "the program never started",
                      session)
        with open(children) as f:
            return int(f.read().split()[0])

    def assertEndedBy(self, sig, report, screen):
        status = report["status"]
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig,
                        f"wait status {status:#x}")
        self.assertTrue(report["echo"] and report["canonical"],
                        f"terminal left without echo or line editing: {report}")
        self.assertEqual(screen.scroll_region, (1, 25), screen)
        self.assertIs(screen.cursor_visible, True, screen)
        # What comes next is in plain grey, right where the program's
        # cursor stood.
        marks = [(r, c) for r in range(1, 26) for c in range(1, 81)
                 if screen.cells[r - 1][c - 1][0] == MARKER]
        self.assertEqual(len(marks), 1, screen)
        self.assertEqual(screen.colour_of(*marks[0]), 7, screen)
        return marks[0]


class SlowBoardTest(SignalTest):

    program = SLOW_LISTS
    env = {"COMSPEC": "/bin/true", "ZORVANE_TEST_SLOW_LIST": "SLOW.LST"}

    def run_watched(self, board, ready, send, env=None):
        return super().run_watched(board, ready, send, env or self.env)

    def setUp(self):
        if (SLOW_BOARD / "SLOW.LST").stat().st_blocks * 512 > (64 << 20):
            self.skipTest("this file system keeps no sparse files; the slow "
                          "list would fill the disk")


class SignalsInTheMiddleOfABoard(SlowBoardTest):

    def test_signal_ends_the_run_and_leaves_the_terminal_usable(self):
        cases = [
            ("SIGINT by Ctrl-C", signal.SIGINT, lambda s, pid: s.send_keys("C-c")),
            ("SIGTERM", signal.SIGTERM, lambda s, pid: os.kill(pid, signal.SIGTERM)),
            ("SIGHUP", signal.SIGHUP, lambda s, pid: os.kill(pid, signal.SIGHUP)),
            ("SIGQUIT by Ctrl-\\", signal.SIGQUIT, lambda s, pid: s.send_keys("C-\\")),
        ]
        before = fingerprint(SLOW_BOARD)

        def in_the_slow_list(session, pid):
            self.wait_for(lambda: (shown_file_count(session.capture()) or 0) > ENTRIES_BEFORE,
                          "the slow list's lines never showed", session)

        for what, sig, send in cases:
            with self.subTest(what):
                report, screen = self.run_watched(SLOW_BOARD, in_the_slow_list, send)
                row, _ = self.assertEndedBy(sig, report, screen)
                self.assertIn(row, (7, 8), screen)
                # Nothing was cleared.
                self.assertEqual(screen.text(5, 1, 31), "Processing file area: Slow area")
                self.assertEqual(fingerprint(SLOW_BOARD), before)


class ScreenDuringSlowList(SlowBoardTest):
    """What the run has shown reaches the terminal before the program reads
    on, so a list that is slow to read leaves no stale progress rows."""

    def test_count_shown_while_the_long_hole_is_read(self):
        env = program_env(self.env)
        (SLOW_BOARD / "ALLFILES.TXT").unlink(missing_ok=True)
        with ttyscreen.start([str(self.program)], cwd=SLOW_BOARD, env=env) as session:
            pid = session.pane_pid()
            # Well into the long hole: every slow line was counted before it.
            # A sanitized build on a loaded machine takes its time.
            self.wait_for(lambda: (read_position(pid, "SLOW.LST") or 0) > SLOW_START + (1 << 20),
                          "the program never reached the long hole", session, timeout=300)
            counted = ENTRIES_BEFORE + SLOW_LINES
            # The program sits in the hole for many seconds more; this only
            # gives tmux time to take in what was written (the check below
            # still asks that the program be in the hole then).
            self.wait_for(lambda: shown_file_count(session.capture()) == counted,
                          f"the screen never showed the count {counted}", session, timeout=30)
            self.assertIsNotNone(read_position(pid, "SLOW.LST"), "the run left the slow list")


class SignalAtTheKeyWait(SignalTest):
    """Ctrl-C while the untrapped-error report waits for a key: the terminal
    gets its own settings back (echo, line editing) before the run ends."""

    def test_ctrl_c_at_hit_any_key(self):
        with tempfile.TemporaryDirectory(prefix="zorvane-keywait-") as name:
            board = Path(name)
            # The file-list-missing exit with the listing's text still buffered for /dev/full:
            # its close fails inside the exit, so the report follows.
            mkboard.write_config(board, ".", "Key Board", "Info", "/dev/full", "ALLFILES.ZIP")
            mkboard.write_farea(board / "mwork" / "farea.dat",
                                [mkboard.area_record(0, "Area 1", "L1.LST"),
                                 mkboard.area_record(0, "Area 2", "MISSING.LST")])
            mkboard.write_list(board / "L1.LST", file_lines(3))
            before = fingerprint(board)

            def waiting_for_a_key(session, pid):
                session.wait_text("Hit any key to return to system", timeout=30)
                self.wait_for(lambda: reading_terminal(pid), "the program never waited for a key",
                              session, timeout=30)

            report, screen = self.run_watched(
                board, waiting_for_a_key, lambda s, pid: s.send_keys("C-c"))
            self.assertEqual(fingerprint(board), before)
        self.assertEndedBy(signal.SIGINT, report, screen)
        self.assertTrue(any(row.startswith("Disk full") for row in screen.rows), screen)


# An archiver that says so, then runs until a signal; it takes its time to
# end, so that a run which did not wait for it would end first.
# It waits for a program of its own, which notes its pid: the signal reaches
# the whole group, that program included (the shell's words about how that
# program ended go nowhere, so the screen shows the archiver's alone).
ARCHIVER = r"""#!/bin/sh
for sig in INT TERM HUP QUIT; do
  trap "echo $sig > '{dir}/got'; sleep 0.5; echo > '{dir}/ended'; exit 3" $sig
done
exec 2>/dev/null
printf 'archiving'
echo $$ > '{dir}/pid'
sh -c 'echo $$ > "$1/child"; exec sleep 60' sh '{dir}'
"""


class SignalsDuringTheArchiver(SignalTest):
    """A signal that reaches the program while the archiver runs is passed
    on to it; the program waits for it to end, then ends by the signal with
    the terminal usable and the cursor where the archiver's output ended."""

    def test_signal_is_passed_on_and_the_archiver_waited_for(self):
        with tempfile.TemporaryDirectory(prefix="zorvane-archiver-") as name:
            board = Path(name)
            mkboard.write_config(board, ".", "Board", "Info", "ALLFILES.TXT", "ALLFILES.ZIP")
            mkboard.write_farea(board / "mwork" / "farea.dat",
                                [mkboard.area_record(0, "Area 1", "L1.LST")])
            mkboard.write_list(board / "L1.LST", file_lines(3))
            state = board / "state"
            archiver = board / "archiver.sh"
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT):
                with self.subTest(signal=sig.name):
                    shutil.rmtree(state, ignore_errors=True)
                    state.mkdir()
                    archiver.write_text(ARCHIVER.format(dir=state))
                    archiver.chmod(0o755)

                    def archiving(session, pid):
                        self.wait_for(lambda: (state / "child").exists(),
                                      "the archiver never started", session, timeout=30)

                    report, screen = self.run_watched(
                        board, archiving, lambda s, pid: os.kill(pid, sig),
                        env={"COMSPEC": archiver})
                    self.assertEqual((state / "got").read_text().strip(), sig.name[3:])
                    self.assertTrue((state / "ended").exists(),
                                    "the program ended before its archiver")
                    child = int((state / "child").read_text())
                    self.assertFalse(os.path.exists(f"/proc/{child}"),
                                     "the archiver's own program was left running")
                    mark = self.assertEndedBy(sig, report, screen)
                    self.assertEqual(mark, (8, len("archiving") + 1), screen)
                    self.assertEqual(screen.text(8, 1, 9), "archiving")


if __name__ == "__main__":
    unittest.main()
