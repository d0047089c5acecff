"""Boards in temp dirs, runs in plain mode, and the exact bytes they must give.

The tests of the configuration, the listing and the fatal endings build
their expectations from these pieces, so each test reads as a composition:

    BANNER_PLAIN + area_shown(...) + counts(1, 3) + CLOSING_PLAIN    standard output
    header() + section(name, lines) + footer(1, 3)          the listing

Runs get COMSPEC=/bin/true unless a test gives its own, so the archive step
runs a command that does nothing and leaves the listing where it was written.
"""

from pathlib import Path

# diagnostic: for the tests.
from harness import BOARD_INFO, BOARD_NAME, diagnostic, mkboard, run_fixed_clock  # noqa: F401
from texts import COMPILED_BY, RULE_WIDTH

CRLF = b"\r\n"
NAME = BOARD_NAME
INFO = BOARD_INFO
LISTING = "ALLFILES.TXT"
ARCHIVE = "ALLFILES.ZIP"
RUN_ENV = {"COMSPEC": "/bin/true"}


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
            + COMPILED_BY.encode() + CRLF)


def section_head(area_name):
    return (b"=" * RULE_WIDTH + CRLF + CRLF + b" Area: " + area_name.ljust(41) + CRLF
            + b"-" * RULE_WIDTH + CRLF)


def section(area_name, lines):
    return section_head(area_name) + b"".join(line + CRLF for line in lines)


def footer(areas, files, name=NAME, info=INFO):
    return (b"=" * RULE_WIDTH + CRLF
            + b"Total areas:" + number_text(areas) + b"  Total files:" + number_text(files) + CRLF
            + name + b" * " + info + CRLF + b"*****" + CRLF
            + COMPILED_BY.encode() + CRLF)


# Boards.
def write_config(root, bbs_dir=".", name=NAME, info=INFO, listing=LISTING,
                 include_kind1="NO", mode="LONG", **more):
    return mkboard.write_config(root, bbs_dir, name, info, listing, ARCHIVE,
                                include_kind1=include_kind1, mode=mode, **more)


def farea_path(root):
    return Path(root, "mwork", "farea.dat")


def lines_of(*lines):
    """File-list bytes: each line followed by CR LF."""
    return b"".join(line + CRLF for line in lines)


def run_board(root, env=None, timeout=30):
    """Run the fixed-clock binary in root; returns (status, stdout, stderr)."""
    return run_fixed_clock(root, env=dict(RUN_ENV, **(env or {})), timeout=timeout)
