"""Checks of the terminal harness itself, against tiny fixture programs."""

import os
import signal
import sys
import tempfile
import time
import unittest

import ttyscreen

# SGR foreground code of each PC colour 0-15, in PC order.
PC_SGR = (30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97)

# Reads keys the way a "hit any key" pause does: pause, drop the type-ahead,
# then read; every key read is shown.
KEY_READER = """
import os, sys, termios, time, tty
tty.setcbreak(0)
print('ready', end='', flush=True)
time.sleep(0.3)
termios.tcflush(0, termios.TCIFLUSH)
for _ in range(2):
    print(' got', os.read(0, 1), end='', flush=True)
"""


def printf(fmt):
    return ["printf", fmt]


class ScreenTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(lambda: os.rmdir(self.dir))

    def run_screen(self, argv, **kwargs):
        return ttyscreen.run(argv, cwd=self.dir, timeout=30, **kwargs)

    def test_cells(self):
        # (fixture, [(row, col, text, colours)]) with one colour per char,
        # in the program's numbering (blink adds 16).
        cases = [
            ("\033[2J\033[H\033[1;34mAB\033[0;91mC\033[5;33mD\033[0mE",
             [(1, 1, "ABCDE", [1, 1, 12, 22, 7])]),
            # tmux carries colours over line ends without repeating them.
            ("\033[32mone\r\ntwo\033[5m\r\nthree\033[25m!",
             [(1, 1, "one", [2] * 3), (2, 1, "two", [2] * 3),
              (3, 1, "three!", [18] * 5 + [2])]),
            # 256-colour 12 is bright blue; bold never brightens a colour.
            ("\033[38;5;12mX\033[39mY\033[1;34;44mZ\033[22;49mW",
             [(1, 1, "XYZW", [9, 7, 1, 1])]),
            (r"\033[5;10H\342\226\221\342\226\222\342\226\223\342\224\202",
             [(5, 10, "░▒▓│", [7] * 4), (5, 1, " " * 9, [7] * 9)]),
            ("\033[25;80H@", [(25, 80, "@", [7]), (24, 1, " " * 80, [7] * 80)]),
            ("".join(f"\033[{sgr}m{pc:x}" for pc, sgr in enumerate(PC_SGR)),
             [(1, 1, "0123456789abcdef", list(range(16)))]),
        ]
        for fixture, checks in cases:
            screen = self.run_screen(printf(fixture))
            for row, col, text, colours in checks:
                with self.subTest(fixture=fixture, row=row, col=col):
                    self.assertEqual(screen.text(row, col, len(text)), text,
                                     screen)
                    self.assertEqual([screen.colour_of(row, col + i)
                                      for i in range(len(text))], colours)
            self.assertEqual(len(screen.rows), 25)
            self.assertEqual({len(row) for row in screen.rows}, {80})

    def test_cell_tuples(self):
        screen = self.run_screen(printf("\033[5;33mD\033[0m"))
        self.assertEqual(screen.cells[0][:2], [("D", 6, True), (" ", 7, False)])

    def test_terminal_state(self):
        # (fixture, cursor, scrolling region, cursor visible)
        cases = [
            ("x", (1, 2), (1, 25), True),
            ("\033[1;24r\033[10;5Hab", (10, 7), (1, 24), True),
            ("\033[3;20r\033[?25l", (1, 1), (3, 20), False),
            ("\033[?25l\033[?25h\033[25;1Hz", (25, 2), (1, 25), True),
            # Writing the last column leaves the wrap pending.
            ("\033[2;80H@", (2, 81), (1, 25), True),
        ]
        for fixture, cursor, region, visible in cases:
            with self.subTest(fixture=fixture):
                screen = self.run_screen(printf(fixture))
                self.assertEqual((screen.cursor, screen.scroll_region,
                                  screen.cursor_visible),
                                 (cursor, region, visible))

    def test_status(self):
        # (argv, status, signal)
        cases = [
            (["true"], 0, None),
            (["sh", "-c", "exit 3"], 3, None),
            (["sh", "-c", "kill -TERM $$"], None, signal.SIGTERM),
            (["./no such program"], 127, None),
        ]
        for argv, status, sig in cases:
            with self.subTest(argv=argv):
                result = self.run_screen(argv)
                self.assertEqual((result.status, result.signal), (status, sig))

    def test_argv_cwd_and_environment(self):
        args = ["a;", "{", "#{pane_id}", "$(echo X)", "", "two words"]
        script = 'printf "%s|" "$@"; printf "\\r\\n%s %s %s" "$PWD" "$LANG" "$TERM"'
        result = self.run_screen(["sh", "-c", script, "sh", *args])
        self.assertEqual(result.rows[0].rstrip(), "|".join(args) + "|")
        pwd, lang, term = result.rows[1].split()
        self.assertEqual((os.path.realpath(pwd), lang),
                         (os.path.realpath(self.dir), "C.UTF-8"))
        self.assertTrue(term.startswith(("tmux", "screen")), term)

        env = {"PATH": os.environ["PATH"], "LC_ALL": "C", "ONLY": "me"}
        result = self.run_screen(
            ["sh", "-c", 'printf "%s/%s/%s" "$LC_ALL" "$ONLY" "$HOME"'], env=env)
        self.assertEqual(result.text(1, 1, 5), "C/me/")

    def test_keys_wait_for_the_program_to_read(self):
        argv = [sys.executable, "-c", KEY_READER]
        result = self.run_screen(argv, keys=["x", "Enter"])
        self.assertEqual(result.rows[0].rstrip(), r"ready got b'x' got b'\n'")


class SessionTest(unittest.TestCase):
    def test_signals_while_running(self):
        # (how the signal is sent, expected signal)
        cases = [
            (lambda s: os.kill(s.pane_pid(), signal.SIGTERM), signal.SIGTERM),
            (lambda s: os.kill(s.pane_pid(), signal.SIGHUP), signal.SIGHUP),
            (lambda s: s.send_keys("C-c"), signal.SIGINT),
        ]
        for send, sig in cases:
            with self.subTest(sig=sig), ttyscreen.start(
                    ["sh", "-c", "printf ready; exec sleep 30"], cwd=".") as s:
                s.wait_text("ready")
                send(s)
                s.wait_dead(timeout=60)
                result = s.result()
                self.assertEqual((result.status, result.signal), (None, sig))
                self.assertEqual(result.text(1, 1, 5), "ready")

    def test_close_ends_server_and_program(self):
        with ttyscreen.start(["sleep", "30"], cwd=".") as s:
            pid = s.pane_pid()
            socket = s._socket
            self.assertFalse(s.is_dead())
        self.assertFalse(os.path.exists(socket))
        deadline = time.monotonic() + 10
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(f"/proc/{pid}"))

    def test_timeout(self):
        with self.assertRaises(TimeoutError):
            ttyscreen.run(["sleep", "30"], cwd=".", timeout=0.5)


if __name__ == "__main__":
    unittest.main()
