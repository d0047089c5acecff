"""zorvane --check against the run: on boards that make a run fail, --check
reports the failure in the run's own words and exits 1; on boards that a run
gets through, it exits 0, whatever it warns of. Each board is checked first,
then run, on real files. Then the warnings on small boards of each kind, and
the usage error of an unknown option."""

import fcntl
import os
import re
import shutil
import subprocess
import unittest

from harness import (SAMPLE_BOARD, ZORVANE, diagnostic, mkboard, needs_binary, program_env,
                     snapshot, tempdir)
from texts import STATUS_ARCHIVE_FAILED, STATUS_FAILED, STATUS_SUCCESS

CRLF = b"\r\n"
# Who runs the program: root passes every permission test, so the boards
# that need a directory this user may not write run as nobody.
NOBODY = 65534
AS_ROOT = os.geteuid() == 0
# The archiver found first on the tests' PATH; the shell stand-in of old maps
# backslashes and drives but not the case rule.
def config_lines(board):
    return (board / "zorvane.cfg").read_bytes().split(CRLF)


def set_line(board, number, text):
    lines = config_lines(board)
    lines[number - 1] = text
    (board / "zorvane.cfg").write_bytes(CRLF.join(lines))


def start(args, board, env, binary=ZORVANE, unprivileged=False, wrapper=()):
    """Runs the program in board; returns (status, stdout, stderr)."""
    extra = {}
    if unprivileged and AS_ROOT:
        extra = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
    done = subprocess.run([*wrapper, str(binary), *args], cwd=board, env=program_env(env),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60, **extra)
    return done.returncode, done.stdout, done.stderr


def check_lines(out):
    return out.decode("utf-8", "backslashreplace").split("\n")[:-1]


def read_only_mount_works():
    """Whether this user may mount a read-only tmpfs in a namespace of its own."""
    if not shutil.which("unshare"):
        return False
    with tempdir() as probe_dir:
        probe = subprocess.run(["unshare", "-rm", "sh", "-c", 'mount -t tmpfs -o ro tmpfs "$0"',
                                str(probe_dir)], capture_output=True)
    return probe.returncode == 0


# Boards that a run cannot get through, each made from the sample board by
# one change. change(board, work) may return the environment of both runs
# and options for start(). Then what --check prints before its summary
# ({work} is the temporary directory), its summary, and the run's status.
def archive_dir_missing(board, work):
    set_line(board, 6, b"NODIR\\ALLFILES.ZIP")


def archive_read_only(board, work):
    (board / "RO").mkdir()
    set_line(board, 6, b"RO\\ALLFILES.ZIP")
    mount = 'mount -t tmpfs -o ro tmpfs "$0" && exec "$@"'
    return {}, {"wrapper": ("unshare", "-rm", "sh", "-c", mount, str(board / "RO"))}


def archive_dir_not_writable(board, work):
    (board / "PUB").mkdir(mode=0o555)
    set_line(board, 6, b"PUB\\ALLFILES.ZIP")
    return {}, {"unprivileged": True}


def archive_is(path):
    def change(board, work):
        set_line(board, 6, path)
    return change


def area_data_missing_and_listed(board, work):
    (board / "mwork" / "farea.dat").unlink()
    set_line(board, 5, b".\\MWORK\\FAREA.DAT")


def area_data_missing_in_read_only_dir(board, work):
    (board / "mwork" / "farea.dat").unlink()
    (board / "mwork").chmod(0o555)
    return {}, {"unprivileged": True}


def no_pkzip_with_comspec(board, work):
    (work / "bare").mkdir()
    shutil.copy2(ZORVANE, work / "bare" / "zorvane")
    (work / "empty").mkdir()
    return {"PATH": work / "empty", "COMSPEC": "/bin/sh"}, {"binary": work / "bare" / "zorvane"}


def comspec_script_without_hashbang(board, work):
    shell = work / "shell"
    shell.write_text("exec /bin/sh \"$@\"\n")
    shell.chmod(0o755)
    return {"COMSPEC": shell}, {}


