"""--help, --version and --check, as the one and only argument, in a board
directory and on a real terminal: the text on standard output, the status,
not one escape sequence, every file of the board as it was. Any other
argument beginning with '-' is a usage error; a command line without one
runs the board as before."""

import os
import pty
import re
import shutil
import subprocess
import unittest
from pathlib import Path

from harness import (SAMPLE_BOARD, SOURCE, ZORVANE, mkboard, needs_binary, program_env, snapshot,
                     tempdir)
from texts import STATUS_USAGE, THANK_YOU

VERSION = re.search(r"project\(zorvane VERSION (\S+)",
                    (SOURCE / "CMakeLists.txt").read_text()).group(1)
OLD_LISTING = b"last night's listing\r\n"
UPLOAD = b"NEWGAME.ZIP   4096 03-08-95  A game just uploaded"


def run_on_terminal(args, cwd, env=None, binary=ZORVANE):
    """Runs the binary with the argument list args, its standard input,
    output and error on a new pseudo-terminal; returns (status, bytes shown)."""
    master, slave = pty.openpty()
    env = program_env({"TERM": "xterm-256color", **(env or {})})
    child = subprocess.Popen([str(binary), *args], cwd=cwd, env=env, stdin=slave,
                             stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the child has closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return child.wait(timeout=30), shown


@needs_binary
class CommandLineTest(unittest.TestCase):
    def board(self, work, quiet=True):
        """The sample board with last night's listing; quiet: with an upload
        in its empty area, which --check would warn of."""
        board = work / "board"
        shutil.copytree(SAMPLE_BOARD, board)
        (board / "ALLFILES.TXT").write_bytes(OLD_LISTING)
        if quiet:
            mkboard.write_list(board / "FILES" / "NEWUP" / "FILES.LST", [UPLOAD])
        return board

    def test_help_and_version_touch_nothing_and_draw_nothing(self):
        cases = [
            ("--help", [b"Usage: zorvane [--html PAGE]\r\n", b"--html PAGE", b"zorvane.cfg",
                        b"COMSPEC", b"DOS_DRIVE_X",
                        b"Exit status: 0", b"See zorvane(1)"]),
            ("--version", [f"zorvane {VERSION}\r\n".encode()]),
        ]
        for option, expected in cases:
            with self.subTest(option), tempdir() as work:
                board = self.board(work)
                before = snapshot(board, times=True, modes=False)
                status, shown = run_on_terminal([option], board)
                self.assertEqual(status, 0, shown)
                self.assertNotIn(b"\x1b", shown)
                for text in expected:
                    self.assertIn(text, shown)
                self.assertEqual(snapshot(board, times=True, modes=False), before)

    def test_check_reports_every_problem_and_changes_nothing(self):
        with tempdir() as work:
            board = self.board(work)
            (board / "FILES" / "SUPPORT" / "FILES.LST").unlink()
            long_archive = "A" * 100 + ".ZIP"
            config = (board / "zorvane.cfg").read_bytes().split(b"\r\n")
            config[4] = b"FILES\\GAMES\\FILES.LST"  # the listing over a file list
            config[5] = long_archive.encode()
            (board / "zorvane.cfg").write_bytes(b"\r\n".join(config))
            before = snapshot(board, times=True, modes=False)
            status, shown = run_on_terminal(["--check"], board)
            self.assertEqual(snapshot(board, times=True, modes=False), before)
            self.assertNotIn(b"\x1b", shown)
            self.assertEqual(status, 1, shown)
            lines = shown.decode().split("\r\n")
            self.assertEqual(len(lines), 5, lines)  # three problems, the summary, ""
            clash, missing, too_long, summary, _ = lines  # in the order a run meets them
            self.assertIn('area "Zorvane and TriBBS Support": cannot open the file list '
                          '"FILES\\SUPPORT\\FILES.LST" (FILES/SUPPORT/FILES.LST)', missing)
            self.assertIn('the listing "FILES\\GAMES\\FILES.LST" (FILES/GAMES/FILES.LST): '
                          'it is the file list', clash)
            self.assertIn("the archive command is 139 characters long", too_long)
            self.assertEqual(summary, "a run would stop at the listing: 3 problems found")

    def test_check_finds_each_problem_alone(self):
        def lf_only(board, work):
            cfg = board / "zorvane.cfg"
            cfg.write_bytes(cfg.read_bytes().replace(b"\r\n", b"\n"))

        def no_area_data(board, work):
            (board / "mwork" / "farea.dat").unlink()

        def no_pkzip(board, work):
            (work / "bare").mkdir()
            shutil.copy2(ZORVANE, work / "bare" / "zorvane")
            (work / "empty").mkdir()
            return {"PATH": work / "empty"}, work / "bare" / "zorvane"

        def no_interpreter(board, work):
            return {"COMSPEC": work / "no-such-shell"}, ZORVANE

        def too_long_and_no_interpreter(board, work):
            config = (board / "zorvane.cfg").read_bytes().split(b"\r\n")
            config[5] = b"A" * 95 + b".ZIP"
            (board / "zorvane.cfg").write_bytes(b"\r\n".join(config))
            return no_interpreter(board, work)

        def listing_with_controls(board, work):
            config = (board / "zorvane.cfg").read_bytes().split(b"\r\n")
            config[4] = b"NODIR/A\x1b[31m\nB.TXT"
            (board / "zorvane.cfg").write_bytes(b"\r\n".join(config))

        def listing_a_directory(board, work):
            config = (board / "zorvane.cfg").read_bytes().split(b"\r\n")
            config[4] = b"FILES"
            (board / "zorvane.cfg").write_bytes(b"\r\n".join(config))

        # (label, change to the board, status, lines shown but the summary, summary)
        cases = [
            ("configuration with LF line ends", lf_only, 1,
             ["zorvane.cfg ends after line 1; its lines must end with CR LF, and this file's "
              "lines end with LF alone"],
             "zorvane.cfg could not be read, so the board was not checked; 1 problem found"),
            ("area data file missing", no_area_data, 0, [],
             '0 areas, 0 files would be listed (the area data file ".\\mwork\\farea.dat" is '
             "missing; a run creates it empty); no problems found"),
            ("no pkzip anywhere", no_pkzip, 1,
             ["no pkzip on PATH ({work}/empty) and no stand-in beside the program"],
             "6 areas, 29 files would be listed, then a run would stop at the archive step: "
             "1 problem found"),
            ("COMSPEC no program", no_interpreter, 1,
             ['cannot start the command interpreter "{work}/no-such-shell" (COMSPEC): '
              "not an executable file"],
             "6 areas, 29 files would be listed, then a run would stop at the archive step: "
             "1 problem found"),
            ("command too long and COMSPEC no program", too_long_and_no_interpreter, 1,
             ["the archive command is 125 characters long, over the limit of 124: "
              "pkzip -m -eX " + "A" * 95 + ".ZIP ALLFILES.TXT",
              'cannot start the command interpreter "{work}/no-such-shell" (COMSPEC): '
              "not an executable file"],
             "6 areas, 29 files would be listed, then a run would stop at the archive step: "
             "2 problems found"),
            ("listing path names a directory", listing_a_directory, 1,
             ['cannot open the listing "FILES": Is a directory'],
             "a run would stop at the listing: 1 problem found"),
            ("control bytes in a path", listing_with_controls, 1,
             ['warning: zorvane.cfg line 5 holds invisible or non-ASCII bytes: '
              '"NODIR/A\\x1b[31m\\x0aB.TXT"',
              'cannot create the listing "NODIR/A\\x1b[31m\\x0aB.TXT": No such file or directory'],
             "a run would stop at the listing: 1 problem found; 1 warning"),
        ]
        for label, change, status, problems, summary in cases:
            with self.subTest(label), tempdir() as work:
                board = self.board(work)
                env, binary = change(board, work) or ({}, ZORVANE)
                before = snapshot(board, times=True, modes=False)
                got, shown = run_on_terminal(["--check"], board, env, binary)
                self.assertEqual(snapshot(board, times=True, modes=False), before)
                expected = [p.format(work=work) for p in problems] + [summary, ""]
                self.assertEqual((got, shown.decode().split("\r\n")), (status, expected))

    def test_check_on_the_sample_board_counts_what_a_run_lists(self):
        with tempdir() as work:
            board = self.board(work, quiet=False)
            before = snapshot(board, times=True, modes=False)
            status, shown = run_on_terminal(["--check"], board)
            self.assertEqual(snapshot(board, times=True, modes=False), before)
            self.assertEqual((status, shown.count(b"\n")), (0, 2), shown)
            empty_area, summary = shown.split(b"\r\n")[:2]
            self.assertEqual(empty_area, b'warning: area "New Uploads (Awaiting Sysop Review)": '
                             b'the file list "FILES\\NEWUP\\FILES.LST" (FILES/NEWUP/FILES.LST): '
                             b"it has no entry, so the area lists no file")
            checked = re.fullmatch(rb"(\d+) areas, (\d+) files would be listed; "
                                   rb"no problems found; 1 warning", summary)
            self.assertTrue(checked, shown)
            done = subprocess.run([str(ZORVANE)], cwd=board, env=program_env(),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            listing = subprocess.run(["unzip", "-p", str(board / "ALLFILES.ZIP")],
                                     capture_output=True, check=True).stdout
            footer = re.search(rb"Total areas: *(\d+) +Total files: *(\d+)", listing)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(checked.groups(), footer.groups())

    def test_version_alone_on_stdout(self):
        done = subprocess.run([str(ZORVANE), "--version"], capture_output=True,
                              stdin=subprocess.DEVNULL, cwd="/")
        # As GNU programs: the copyright line of LICENSE and the licence follow.
        copyright = re.search(r"^Copyright (?:\([cC]\) )?(.+)$", (SOURCE / "LICENSE").read_text(),
                              re.M).group(1)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        name, notice, licence, *rest = done.stdout.decode().split("\n")
        self.assertEqual((name, notice), (f"zorvane {VERSION}", f"Copyright (C) {copyright}"))
        self.assertRegex(licence, r"^License MIT \(Expat\)")
        self.assertEqual(rest[-1], "")
        self.assertIn("There is NO WARRANTY, to the extent permitted by law.", rest)

    def test_an_argument_beginning_with_a_dash_is_a_usage_error(self):
        cases = [
            (["--chek"], 'unknown option "--chek"'),
            (["-h"], 'unknown option "-h"'),
            (["--HELP"], 'unknown option "--HELP"'),
            (["-"], 'unknown option "-"'),
            (["--check", "-v"], 'unknown option "-v"'),
            (["board", "-\x1b[2J"], 'unknown option "-\\x1b[2J"'),
            (["--help", "--version"], '"--help" is taken only as the one and only argument'),
            (["--check", "x"], '"--check" is taken only as the one and only argument'),
        ]
        for args, said in cases:
            with self.subTest(args=args), tempdir() as work:
                board = self.board(work)
                before = snapshot(board, times=True, modes=True)
                done = subprocess.run([str(ZORVANE), *args], cwd=board, env=program_env(),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                 (STATUS_USAGE, b"", f"zorvane: {said}; see zorvane --help\n"))
                self.assertEqual(snapshot(board, times=True, modes=True), before)

    def test_any_other_command_line_runs_the_board(self):
        for args in [["x"], ["board", "now"], [""]]:
            with self.subTest(args=args), tempdir() as work:
                board = self.board(work)
                done = subprocess.run([str(ZORVANE), *args], cwd=board, env=program_env(),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(THANK_YOU.encode(), done.stdout)
                self.assertTrue((board / "ALLFILES.ZIP").is_file())
                self.assertFalse((board / "ALLFILES.TXT").exists())


if __name__ == "__main__":
    unittest.main()
