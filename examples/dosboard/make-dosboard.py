#!/usr/bin/env python3
"""Write the DOS-style sample board: examples/board as copied from a DOS disk.

    python3 examples/dosboard/make-dosboard.py [OUTDIR]

The areas, lists and texts are those of examples/board/board.json. The board
software on DOS wrote every path with a drive letter and in upper case
(C:\\TRIBBS\\FILES\\GAMES\\FILES.LST); the copy on the POSIX disk holds the same
tree with lower-case names, under OUTDIR/c, the directory that serves as
drive C (OUTDIR defaults to this script's directory). zorvane.cfg sits in
c/tribbs, where the sysop runs the program:

    cd OUTDIR/c/tribbs && DOS_DRIVE_C=OUTDIR/c zorvane
"""

import json
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXAMPLES = HERE.parent
sys.path.insert(0, str(EXAMPLES.parent / "tools"))
import mkboard  # noqa: E402  (needs tools/ on the path)

HOST_BOARD = EXAMPLES / "board" / "board.json"
BBS_DIR = "C:\\TRIBBS"


def dos_path(relative):
    """A path of the host board as the DOS board software spells it."""
    return (BBS_DIR + "\\" + relative).upper()


def on_disk(outdir, path):
    """Where a C:\\ path lies in the lower-case copy under outdir/c."""
    drive, rest = path[:2], path[2:]
    if drive.upper() != "C:" or not rest.startswith("\\"):
        raise ValueError(f"path {path!r} must begin with C:\\")
    return Path(outdir, "c", *rest[1:].lower().split("\\"))


def build_dos_board(board, outdir):
    """Write the DOS form of the parsed host board; returns the paths written."""
    config = dict(board["config"], bbs_dir=BBS_DIR)
    # Relative to c/tribbs, where the program runs, so the archiver finds them.
    config.update(listing="ALLFILES.TXT", archive="ALLFILES.ZIP")
    tribbs = on_disk(outdir, BBS_DIR)
    written = [mkboard.write_config(tribbs, **config)]

    records = [mkboard.area_record(area["kind"], area["name"], dos_path(area["list"]))
               for area in board["areas"]]
    farea = on_disk(outdir, BBS_DIR + "\\MWORK\\FAREA.DAT")
    mkboard.write_farea(farea, records)
    written.append(farea)

    for area in board["areas"]:
        list_path = on_disk(outdir, dos_path(area["list"]))
        mkboard.write_list(list_path, area["files"])
        written.append(list_path)
    return written


def main(argv):
    if len(argv) > 2:
        print("usage: make-dosboard.py [OUTDIR]", file=sys.stderr)
        return 2
    with open(HOST_BOARD, encoding="utf-8") as f:
        board = json.load(f)
    build_dos_board(board, argv[1] if len(argv) == 2 else HERE)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