def comspec_script_with_dos_line_ends(board, work):
    shell = work / "shell"
    shell.write_bytes(b"#!/bin/sh\r\nexec /bin/sh \"$@\"\r\n")
    shell.chmod(0o755)
    return {"COMSPEC": shell}, {}


def file_list_missing(board, work):
    (board / "FILES" / "GAMES" / "FILES.LST").unlink()


def large_lf_only_list(board, work):
    lines = [b"GAME%04d.ZIP  1234 03-07-95  A game" % n for n in range(2000)]
    mkboard.write_list(board / "FILES" / "GAMES" / "FILES.LST", lines, ending=b"\n")


def drive_not_mapped(board, work):
    data = board / "mwork" / "farea.dat"
    records = [mkboard.area_record(0, f"Area {n}", f"N:\\FILES\\A{n}.LST") for n in range(40)]
    mkboard.write_farea(data, records)


def configuration_with_bom(board, work):
    (board / "zorvane.cfg").write_bytes(b"\xef\xbb\xbf" + (board / "zorvane.cfg").read_bytes())


def configuration_cr_cr_lf(board, work):
    cfg = board / "zorvane.cfg"
    cfg.write_bytes(cfg.read_bytes().replace(CRLF, b"\r\r\n"))


UPLOAD = b"NEWGAME.ZIP   4096 03-08-95  A game just uploaded"
STOP_AT_ARCHIVE = "6 areas, 29 files would be listed, then a run would stop at the archive step: "
FAILING = [
    ("line 6 in a directory that does not exist", archive_dir_missing,
     ['cannot create the archive "NODIR\\ALLFILES.ZIP" (NODIR/ALLFILES.ZIP): '
      "No such file or directory"],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 on a read-only file system", archive_read_only,
     ['cannot create the archive "RO\\ALLFILES.ZIP" (RO/ALLFILES.ZIP): Read-only file system'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 in a directory this user may not write", archive_dir_not_writable,
     ['cannot create the archive "PUB\\ALLFILES.ZIP" (PUB/ALLFILES.ZIP): Permission denied'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 naming zorvane.cfg", archive_is(b"zorvane.cfg"),
     ['cannot create the archive "zorvane.cfg": it is the configuration file "zorvane.cfg" '
      "of this run"],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 naming farea.dat", archive_is(b"mwork\\farea.dat"),
     ['cannot create the archive "mwork\\farea.dat" (mwork/farea.dat): it is the area data '
      'file ".\\mwork\\farea.dat" of this run'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 naming a file list", archive_is(b"files\\games\\files.lst"),
     ['cannot create the archive "files\\games\\files.lst" (FILES/GAMES/FILES.LST): it is the '
      'file list "FILES\\GAMES\\FILES.LST" of this run'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 naming the listing", archive_is(b"ALLFILES.TXT"),
     ['cannot create the archive "ALLFILES.TXT": it is the listing'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 empty", archive_is(b""),
     ['cannot create the archive "": the path is empty'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("line 6 beginning with -", archive_is(b"-ALLFILES.ZIP"),
     ['cannot create the archive "-ALLFILES.ZIP": it begins with "-" and would be taken for '
      "an option"],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("area data file missing, line 5 naming it", area_data_missing_and_listed,
     ['cannot write the listing ".\\MWORK\\FAREA.DAT" (./mwork/farea.dat): it is the area data '
      'file ".\\mwork\\farea.dat" of this run'],
     "a run would stop at the listing: 1 problem found", STATUS_FAILED),
    ("area data file missing, its directory not writable", area_data_missing_in_read_only_dir,
     ['cannot create the area data file ".\\mwork\\farea.dat" (./mwork/farea.dat): '
      "Permission denied"],
     "a run would stop at the area data file: 1 problem found", STATUS_FAILED),
    ("COMSPEC set and no pkzip anywhere", no_pkzip_with_comspec,
     ["no pkzip on PATH ({work}/empty) and no stand-in beside the program"],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_ARCHIVE_FAILED),
    ("COMSPEC a script without #!", comspec_script_without_hashbang,
     ['cannot start the command interpreter "{work}/shell" (COMSPEC): Exec format error'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_FAILED),
    ("COMSPEC a script with DOS line ends", comspec_script_with_dos_line_ends,
     ['cannot start the command interpreter "{work}/shell" (COMSPEC): No such file or directory'],
     STOP_AT_ARCHIVE + "1 problem found", STATUS_FAILED),
    ("a file list missing", file_list_missing,
     ['area "Games and Door Programs": cannot open the file list "FILES\\GAMES\\FILES.LST" '
      "(FILES/GAMES/FILES.LST): No such file or directory"],
     "a run would stop at area 3 (Games and Door Programs): 1 problem found", STATUS_FAILED),
    ("a large file list with LF line ends", large_lf_only_list,
     ['area "Games and Door Programs": cannot read the file list "FILES\\GAMES\\FILES.LST" '
      "(FILES/GAMES/FILES.LST): a line is longer than 32767 bytes",
      'warning: area "Games and Door Programs": the file list "FILES\\GAMES\\FILES.LST" '
      "(FILES/GAMES/FILES.LST): its lines end with LF alone: 2000 LF-ended lines are read as "
      "1 entry"],
     "a run would stop at area 3 (Games and Door Programs): 1 problem found; 1 warning",
     STATUS_FAILED),
    ("a drive no DOS_DRIVE_X maps", drive_not_mapped,
     ['area "Area 0": cannot open the file list "N:\\FILES\\A0.LST" (N:/FILES/A0.LST): '
      "No such file or directory; drive N: is not mapped: set DOS_DRIVE_N to its host "
      "directory; 39 other paths on drive N: fail too"],
     "a run would stop at area 1 (Area 0): 1 problem found", STATUS_FAILED),
    ("a byte-order mark before line 1", configuration_with_bom,
     ['warning: zorvane.cfg line 1 begins with a byte-order mark (\\xEF\\xBB\\xBF), read as part '
      'of the line: "\\xEF\\xBB\\xBF."',
      'cannot open the area data file "\\xEF\\xBB\\xBF.\\mwork\\farea.dat" '
      "(\\xEF\\xBB\\xBF./mwork/farea.dat): No such file or directory"],
     "a run would stop at the area data file: 1 problem found; 1 warning", STATUS_FAILED),
    ("zorvane.cfg with CR CR LF line ends", configuration_cr_cr_lf,
     ["warning: zorvane.cfg: its lines end with CR CR LF (5 such ends in the lines read), each "
      "read as a line end and an empty line, so its lines are not where they seem",
      'zorvane.cfg line 9 reads "ALLFILES.TXT"; it must read LONG or SHORT (upper or lower '
      "case, nothing else on the line)",
      'cannot open the listing "": the path is empty',
      'cannot create the archive "": the path is empty'],
     "a run would stop at zorvane.cfg: 3 problems found; 1 warning", STATUS_FAILED),
]


# Boards that a run gets through, though the listing differs from what the
# sysop sees in the files: --check warns and exits 0, and its counts are the
# listing's footer.
def list_with_lf_ends(board, work):
    lines = [b"GAME%d.ZIP  1234 03-07-95  A game from a DIZ import" % n for n in range(5)]
    mkboard.write_list(board / "FILES" / "GAMES" / "FILES.LST", lines, ending=b"\n")


def list_with_ctrl_z_inside(board, work):
    head = [b"ONE.ZIP   100 03-07-95  First", b"TWO.ZIP   200 03-07-95  Second"]
    tail = [b"THREE.ZIP 300 03-07-95  Third, after the DIZ's Ctrl-Z"]
    data = b"".join(line + CRLF for line in head) + b"\x1a" + b"".join(l + CRLF for l in tail)
    (board / "FILES" / "GAMES" / "FILES.LST").write_bytes(data)


def list_ending_with_ctrl_z(board, work):
    listed = board / "FILES" / "GAMES" / "FILES.LST"
    listed.write_bytes(listed.read_bytes() + b"\x1a")


def list_with_zero_bytes(board, work):
    listed = board / "FILES" / "GAMES" / "FILES.LST"
    listed.write_bytes(listed.read_bytes().replace(b"ZIP", b"Z\0IP", 2))


def list_empty(board, work):
    (board / "FILES" / "NEWUP" / "FILES.LST").write_bytes(b"")


def board_info_with_a_tab(board, work):
    set_line(board, 4, b"(555)\t010-0199")


def kind_one_with_a_no_break_space(board, work):
    set_line(board, 7, b"YES\xa0")  # as a Windows editor may leave it: kind-1 areas stay out


def area_data_to_be_created(board, work):
    (board / "mwork" / "farea.dat").unlink()


GAMES = ('area "Games and Door Programs": the file list "FILES\\GAMES\\FILES.LST" '
         "(FILES/GAMES/FILES.LST)")
SUCCEEDING = [
    ("the sample board", lambda board, work: None, [],
     "6 areas, 29 files would be listed; no problems found"),
    ("a file list with LF line ends", list_with_lf_ends,
     [f"warning: {GAMES}: its lines end with LF alone: 5 LF-ended lines are read as 1 entry"],
     "6 areas, 23 files would be listed; no problems found; 1 warning"),
    ("a Ctrl-Z inside a file list", list_with_ctrl_z_inside,
     [f"warning: {GAMES}: a Ctrl-Z at offset 63 ends it; the 55 bytes after it are not listed"],
     "6 areas, 24 files would be listed; no problems found; 1 warning"),
    ("a Ctrl-Z as a file list's last byte", list_ending_with_ctrl_z, [],
     "6 areas, 29 files would be listed; no problems found"),
    ("zero bytes in a file list", list_with_zero_bytes,
     [f"warning: {GAMES}: 2 zero bytes are dropped from it"],
     "6 areas, 29 files would be listed; no problems found; 1 warning"),
    ("an empty file list", list_empty,
     ['warning: area "New Uploads (Awaiting Sysop Review)": the file list '
      '"FILES\\NEWUP\\FILES.LST" (FILES/NEWUP/FILES.LST): it has no entry, so the area lists '
      "no file"],
     "6 areas, 28 files would be listed; no problems found; 1 warning"),
    ("a tab in line 4", board_info_with_a_tab,
     ['warning: zorvane.cfg line 4 holds invisible or non-ASCII bytes: "(555)\\x09010-0199"'],
     "6 areas, 29 files would be listed; no problems found; 1 warning"),
    ("a no-break space after YES in line 7", kind_one_with_a_no_break_space,
     ['warning: zorvane.cfg line 7 holds invisible or non-ASCII bytes: "YES\\xa0"'],
     "6 areas, 29 files would be listed; no problems found; 1 warning"),
    ("the area data file missing", area_data_to_be_created, [],
     '0 areas, 0 files would be listed (the area data file ".\\mwork\\farea.dat" is missing; '
     "a run creates it empty); no problems found"),
]


def footer_totals(board):
    listing = subprocess.run(["unzip", "-p", str(board / "ALLFILES.ZIP")],
                             capture_output=True, check=True).stdout
    totals = re.search(rb"Total areas: *(-?\d+) +Total files: *(-?\d+)", listing)
    return int(totals.group(1)), int(totals.group(2))


def lock_held(board, work):
    listing = board / "ALLFILES.TXT"
    holder = open(listing, "rb")
    fcntl.flock(holder, fcntl.LOCK_EX)
    return holder


@needs_binary
class CheckForeseesTheRun(unittest.TestCase):
    def board(self, work):
        """The sample board with an upload in its empty area, so that it
        gives --check nothing to warn of."""
        board = work / "board"
        shutil.copytree(SAMPLE_BOARD, board)
        mkboard.write_list(board / "FILES" / "NEWUP" / "FILES.LST", [UPLOAD])
        return board

    @staticmethod
    def give_to_nobody(work, board):
        """The board to the user the runs take when root starts them."""
        os.chmod(work, 0o755)
        for path in [board, *board.rglob("*")]:
            os.chown(path, NOBODY, NOBODY, follow_symlinks=False)

    def check_then_run(self, board, env, options):
        before = snapshot(board, times=True, modes=True)
        status, out, err = start(["--check"], board, env, **options)
        self.assertEqual((err, snapshot(board, times=True, modes=True)), (b"", before),
                         "--check changed something")
        run_status, _, run_err = start([], board, env, **options)
        return status, check_lines(out.replace(str(board.parent).encode(), b"{work}")), \
            run_status, run_err

    def test_every_failing_run_is_foreseen_in_its_own_words(self):
        read_only = read_only_mount_works()
        for label, change, problems, summary, run_expected in FAILING:
            with self.subTest(label), tempdir() as work:
                board = self.board(work)
                env, options = change(board, work) or ({}, {})
                if "wrapper" in options and not read_only:
                    continue  # no read-only mount in a user namespace here
                if options.get("unprivileged") and AS_ROOT:
                    self.give_to_nobody(work, board)
                status, lines, run_status, run_err = self.check_then_run(board, env, options)
                self.assertEqual((status, lines[:-1], lines[-1]), (1, problems, summary))
                self.assertEqual(run_status, run_expected, run_err)
                said = diagnostic(run_err)
                if run_status == STATUS_FAILED:
                    # The run's one line is what --check said of the step it stopped at.
                    shown = [line.replace("{work}", str(work)) for line in lines]
                    self.assertTrue(any(said in line for line in shown), (said, shown))

    def test_a_run_that_succeeds_is_foreseen_with_its_warnings_and_counts(self):
        for label, change, warnings, summary in SUCCEEDING:
            with self.subTest(label), tempdir() as work:
                board = self.board(work)
                change(board, work)
                status, lines, run_status, run_err = self.check_then_run(board, {}, {})
                self.assertEqual((status, lines[:-1], lines[-1]), (0, warnings, summary))
                self.assertEqual(run_status, STATUS_SUCCESS, run_err)
                counted = re.match(r"(\d+) areas?, (\d+) files? would be listed", summary)
                self.assertEqual(footer_totals(board), tuple(map(int, counted.groups())))

    def test_a_listing_path_only_the_case_rule_finds_is_foreseen_as_the_archiver_sees_it(self):
        with tempdir() as work:
            board = self.board(work)
            (board / "PUB").mkdir()
            set_line(board, 5, b"pub\\ALLFILES.TXT")
            status, lines, run_status, run_err = self.check_then_run(board, {}, {})
            # The archiver maps the listing's path as the program does, so the
            # listing the run wrote in PUB is what it moves.
            self.assertEqual((status, lines),
                             (0, ["6 areas, 29 files would be listed; no problems found"]))
            self.assertEqual(run_status, 0, run_err)
            self.assertFalse((board / "PUB" / "ALLFILES.TXT").exists())

    def test_another_run_holding_the_listing_is_foreseen(self):
        with tempdir() as work:
            board = self.board(work)
            (board / "ALLFILES.TXT").write_bytes(b"a listing being written\r\n")
            with lock_held(board, work):
                status, lines, run_status, run_err = self.check_then_run(board, {}, {})
            said = diagnostic(run_err)
            self.assertEqual((status, run_status), (STATUS_FAILED, STATUS_FAILED))
            self.assertIn(f"another run, process {os.getpid()}, holds it (locked)", said)
            self.assertEqual(lines, [said, "a run would stop at the listing: 1 problem found"])


if __name__ == "__main__":
    unittest.main()
