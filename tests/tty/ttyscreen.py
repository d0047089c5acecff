"""Run a program in a real terminal (tmux, 80 x 25 unless told) and read
back its screen.

    result = ttyscreen.run([binary], cwd=workdir)
    result.status, result.text(25, 1, 12), result.colour_of(1, 1)

run() is for a program that runs to its end by itself.  start() returns a
Session for tests that act while the program runs (keys, signals, resizing
the window).  size=(columns, rows) picks the window; term= sets TERM (None
unsets it; by default it is tmux's own); prompt= is text written to the
terminal once the program has ended, to show where a shell's prompt lands.

Every call has its own tmux server (private socket, no config file), which
is killed at the end, also on errors and timeouts.

The program is not started by tmux directly but by a small launcher (this
file run as a script), because of how tmux 3.3a behaves:
- tmux parses a command's arguments again (an argument ending in ';' splits
  the command, '{' breaks it), so the argv is handed over in a file;
- a dead pane always reports its cursor as hidden, so the launcher reads the
  cursor flag when the program has ended, before the pane dies.
- tmux may mark a pane dead and never collect its exit status, so the
  launcher records the program's wait status itself.
The launcher forks and execs the program with its exact argv and
environment, waits for it and then ends with the program's own status (it
re-raises the signal that ended it), so tmux's pane_dead_status and
pane_dead_signal, used when the launcher left no record, agree with it.

With remain-on-exit, tmux writes a "Pane is dead" line into the pane, which
scrolls the screen up and resets the scrolling region and the cursor; an
empty remain-on-exit-format keeps the screen exactly as the program left it.
"""

import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

COLS, ROWS = 80, 25

TMUX = shutil.which("tmux") or "tmux"

# SGR colour index (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
# 6 cyan, 7 white) to the PC colour number (0 black, 1 blue, 2 green,
# 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey).
SGR_TO_PC = (0, 4, 2, 6, 1, 5, 3, 7)

# What tmux puts in the pane's environment; the rest comes from the caller.
_TMUX_VARS = ("TERM", "TMUX", "TMUX_PANE", "TERM_PROGRAM",
              "TERM_PROGRAM_VERSION", "COLORTERM")

# Kernel wait channels of a process blocked reading a terminal or polling.
_INPUT_WAITS = ("wait_woken", "n_tty_read", "poll_schedule_timeout",
                "do_select", "do_sys_poll", "core_sys_select", "ep_poll")

_STATE_FORMAT = ("#{cursor_y} #{cursor_x} #{scroll_region_upper} "
                 "#{scroll_region_lower} #{cursor_flag} #{pane_dead} "
                 "#{pane_width} #{pane_height}")


class TmuxError(RuntimeError):
    pass


@dataclass
class Screen:
    """The terminal as tmux holds it; rows and columns count from 1."""

    cells: list            # ROWS lists of COLS (char, fg, blink)
    cursor: tuple          # (row, col); col 81 means a wrap is pending
    scroll_region: tuple   # (upper, lower)
    cursor_visible: bool   # None when it could not be read

    @property
    def rows(self):
        return ["".join(cell[0] for cell in row) for row in self.cells]

    def text(self, row, col=1, length=COLS):
        return self.rows[row - 1][col - 1:col - 1 + length]

    def colour_of(self, row, col):
        """PC colour of a cell as the program numbers it: 0-15, +16 blink."""
        _, fg, blink = self.cells[row - 1][col - 1]
        if fg is None:
            return None
        return fg + 16 if blink else fg

    def __str__(self):
        lines = [f"{n:2}|{row}|" for n, row in enumerate(self.rows, 1)]
        lines.append(f"cursor={self.cursor} region={self.scroll_region} "
                     f"visible={self.cursor_visible}")
        return "\n".join(lines)


@dataclass
class Result(Screen):
    status: int = None     # exit status, None when a signal ended it
    signal: int = None     # the signal that ended the program, else None


# ---------------------------------------------------------------- parsing

_TOKEN = re.compile(r"\x1b\[([0-?]*)([ -/]*[@-~])|\x1b.?|\n|[^\x1b\n]+",
                    re.DOTALL)


def _pc_colour(index):
    """SGR colour index (None = default) to a PC colour, None if not PC."""
    if index is None:
        return 7
    if 0 <= index <= 7:
        return SGR_TO_PC[index]
    if 8 <= index <= 15:
        return SGR_TO_PC[index - 8] + 8
    return None


