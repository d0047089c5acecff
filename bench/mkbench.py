#!/usr/bin/env python3
"""Write a large synthetic TriBBS board for benchmarking Zorvane.

    python3 bench/mkbench.py --areas 200 --lines 10000000 OUTDIR

The board gets zorvane.cfg (listing ALLFILES.TXT, archive ALLFILES.ZIP),
mwork/farea.dat and one list per area in files/AREAnnnn/FILES.LST.  The same
arguments and seed always give the same bytes.  Lines are drawn from a seeded
pool of distinct lines and written in large chunks, so hundreds of megabytes
take seconds rather than minutes.  A summary goes to stdout as JSON.
"""

import argparse
import json
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
import mkboard  # noqa: E402  (needs tools/ on the path)

POOL_SIZE = 4096          # distinct lines of each kind
BATCH_LINES = 1 << 16     # lines drawn and written per chunk
WORDS = ("archive utility door game text update sysop board modem terminal "
         "protocol upload virus scanner editor compiler library source demo "
         "graphics sound driver shareware freeware registered version manual "
         "menu batch network mail echo node caller bulletin listing").split()


def filler(rng, length):
    """length characters of space-separated words."""
    text = ""
    while len(text) < length:
        text += rng.choice(WORDS) + " "
    return text[:length]


def entry_line(rng, length):
    """An entry line of exactly length characters (never starts with two spaces)."""
    name = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                   for _ in range(rng.randint(3, 8)))
    head = "%-12s%7d %02d-%02d-%02d  " % (
        name + "." + rng.choice(("ZIP", "ARJ", "LZH", "TXT", "EXE")),
        rng.randint(100, 999999), rng.randint(1, 12), rng.randint(1, 28),
        rng.randint(88, 99))
    return (head + filler(rng, max(0, length - len(head))))[:length]


def continuation_line(rng, length):
    """A continuation line: two spaces first, so at least 2 characters."""
    length = max(2, length)
    indent = min(length, 30)
    return " " * indent + filler(rng, length - indent)


def with_zeros(line, every, rng):
    """The line with none to two zero bytes after every `every` bytes of its
    text, as lists padded with NULs hold them; its CR LF stays whole."""
    text, out = line[:-2], bytearray()
    for at in range(0, len(text), every):
        out += text[at:at + every] + b"\0" * rng.randint(0, 2)
    return bytes(out) + line[-2:]


def line_pool(rng, args):
    """Encoded lines with CR LF, and cumulative weights giving the share."""
    entries = [entry_line(rng, rng.randint(args.min_len, args.max_len))
               for _ in range(POOL_SIZE)]
    conts = [continuation_line(rng, rng.randint(args.min_len, args.max_len))
             for _ in range(POOL_SIZE)]
    pool = [line.encode("ascii") + b"\r\n" for line in entries + conts]
    if args.zero_every:
        # Its own generator, so that the lines and their order stay those of
        # the same board without zero bytes.
        zeros = random.Random(args.seed + 1)
        pool = [with_zeros(line, args.zero_every, zeros) for line in pool]
    share = args.continuation_share
    weights = [1.0 - share] * POOL_SIZE + [share] * POOL_SIZE
    cum, total = [], 0.0
    for w in weights:
        total += w
        cum.append(total)
    return pool, cum


def write_area_list(path, rng, pool, cum, count):
    """Write count lines drawn from the pool; returns (entry lines, bytes)."""
    path.parent.mkdir(parents=True, exist_ok=True)
    entries = size = 0
    with open(path, "wb") as f:
        left = count
        while left:
            batch = rng.choices(pool, cum_weights=cum, k=min(left, BATCH_LINES))
            data = b"".join(batch)
            f.write(data)
            entries += sum(1 for line in batch
                           if not line.replace(b"\0", b"").startswith(b"  "))
            size += len(data)
            left -= len(batch)
    return entries, size


def parse_args(argv):
    p = argparse.ArgumentParser(description="Write a large synthetic board.")
    p.add_argument("outdir", type=Path)
    p.add_argument("--areas", type=int, default=100)
    p.add_argument("--lines", type=int, default=100000,
                   help="file-list lines in all areas together")
    p.add_argument("--continuation-share", type=float, default=0.3,
                   help="share of continuation lines, 0 to 1")
    p.add_argument("--min-len", type=int, default=40)
    p.add_argument("--max-len", type=int, default=78)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--mode", choices=("LONG", "SHORT"), default="LONG")
    p.add_argument("--zero-every", type=int, default=0,
                   help="zero bytes (0 to 2) after every N bytes of each line "
                        "(default 0: none)")
    args = p.parse_args(argv)
    if args.areas < 1 or args.lines < 0:
        p.error("--areas must be at least 1 and --lines not negative")
    if not 0.0 <= args.continuation_share <= 1.0:
        p.error("--continuation-share must lie between 0 and 1")
    if args.zero_every < 0:
        p.error("--zero-every must not be negative")
    if not 0 <= args.min_len <= args.max_len:
        p.error("need 0 <= --min-len <= --max-len")
    return args


def main(argv):
    args = parse_args(argv)
    rng = random.Random(args.seed)
    pool, cum = line_pool(rng, args)
    digits = max(4, len(str(args.areas)))
    mkboard.write_config(args.outdir, ".", "Benchmark Board", "(555) 010-0100",
                         "ALLFILES.TXT", "ALLFILES.ZIP", mode=args.mode)

    records = []
    entries = size = 0
    per_area, extra = divmod(args.lines, args.areas)
    for n in range(1, args.areas + 1):
        area = "AREA%0*d" % (digits, n)
        dos_path = "files\\%s\\FILES.LST" % area
        records.append(mkboard.area_record(0, "Benchmark area %d" % n, dos_path))
        count = per_area + (1 if n <= extra else 0)
        e, s = write_area_list(mkboard.host_path(args.outdir, dos_path),
                               rng, pool, cum, count)
        entries += e
        size += s
    mkboard.write_farea(args.outdir / "mwork" / "farea.dat", records)

    print(json.dumps({"areas": args.areas, "lines": args.lines,
                      "entry_lines": entries, "list_bytes": size,
                      "mode": args.mode, "seed": args.seed,
                      "zero_every": args.zero_every}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
