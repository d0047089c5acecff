#!/usr/bin/env python3
"""Write TriBBS boards for Zorvane: zorvane.cfg, mwork/farea.dat and file lists.

As a module it gives the building blocks that tests and benchmarks use:

    area_record(kind, name, path)           one 1280-byte area record
    write_farea(path, records, tail=b"")    the area data file
    write_config(dir, bbs_dir, ...)         the nine-line zorvane.cfg
    write_list(path, lines)                 one area's file list

As a command it builds a whole board from a JSON description:

    python3 tools/mkboard.py BOARD.json OUTDIR

Texts may be given as str or bytes; a str is written one byte per character
(Latin-1), so every byte value can be spelled in JSON as \\u0000-\\u00ff.
"""

import json
import os
import struct
import sys
from pathlib import Path

RECORD_SIZE = 1280
KIND_OFFSET = 4
NAME_OFFSET = 6
NAME_WIDTH = 41
PATH_OFFSET = 209
PATH_WIDTH = 81
CRLF = b"\r\n"


def to_bytes(value):
    """A str or bytes value as bytes, one byte per character."""
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("latin-1")
    raise TypeError(f"expected str or bytes, got {type(value).__name__}")


def _field(raw, width, what):
    """Raw field bytes, padded with zero bytes to the field's width."""
    if len(raw) > width:
        raise ValueError(f"{what} field holds {len(raw)} bytes, at most {width} fit")
    return raw.ljust(width, b"\0")


def area_record(kind, name, path, name_field=None, path_field=None):
    """One area record: kind, NUL-terminated name and list path, zeros elsewhere.

    A 41-byte name fills its field with no zero byte; the path can hold at
    most 80 bytes so that its zero byte is always there.  name_field and
    path_field give the raw bytes of a field instead (zero-padded to width),
    for records the board software would never write.
    """
    if name_field is None:
        name_field = to_bytes(name)
    if path_field is None:
        path_field = to_bytes(path)
        if len(path_field) >= PATH_WIDTH:
            raise ValueError(f"list path of {len(path_field)} bytes leaves no room for its zero byte")
    record = bytearray(RECORD_SIZE)
    record[KIND_OFFSET:KIND_OFFSET + 2] = struct.pack("<h", kind)
    record[NAME_OFFSET:NAME_OFFSET + NAME_WIDTH] = _field(to_bytes(name_field), NAME_WIDTH, "name")
    record[PATH_OFFSET:PATH_OFFSET + PATH_WIDTH] = _field(to_bytes(path_field), PATH_WIDTH, "path")
    return bytes(record)


def _parent_dirs(path):
    Path(path).parent.mkdir(parents=True, exist_ok=True)


def write_farea(path, records, tail=b""):
    """Write the area data file: the records in order, then the raw tail bytes."""
    _parent_dirs(path)
    with open(path, "wb") as f:
        f.write(b"".join(records) + to_bytes(tail))


def write_config(dir, bbs_dir, board_name, board_info, listing, archive,
                 include_kind1="NO", mode="LONG", line3="", line8="", ending=CRLF):
    """Write DIR/zorvane.cfg, nine lines in their fixed order; returns its path."""
    lines = [bbs_dir, board_name, line3, board_info, listing, archive,
             include_kind1, line8, mode]
    cfg = Path(dir, "zorvane.cfg")
    cfg.parent.mkdir(parents=True, exist_ok=True)
    end = to_bytes(ending)
    cfg.write_bytes(b"".join(to_bytes(line) + end for line in lines))
    return cfg


def write_list(path, lines, ending=CRLF, chunk_size=1 << 22):
    """Write a file list, each line followed by ending.

    lines may be any iterable (a generator too); output goes out in chunks of
    about chunk_size bytes so that large lists never sit in memory whole.
    """
    _parent_dirs(path)
    end = to_bytes(ending)
    with open(path, "wb") as f:
        pending, size = [], 0
        for line in lines:
            data = to_bytes(line) + end
            pending.append(data)
            size += len(data)
            if size >= chunk_size:
                f.write(b"".join(pending))
                pending, size = [], 0
        f.write(b"".join(pending))


def host_path(outdir, dos_path):
    """Where a relative DOS path of the board lies under outdir on this host."""
    text = to_bytes(dos_path).decode("latin-1").replace("\\", "/")
    if text.startswith("/") or (len(text) >= 2 and text[1] == ":"):
        raise ValueError(f"path {dos_path!r} must be relative to the board directory")
    if ".." in text.split("/"):
        raise ValueError(f"path {dos_path!r} leaves the board directory")
    return Path(outdir, text)


CONFIG_KEYS = ("bbs_dir", "board_name", "board_info", "listing", "archive",
               "include_kind1", "mode", "line3", "line8")
AREA_KEYS = ("kind", "name", "list", "files")


def _check_keys(what, found, allowed):
    unknown = set(found) - set(allowed)
    if unknown:
        raise ValueError(f"unknown {what} keys: {', '.join(sorted(unknown))}")


def build_board(board, outdir):
    """Write the board described by the parsed JSON; returns the paths written.

    board = {"config": {bbs_dir, board_name, board_info, listing, archive,
                        [include_kind1, mode, line3, line8]},
             "areas": [{"kind", "name", "list", "files": [line, ...]}, ...]}
    Every area's list is written, kind-1 areas included, so the board stays
    whole when line 7 is switched to YES.
    """
    config = board["config"]
    _check_keys("config", config, CONFIG_KEYS)
    areas = board["areas"]
    # The program forms the area data path the same way: line 1 + \mwork\farea.dat.
    farea = host_path(outdir, config["bbs_dir"] + "\\mwork\\farea.dat")
    written = [write_config(outdir, **config)]

    records = []
    for area in areas:
        _check_keys("area", area, AREA_KEYS)
        records.append(area_record(area["kind"], area["name"], area["list"]))
    write_farea(farea, records)
    written.append(farea)

    for area in areas:
        list_path = host_path(outdir, area["list"])
        write_list(list_path, area["files"])
        written.append(list_path)
    return written


def main(argv):
    if len(argv) != 3:
        print(f"usage: {os.path.basename(argv[0])} BOARD.json OUTDIR", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            board = json.load(f)
        build_board(board, argv[2])
    except (OSError, ValueError, KeyError, TypeError) as e:
        print(f"mkboard: {argv[1]}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