def _apply_sgr(params, fg, blink):
    """Fold one SGR parameter list into the (fg, blink) state.

    tmux 3.3a reports bold (1) apart from the colour, never as a bright
    colour, so bold and faint do not touch fg; backgrounds are ignored.
    """
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            fg, blink = None, False
        elif code in (5, 6):
            blink = True
        elif code == 25:
            blink = False
        elif 30 <= code <= 37:
            fg = code - 30
        elif 90 <= code <= 97:
            fg = code - 90 + 8
        elif code == 39:
            fg = None
        elif code in (38, 48):
            kind = codes[i + 1] if i + 1 < len(codes) else None
            width = 2 if kind == 5 else 4 if kind == 2 else 1
            if code == 38:
                fg = codes[i + 2] if kind == 5 and i + 2 < len(codes) else -1
            i += width
        i += 1
    return fg, blink


def parse_capture(text, cols=COLS, rows_wanted=ROWS):
    """Cells of `capture-pane -p -e -N` output.

    tmux carries the attribute state from one line to the next (a line
    continuing a colour has no SGR of its own), so the text is read as one
    stream.  Cells tmux never filled (after the last written one) are blank
    in the default colour.
    """
    rows, row = [], []
    fg, blink = None, False
    for match in _TOKEN.finditer(text):
        token = match.group(0)
        if token == "\n":
            rows.append(row)
            row = []
        elif match.group(2) == "m":
            fg, blink = _apply_sgr(match.group(1), fg, blink)
        elif not token.startswith("\x1b"):
            row.extend((ch, _pc_colour(fg), blink) for ch in token)
    if row:
        rows.append(row)
    blank = (" ", 7, False)
    rows = [(r + [blank] * cols)[:cols] for r in rows[:rows_wanted]]
    return rows + [[blank] * cols for _ in range(rows_wanted - len(rows))]


# ---------------------------------------------------------------- session

def _escape_tmux_arg(arg):
    # tmux takes an argument ending in ';' as a command separator.
    return arg[:-1] + "\\;" if arg.endswith(";") else arg


