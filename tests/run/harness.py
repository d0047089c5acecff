"""Shared helpers for the tests that run the built zorvane binary.

    ZORVANE        path of the binary (env ZORVANE_BIN, else build/zorvane)
    FIXED_CLOCK    the same program with its clock fixed (env
                   ZORVANE_FIXED_CLOCK_BIN, else build/tests/zorvane_fixed_clock)
    STAND_IN       the pkzip stand-in in the build tree (env ZORVANE_BUILD, else build)
    SOURCE         the repository root; TOOLS its tools/ directory
    SAMPLE_BOARD   examples/board
    needs_binary   class or test decorator: skip when the binary is not built
    tempdir()      context manager giving a fresh directory as a Path
    run_plain()    run the binary with stdout to a pipe (plain mode)
    run_fixed_clock()   the same for the fixed-clock binary
    listing_without_clock()   listing bytes with the clock in line 3 fixed
    diagnostic()   the one line a failed run writes on standard error

    snapshot()     every entry under a directory, to compare before and after
    write_board()  a board from its areas: zorvane.cfg, farea.dat, file lists

Importing this module also makes `import mkboard` work (tools/ on sys.path)
and `import texts` (tests/support/, the program's fixed texts and endings).
"""

import contextlib
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
TOOLS = SOURCE / "tools"
SUPPORT = SOURCE / "tests" / "support"
SAMPLE_BOARD = SOURCE / "examples" / "board"
ZORVANE = Path(os.environ.get("ZORVANE_BIN") or SOURCE / "build" / "zorvane")
FIXED_CLOCK = Path(os.environ.get("ZORVANE_FIXED_CLOCK_BIN")
                   or SOURCE / "build" / "tests" / "zorvane_fixed_clock")
# The pkzip stand-in, where the build puts it.
STAND_IN = Path(os.environ.get("ZORVANE_BUILD") or SOURCE / "build") / "libexec" / "zorvane" / "pkzip"

for _path in (TOOLS, SUPPORT):
    if str(_path) not in sys.path:
        sys.path.insert(0, str(_path))
import mkboard  # noqa: E402  (needs tools/ on the path)

needs_binary = unittest.skipUnless(
    os.access(ZORVANE, os.X_OK),
    f"zorvane binary not built at {ZORVANE} (build it, or set ZORVANE_BIN)")

needs_fixed_clock = unittest.skipUnless(
    os.access(FIXED_CLOCK, os.X_OK),
    f"fixed-clock binary not built at {FIXED_CLOCK} (build it, or set ZORVANE_FIXED_CLOCK_BIN)")


@contextlib.contextmanager
def tempdir():
    """A fresh temporary directory, removed afterwards, read-only files and all."""
    with tempfile.TemporaryDirectory(prefix="zorvane-test-",
                                     ignore_cleanup_errors=True) as name:
        yield Path(name)


def program_env(env=None):
    """The environment for a run: ours, tools/ first on PATH, no COMSPEC.

    COMSPEC is dropped so that a stray value in the caller's environment never
    decides which interpreter runs; pass it in env to set one.  env entries
    override; an entry whose value is None removes that variable.
    """
    result = dict(os.environ)
    result.pop("COMSPEC", None)
    result["PATH"] = os.pathsep.join([str(TOOLS), result.get("PATH", os.defpath)])
    for key, value in (env or {}).items():
        if value is None:
            result.pop(key, None)
        else:
            result[key] = str(value)
    return result


def run_plain(cwd, env=None, timeout=60, stdin=subprocess.DEVNULL):
    """Run the binary in cwd with stdout and stderr to pipes.

    Returns (exit status, stdout bytes, stderr bytes).  env is applied over
    program_env(); a run that outlives timeout raises subprocess.TimeoutExpired.
    """
    done = subprocess.run([str(ZORVANE)], cwd=cwd, env=program_env(env),
                          stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def run_fixed_clock(cwd, env=None, timeout=60, stdin=subprocess.DEVNULL):
    """run_plain() for the fixed-clock binary (env ZORVANE_TEST_CLOCK sets it)."""
    done = subprocess.run([str(FIXED_CLOCK)], cwd=cwd, env=program_env(env),
                          stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def diagnostic(err):
    """The run's one line on standard error, without "zorvane: " and its line
    end; None unless standard error holds exactly one such line."""
    if not (err.startswith(b"zorvane: ") and err.endswith(b"\n")) or err.count(b"\n") != 1:
        return None
    return err[len(b"zorvane: "):-1].decode("utf-8", "backslashreplace")


CLOCK_PLACEHOLDER = b"Current as of MM-DD-YYYY HH:MM"
_CLOCK_LINE = re.compile(rb"Current as of \d\d-\d\d-\d\d\d\d \d\d:\d\d")


def listing_without_clock(data):
    """The listing with line 3's date and time replaced by CLOCK_PLACEHOLDER.

    Only a line 3 of exactly the expected form is replaced, so a malformed
    clock line still shows up in a byte comparison.
    """
    lines = data.split(b"\r\n", 3)
    if len(lines) > 2 and _CLOCK_LINE.fullmatch(lines[2]):
        lines[2] = CLOCK_PLACEHOLDER
    return b"\r\n".join(lines)


def snapshot(root, *, times, modes, leave_out=()):
    """Every entry under root, links not followed, to compare before and after
    a run: a link's target, a regular file's bytes, the kind of anything else
    (never read); with times, each entry's modification time; with modes, its
    permission bits.  Names in leave_out (relative to root) are left out."""
    found = {}
    for path in sorted(Path(root).rglob("*")):
        name = str(path.relative_to(root))
        if name in leave_out:
            continue
        info = path.lstat()
        if stat.S_ISLNK(info.st_mode):
            entry = ["link", os.readlink(path)]
        elif stat.S_ISREG(info.st_mode):
            entry = ["file", path.read_bytes()]
        else:  # a directory or a FIFO
            entry = ["other", stat.S_IFMT(info.st_mode)]
        if modes:
            entry.append(stat.S_IMODE(info.st_mode))
        if times:
            entry.append(info.st_mtime_ns)
        found[name] = tuple(entry)
    return found


BOARD_NAME = b"Test Board"
BOARD_INFO = b"Sysop: Ann"


def write_board(root, areas, *, name=BOARD_NAME, info=BOARD_INFO, listing="ALLFILES.TXT",
                archive="ALLFILES.ZIP", bbs_dir=".", include_kind1="NO", mode="LONG",
                tail=b"", **config):
    """zorvane.cfg, mwork/farea.dat and the file lists under root.

    areas: (record, list) pairs.  record: the record's bytes, or (kind, name,
    list path) for mkboard.area_record; list: the file list's bytes, its
    lines (each then ended by CR LF), or None for no file list.  tail: bytes
    after the records.  config: more for mkboard.write_config (line3, line8,
    ending).
    """
    Path(root).mkdir(parents=True, exist_ok=True)
    records = []
    for record, list_content in areas:
        if isinstance(record, tuple):
            record = mkboard.area_record(*record)
        records.append(record)
        if list_content is None:
            continue
        host = mkboard.host_path(root, record[209:290].split(b"\0")[0])
        if isinstance(list_content, bytes):
            host.parent.mkdir(parents=True, exist_ok=True)
            host.write_bytes(list_content)
        else:
            mkboard.write_list(host, list_content)
    mkboard.write_farea(Path(root, "mwork", "farea.dat"), records, tail)
    mkboard.write_config(root, bbs_dir, name, info, listing, archive,
                         include_kind1=include_kind1, mode=mode, **config)
