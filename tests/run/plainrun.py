"""Boards in temp dirs, runs in plain mode, and the exact bytes they must give.

The tests of the configuration, the listing and the fatal endings build
their expectations from these pieces, so each test reads as a composition:

    BANNER + area_shown(...) + counts(1, 3) + CLOSING      standard output
    header() + section(name, lines) + footer(1, 3)          the listing

Runs get COMSPEC=/bin/true unless a test gives its own, so the archive step
runs a command that does nothing and leaves the listing where it was written.
"""

import os
import stat
from pathlib import Path

from harness import diagnostic, mkboard, run_fixed_clock  # noqa: F401 (diagnostic: for the tests)

CRLF = b"\r\n"
NAME = b"Test Board"
INFO = b"Sysop: Ann"
LISTING = "ALLFILES.TXT"
ARCHIVE = "ALLFILES.ZIP"
RUN_ENV = {"COMSPEC": "/bin/true"}

# Standard output in plain mode.
BANNER = (b"Zorvane! v1.2\r\n"
          b"- ALLFILES list maker for TriBBS Bulletin Board Systems\r\n")
CLOSING = b"  Done! \r\nThank you for using Zorvane!\r\n"
EXIT_A = b"\a\r\nFATAL ERROR! Zorvane.cfg not found!\r\n"
EXIT_B = (b"\a\r\nFATAL ERROR! Check your config file! See Zorvane.doc for more info.\r\n"
          b"Ensure config file is setup correctly.\r\n")
MODE_ENDING = b"\a\r\nmust specify long or short file descriptions in config file!\r\n"


def exit_c(list_path):
    return (b"\a\r\nFATAL ERROR! " + list_path + b" not found!\r\n"
            b"Make sure all files.lst's exist in their proper directories.\r\n"
            b"Closing all files before exiting...\r\n")


def number_text(n):
    return (b"-" if n < 0 else b" ") + str(abs(n)).encode() + b" "


def plain(text):
    """A printed text as plain mode writes it: every CR or LF byte as CR LF."""
    return text.replace(b"\r", b"\n").replace(b"\n", CRLF)


def area_shown(area_name, list_path, areas_done, mode=b"Long"):
    """What ShowArea prints; the fit rule's new lines write nothing."""
    return (b"Processing file area: \r\n" + plain(area_name.ljust(41)) + CRLF
            + b"Processing file list: \r\n" + plain(list_path + b" " * 19) + CRLF
            + b"# Areas processed:\r\n" + number_text(areas_done) + CRLF
            + b"File Desc:\r\n" + mode + CRLF)


def counts(first, last):
    """The "Total files:" lines for the running totals first to last."""
    return b"".join(b"Total files:" + number_text(n) + CRLF
                    for n in range(first, last + 1))


# The listing, with the fixed clock's default reading 1995-03-07 14:05:59.49.
def header(name=NAME, info=INFO, when=b"03-07-1995 14:05"):
    return (CRLF + b"ALLFILES listing for " + name + b" " + info + CRLF
            + b"Current as of " + when + CRLF + CRLF
            + b"Compiled by Zorvane v1.2" + CRLF)


def section_head(area_name):
    return (b"=" * 77 + CRLF + CRLF + b" Area: " + area_name.ljust(41) + CRLF
            + b"-" * 77 + CRLF)


def section(area_name, lines):
    return section_head(area_name) + b"".join(line + CRLF for line in lines)


def footer(areas, files, name=NAME, info=INFO):
    return (b"=" * 77 + CRLF
            + b"Total areas:" + number_text(areas) + b"  Total files:" + number_text(files) + CRLF
            + name + b" * " + info + CRLF + b"*****" + CRLF
            + b"Compiled by Zorvane v1.2" + CRLF)


# Boards.
def write_config(root, bbs_dir=".", name=NAME, info=INFO, listing=LISTING,
                 include_kind1="NO", mode="LONG", **more):
    return mkboard.write_config(root, bbs_dir, name, info, listing, ARCHIVE,
                                include_kind1=include_kind1, mode=mode, **more)


def farea_path(root):
    return Path(root, "mwork", "farea.dat")


def write_board(root, areas, tail=b"", **config):
    """zorvane.cfg, mwork/farea.dat and the file lists.

    areas: (record bytes or (kind, name, list path), list bytes or None);
    None writes no file list.  config goes to write_config().
    """
    records = []
    for record, list_bytes in areas:
        if isinstance(record, tuple):
            record = mkboard.area_record(*record)
        records.append(record)
        if list_bytes is not None:
            list_path = record[209:290].split(b"\0")[0]
            host = mkboard.host_path(root, list_path)
            host.parent.mkdir(parents=True, exist_ok=True)
            host.write_bytes(list_bytes)
    mkboard.write_farea(farea_path(root), records, tail)
    write_config(root, **config)


def lines_of(*lines):
    """File-list bytes: each line followed by CR LF."""
    return b"".join(line + CRLF for line in lines)


def snapshot(root):
    """Every entry under root: its kind, bytes (regular files) and modification time."""
    entries = {}
    for path in sorted(Path(root).rglob("*")):
        info = path.lstat()
        name = str(path.relative_to(root))
        if stat.S_ISLNK(info.st_mode):
            entries[name] = ("link", os.readlink(path))
        elif stat.S_ISREG(info.st_mode):
            entries[name] = ("file", path.read_bytes(), info.st_mtime_ns)
        else:  # a directory or a FIFO: never read
            entries[name] = (stat.S_IFMT(info.st_mode), info.st_mtime_ns)
    return entries

def run_board(root, env=None, timeout=30):
    """Run the fixed-clock binary in root; returns (status, stdout, stderr)."""
    return run_fixed_clock(root, env=dict(RUN_ENV, **(env or {})), timeout=timeout)