def _program_env(env):
    """The program's environment: UTF-8 unless the caller chose a locale."""
    if env is None:
        env = {k: v for k, v in os.environ.items()
               if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
        env["LANG"] = "C.UTF-8"
    else:
        env = dict(env)
        env.setdefault("LANG", "C.UTF-8")
    for name in _TMUX_VARS:
        env.pop(name, None)
    return env


def _tmux_env():
    """tmux's own environment: the caller's, never nested, UTF-8."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("TMUX", "TMUX_PANE", "LC_ALL", "LC_CTYPE")}
    env["LANG"] = "C.UTF-8"
    return env


def _read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


# The default for term=: the TERM that tmux gives its panes.
TMUX_TERM = object()


class Session:
    """A program running in its own tmux terminal."""

    def __init__(self, argv, cwd, env=None, size=(COLS, ROWS), term=TMUX_TERM,
                 prompt=None):
        if not argv:
            raise ValueError("empty argv")
        self._dir = tempfile.mkdtemp(prefix="ttyscreen-")
        if len(self._dir) > 90:
            # A socket path must stay short (about 100 bytes).
            os.rmdir(self._dir)
            self._dir = tempfile.mkdtemp(prefix="ttyscreen-", dir="/tmp")
        self._socket = os.path.join(self._dir, "sock")
        self._sent_switches = None
        self._pid = None
        self.pane = None
        self.size = tuple(size)
        try:
            self._launch(list(argv), os.fspath(cwd), env, term, prompt)
        except BaseException:
            self.close()
            raise

    def _launch(self, argv, cwd, env, term, prompt):
        job = {"argv": argv, "cwd": os.path.abspath(cwd),
               "env": _program_env(env), "tmux": TMUX, "socket": self._socket,
               "set_term": term is not TMUX_TERM,
               "term": None if term is TMUX_TERM else term, "prompt": prompt}
        with open(os.path.join(self._dir, "job.json"), "w") as f:
            json.dump(job, f)
        # Options first, in the same command list, so that even a program
        # that ends at once leaves its pane behind untouched.
        self.pane = self._tmux(
            "set-option", "-g", "remain-on-exit", "on", ";",
            "set-option", "-g", "remain-on-exit-format", "", ";",
            "new-session", "-d", "-x", str(self.size[0]), "-y", str(self.size[1]),
            "-P", "-F", "#{pane_id}",
            sys.executable, "-I", os.path.abspath(__file__), "--launch",
            self._dir).strip()

    def _tmux(self, *args, timeout=20):
        cmd = [TMUX, "-u", "-S", self._socket, "-f", "/dev/null", *args]
        done = subprocess.run(cmd, env=_tmux_env(), capture_output=True,
                              timeout=timeout)
        if done.returncode != 0:
            raise TmuxError(f"tmux {args[0]}: "
                            f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("utf-8", errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Kill the tmux server and anything the program left running."""
        if os.path.exists(self._socket):
            try:
                self._tmux("kill-server", timeout=10)
            except (TmuxError, subprocess.TimeoutExpired):
                pass
            self._reap_program()
        self.pane = None
        shutil.rmtree(self._dir, ignore_errors=True)

    def _reap_program(self):
        # The launcher records the program's end; without that record the
        # program may still run (it may ignore the hangup of kill-server).
        pid = self._pid or _read(os.path.join(self._dir, "pid"))
        if pid is None or os.path.exists(os.path.join(self._dir, "ended")):
            return
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if _read(f"/proc/{pid}/stat") is None:
                return
            time.sleep(0.02)
        try:
            os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass

    def pane_pid(self, timeout=60):
        """Process id of the program itself (not of the launcher)."""
        deadline = time.monotonic() + timeout
        while self._pid is None:
            pid = _read(os.path.join(self._dir, "pid"))
            if pid:
                self._pid = int(pid)
            elif time.monotonic() > deadline:
                raise TimeoutError("the program did not start")
            else:
                time.sleep(0.01)
        return self._pid

    def resize(self, cols, rows):
        """The window becomes cols x rows; the program gets its SIGWINCH."""
        self._tmux("resize-window", "-t", self.pane, "-x", str(cols), "-y", str(rows))
        self.size = (cols, rows)

    def send_keys(self, *keys, literal=False):
        """tmux send-keys: key names such as 'Enter', 'C-c', 'x', or text
        with literal=True."""
        self._sent_switches = self._switches()
        flags = ["-l"] if literal else []
        self._tmux("send-keys", "-t", self.pane, *flags,
                   *(_escape_tmux_arg(k) for k in keys))

    def _dead_status(self):
        """(status, signal) of the program once its pane is dead, else None.

        The launcher's record of the program's wait status comes first:
        tmux 3.3a may mark the pane dead on the terminal's hangup and then
        never collect the launcher's exit (it stays a zombie), leaving
        pane_dead_status and pane_dead_signal empty.
        """
        out = self._tmux("display-message", "-p", "-t", self.pane,
                         "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}")
        dead, status, sig = out.strip().split(":")
        if dead != "1":
            return None
        ended = _read(os.path.join(self._dir, "ended"))
        if ended:
            code = int(ended)
            if os.WIFSIGNALED(code):
                return None, os.WTERMSIG(code)
            return os.waitstatus_to_exitcode(code), None
        if status or sig:
            return (int(status) if status else None,
                    int(sig) if sig else None)
        return None

    def is_dead(self):
        return self._dead_status() is not None

    def wait_dead(self, timeout=60):
        deadline = time.monotonic() + timeout
        while not self.is_dead():
            if time.monotonic() > deadline:
                raise TimeoutError(f"the program still runs after {timeout} s"
                                   f"; screen:\n{self.capture()}")
            time.sleep(0.02)

    def wait_text(self, text, timeout=60):
        """Wait until `text` shows anywhere on the screen; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if any(text in row for row in screen.rows):
                return screen
            if time.monotonic() > deadline:
                raise TimeoutError(f"{text!r} not on screen:\n{screen}")
            time.sleep(0.02)

    def wait_input(self, timeout=60):
        """Wait until the program blocks for terminal input (Linux /proc).

        After send_keys the program must first have taken that input, so a
        key is never sent into a type-ahead the program is about to discard.
        A program that sleeps in poll() looks the same as one waiting for a
        key.  Returns False when the program ends instead.
        """
        pid = self.pane_pid(timeout)
        deadline = time.monotonic() + timeout
        while True:
            switches = self._switches()
            wchan = _read(f"/proc/{pid}/wchan")
            if switches is None or wchan is None:
                return False
            if switches != self._sent_switches and wchan.startswith(
                    _INPUT_WAITS):
                return True
            if time.monotonic() > deadline:
                raise TimeoutError(f"program not waiting for input (in "
                                   f"{wchan}); screen:\n{self.capture()}")
            time.sleep(0.01)

    def _switches(self):
        # Voluntary context switches: they grow each time the program blocks.
        pid = self._pid or _read(os.path.join(self._dir, "pid"))
        status = _read(f"/proc/{pid}/status") if pid else None
        if status is None:
            return None
        match = re.search(r"^voluntary_ctxt_switches:\s*(\d+)", status, re.M)
        return int(match.group(1)) if match else None

    def capture(self):
        """The screen now; state and cells come from one tmux call."""
        out = self._tmux("display-message", "-p", "-t", self.pane,
                         _STATE_FORMAT, ";",
                         "capture-pane", "-p", "-e", "-N", "-t", self.pane)
        state, _, text = out.partition("\n")
        y, x, upper, lower, flag, dead, width, height = state.split()
        if (int(width), int(height)) != self.size:
            raise TmuxError(f"pane is {width}x{height}")
        visible = flag == "1"
        if dead == "1":
            # tmux hides a dead pane's cursor; use what the launcher saw.
            seen = _read(os.path.join(self._dir, "cursor_flag"))
            visible = None if seen not in ("0", "1") else seen == "1"
        return Screen(cells=parse_capture(text, *self.size),
                      cursor=(int(y) + 1, int(x) + 1),
                      scroll_region=(int(upper) + 1, int(lower) + 1),
                      cursor_visible=visible)

    def result(self):
        """Screen and status of a program that has ended."""
        self.wait_dead(timeout=60)
        status, sig = self._dead_status()
        return Result(**vars(self.capture()), status=status, signal=sig)


def start(argv, cwd, env=None, **options):
    return Session(argv, cwd, env, **options)


def run(argv, cwd, env=None, timeout=60, keys=None, **options):
    """Run the program to its end and return its final screen and status.

    Each of `keys` (tmux key names) is sent when the program next waits
    for terminal input; keys left over when it ends are not sent.
    """
    with Session(argv, cwd, env, **options) as session:
        deadline = time.monotonic() + timeout
        for key in keys or ():
            if not session.wait_input(max(deadline - time.monotonic(), 0)):
                break
            session.send_keys(key)
        session.wait_dead(max(deadline - time.monotonic(), 0))
        return session.result()


# --------------------------------------------------------------- launcher

def _launch(state_dir):
    """Run in the pane: start the program, record it, end as it ended."""
    with open(os.path.join(state_dir, "job.json")) as f:
        job = json.load(f)
    env = dict(job["env"])
    env.update({k: os.environ[k] for k in _TMUX_VARS if k in os.environ})
    if job["set_term"]:
        env.pop("TERM", None)
        if job["term"] is not None:
            env["TERM"] = job["term"]
    # Like a shell: keyboard signals are for the program, not for us.
    own = (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP)
    for sig in own:
        signal.signal(sig, signal.SIG_IGN)
    pid = os.fork()
    if pid == 0:
        for sig in own + (signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(sig, signal.SIG_DFL)
        try:
            os.chdir(job["cwd"])
            os.execvpe(job["argv"][0], job["argv"], env)
        except OSError as err:
            os.write(2, f"{job['argv'][0]}: {err.strerror}\n".encode())
        os._exit(127)
    _write(state_dir, "pid", str(pid))
    _, status = os.waitpid(pid, 0)
    if job["prompt"]:
        os.write(1, job["prompt"].encode())
    _write(state_dir, "ended", str(status))
    _write(state_dir, "cursor_flag", _cursor_flag(job))
    _end_like(status)


def _write(state_dir, name, text):
    # Write then rename, so a reader never sees half a file.
    path = os.path.join(state_dir, name)
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


def _cursor_flag(job):
    """The cursor flag once tmux has taken in all the program's output.

    A title change written after the program's output marks the point: when
    tmux shows the new title, it has read everything before it.
    """
    mark = f"ttyscreen-{os.getpid()}"
    os.write(1, f"\x1b]2;{mark}\x1b\\".encode())
    # Generous: on a loaded machine tmux may take seconds to read the pane.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        out = subprocess.run(
            [job["tmux"], "-S", job["socket"], "display-message", "-p", "-t",
             os.environ.get("TMUX_PANE", ""), "#{pane_title}:#{cursor_flag}"],
            capture_output=True, text=True).stdout.strip()
        title, _, flag = out.rpartition(":")
        if title == mark:
            return flag
        time.sleep(0.01)
    return "unknown"


def _end_like(status):
    if os.WIFSIGNALED(status):
        sig = os.WTERMSIG(status)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if sig not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(sig, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [sig])
        os.kill(os.getpid(), sig)
    os._exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status)
             else 1)


if __name__ == "__main__" and sys.argv[1:2] == ["--launch"]:
    _launch(sys.argv[2])
