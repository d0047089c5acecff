"""The archive step as real processes: the program, /bin/sh, the built pkzip
stand-in and a zip that takes its time (a wrapper that waits, then runs the
real zip), in plain mode.  Signals to the program alone, a program killed
outright, a launcher that ignores SIGCHLD or the ending signals, and a
standard output that nobody reads.  Another user's process that takes the
name of the listing's lock first."""

import os
import resource
import shutil
import signal
import socket
import subprocess
import time
import unittest
from pathlib import Path

from harness import (ZORVANE, diagnostic, listing_without_clock, needs_binary, program_env,
                     tempdir, write_board)

LISTING = "ALLFILES.TXT"
ARCHIVE = "ALLFILES.ZIP"
REAL_ZIP = shutil.which("zip")

# Stands for a zip that compresses for seconds: it notes its pid, waits
# $ZIP_DELAY seconds in a child of its own (one more process of the archive
# step), then runs the real zip.
SLOW_ZIP = """#!/bin/sh
echo $$ > "$ZIP_NOTES/pid.new" && mv "$ZIP_NOTES/pid.new" "$ZIP_NOTES/pid"
sleep "$ZIP_DELAY"
exec {zip} "$@"
"""

NOBODY = 65534


def squat(name, kind):
    """A child of another user (nobody) that holds the abstract socket name
    as the kind of socket given ("listening", "bound" alone, or "datagram")
    until the write end handed back is closed; its pid."""
    ready_r, ready_w = os.pipe()
    hold_r, hold_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(ready_r)
            os.close(hold_w)
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            sock = socket.socket(socket.AF_UNIX,
                                 socket.SOCK_DGRAM if kind == "datagram" else socket.SOCK_STREAM)
            sock.bind("\0" + name)
            if kind == "listening":
                sock.listen()
            os.write(ready_w, b"ready")
            os.read(hold_r, 1)
        finally:
            os._exit(0)
    os.close(ready_w)
    os.close(hold_r)
    said = os.read(ready_r, 5)
    os.close(ready_r)
    if said != b"ready":
        os.close(hold_w)
        os.waitpid(pid, 0)
        raise AssertionError(f"the squatter could not take the name ({kind})")
    return pid, hold_w


def release(pid, hold):
    """Lets a squatter go, and waits for it."""
    try:
        os.close(hold)
    except OSError:
        pass  # already let go
    os.waitpid(pid, 0)


def listing_lock_name(directory, name):
    """The abstract socket name a run locks: its directory's identity and
    the FNV-1a hash of its own name."""
    hashed = 14695981039346656037
    for byte in name.encode():
        hashed = ((hashed ^ byte) * 1099511628211) % 2**64
    st = os.stat(directory)
    return f"zorvane-listing:{st.st_dev:x}:{st.st_ino:x}:{hashed:x}"


def make_board(root):
    areas = [((0, f"Area {n}", f"A{n}\\FILES.LST"),
              [f"FILE{n}{i:03d}.ZIP {i * 37:6d} 03-07-95  Something to fetch" for i in range(200)])
             for n in range(3)]
    write_board(root, areas)


def process_group(pid):
    """The process group of a process, None once it has gone (Linux /proc)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[2])
    except (OSError, IndexError, ValueError):
        return None


def members(group):
    """The processes left in a process group (zombies do not count), each as
    (pid, start time), so that a number the system has given again to a new
    process is not taken for one of them."""
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) == group:
            found.add((int(entry), int(fields[19])))
    return found


def command_lines(processes):
    lines = []
    for pid, _ in sorted(processes):
        try:
            lines.append(Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode())
        except OSError:
            pass
    return lines


def no_core_files():
    # SIGQUIT leaves no core file among the board's files.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


@needs_binary
@unittest.skipUnless(REAL_ZIP and shutil.which("unzip"), "needs Info-ZIP zip and unzip")
class ArchiveStepProcesses(unittest.TestCase):

    def setUp(self):
        self._tmp = tempdir()
        self.tmp = self._tmp.__enter__()
        self.addCleanup(self._tmp.__exit__, None, None, None)
        self.notes = self.tmp / "notes"
        self.notes.mkdir()
        slow = self.tmp / "slow-bin"
        slow.mkdir()
        (slow / "zip").write_text(SLOW_ZIP.format(zip=REAL_ZIP))
        (slow / "zip").chmod(0o755)
        self.env = {"PATH": f"{slow}:/usr/bin:/bin", "ZIP_NOTES": self.notes, "ZIP_DELAY": "2"}
        self.board = self.tmp / "board"
        make_board(self.board)
        done = subprocess.run([str(ZORVANE)], cwd=self.board,
                              env=program_env({"COMSPEC": "/bin/true"}),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.complete = listing_without_clock((self.board / LISTING).read_bytes())
        (self.board / LISTING).unlink()

    def start(self, env=None, **popen):
        """The program on the board, running, with stdin from /dev/null."""
        popen.setdefault("stdout", subprocess.DEVNULL)
        popen.setdefault("stderr", subprocess.PIPE)
        program = subprocess.Popen([str(ZORVANE)], cwd=self.board,
                                   env=program_env(dict(self.env, **(env or {}))),
                                   stdin=subprocess.DEVNULL, **popen)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        return program

    def wait_until(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail(what)
            time.sleep(0.02)

    def zip_waiting(self):
        """Once the slow zip waits: its pid and the archive step's group."""
        pid_file = self.notes / "pid"
        self.wait_until(pid_file.exists, "the archiver never started")
        pid = int(pid_file.read_text())
        group = process_group(pid)
        self.assertIsNotNone(group, "the archiver ended too early")
        self.archive_step = members(group)
        return pid, group

    def assertGroupGone(self, group, timeout=30):
        """Every process of the group as it was when the archiver waited has ended."""
        step = self.archive_step
        left = lambda: step & members(group)
        self.wait_until(lambda: not left(),
                        f"processes of the archive step left running: {command_lines(left())}",
                        timeout)

    def assertListingComplete(self):
        self.assertEqual(listing_without_clock((self.board / LISTING).read_bytes()), self.complete)

    def assertArchived(self):
        """The archive holds the complete listing, and the listing has moved."""
        content = subprocess.run(["unzip", "-p", str(self.board / ARCHIVE), LISTING],
                                 capture_output=True, check=True).stdout
        self.assertEqual(listing_without_clock(content), self.complete)
        self.assertFalse((self.board / LISTING).exists())

    def test_a_signal_to_the_program_alone_reaches_the_whole_archive_step(self):
        self.env["ZIP_DELAY"] = "30"  # an archiver left orphaned would still be there
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT):
            with self.subTest(sig.name):
                (self.notes / "pid").unlink(missing_ok=True)
                program = self.start(preexec_fn=no_core_files)
                _, group = self.zip_waiting()
                self.assertNotEqual(group, os.getpgid(program.pid))
                os.kill(program.pid, sig)
                program.wait(timeout=30)
                self.assertEqual(program.returncode, -sig)
                self.assertGroupGone(group, timeout=10)
                # zip never ran: the listing stays whole, and no archive.
                self.assertListingComplete()
                self.assertFalse((self.board / ARCHIVE).exists())
                self.assertEqual(sorted(p.name for p in self.board.iterdir()),
                                 sorted(["A0", "A1", "A2", "mwork", "zorvane.cfg", LISTING]))
                program.stderr.close()

    def test_killed_outright_the_lock_lasts_until_the_archiver_ends(self):
        self.env["ZIP_DELAY"] = "4"  # time enough for the second run on a loaded machine
        program = self.start()
        zip_pid, group = self.zip_waiting()
        program.kill()
        program.wait(timeout=30)
        # The next run while zip is still to come: refused, nothing changed.
        second = subprocess.run([str(ZORVANE)], cwd=self.board, env=program_env(self.env),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(second.returncode, 1, second.stdout[-300:])
        said = diagnostic(second.stderr)
        self.assertTrue(said.startswith(f'cannot write the listing "{LISTING}": another run'), said)
        self.assertTrue(said.endswith("holds it (locked)"), said)
        self.assertIsNotNone(process_group(zip_pid), "the archiver had ended: nothing was shown")
        self.assertListingComplete()
        self.assertGroupGone(group)
        self.assertArchived()
        program.stderr.close()

    def test_the_lock_lasts_while_a_wrapper_works_on_after_pkzip(self):
        # A COMSPEC of the sysop's own that copies the archive away after
        # pkzip has moved the listing: until it ends, no other run starts.
        wrapper = self.tmp / "wrapper"
        wrapper.write_text('#!/bin/sh\n/bin/sh -c "$2" || exit\n'
                           'echo > "$ZIP_NOTES/zipped"\nsleep 3\n'
                           'cp ALLFILES.ZIP "$ZIP_NOTES/copy.zip"\n')
        wrapper.chmod(0o755)
        self.env.update(ZIP_DELAY="0", COMSPEC=wrapper)
        program = self.start()
        self.wait_until((self.notes / "zipped").exists, "pkzip never ended")
        self.assertFalse((self.board / LISTING).exists())
        second = subprocess.run([str(ZORVANE)], cwd=self.board, env=program_env(self.env),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(second.returncode, 1, second.stdout[-300:])
        self.assertEqual(diagnostic(second.stderr), f'cannot write the listing "{LISTING}":'
                         " another run's archive step is still at work on it (locked)")
        self.assertFalse((self.board / LISTING).exists(), "the refused run made a listing")
        # --check foresees it.
        check = subprocess.run([str(ZORVANE), "--check"], cwd=self.board,
                               env=program_env(self.env), stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
        self.assertEqual(check.returncode, 1, check.stdout)
        self.assertIn(f'cannot write the listing "{LISTING}": another run\'s archive step is still'
                      " at work on it (locked)\n", check.stdout.decode())
        _, err = program.communicate(timeout=60)
        self.assertEqual((program.returncode, err), (0, b""))
        self.assertEqual((self.notes / "copy.zip").read_bytes(),
                         (self.board / ARCHIVE).read_bytes())
        self.assertArchived()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run a process as another user")
    def test_a_name_held_by_another_user_keeps_no_run_out(self):
        # Anyone may bind any abstract name: a holder not of this user or
        # root is not honoured, and the lock on the file still holds.
        self.env["ZIP_DELAY"] = "0"
        name = listing_lock_name(self.board, LISTING)
        # What --check says of each: a listener tells who it is; one that
        # does not listen is as good as none, and a datagram socket's name is
        # another name.
        for kind, holder in (("listening", "process {}, not of this user or root"),
                             ("bound", None), ("datagram", None)):
            with self.subTest(kind):
                (self.board / ARCHIVE).unlink(missing_ok=True)
                squatter, hold = squat(name, kind)
                try:
                    check = subprocess.run([str(ZORVANE), "--check"], cwd=self.board,
                                           env=program_env(self.env), stdin=subprocess.DEVNULL,
                                           capture_output=True, timeout=60)
                    self.assertEqual(check.returncode, 0, check.stdout)
                    warnings = [line for line in check.stdout.decode().splitlines()
                                if line.startswith("warning: ")]
                    self.assertEqual(warnings, [] if holder is None else [
                        f'warning: the listing "{LISTING}": its name is held by'
                        f" {holder.format(squatter)}: a run goes on without the lock on its name"
                        " (the lock on the file still holds)"])
                    program = self.start()
                    _, err = program.communicate(timeout=60)
                    self.assertEqual((program.returncode, err), (0, b""))
                    self.assertArchived()
                    self.assertEqual(os.waitpid(squatter, os.WNOHANG), (0, 0), "the squatter ended")
                finally:
                    release(squatter, hold)

    def test_a_launcher_that_ignores_sigchld(self):
        self.env["ZIP_DELAY"] = "0"
        program = self.start(preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        _, err = program.communicate(timeout=60)
        self.assertEqual((program.returncode, err), (0, b""))
        self.assertArchived()

    def test_signals_ignored_at_start_stay_ignored(self):
        # nohup's SIGHUP, and SIGINT and SIGQUIT of a background job of sh:
        # sent to the program and to the archive step's group, they change
        # nothing.
        for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(sig.name):
                (self.notes / "pid").unlink(missing_ok=True)
                (self.board / ARCHIVE).unlink(missing_ok=True)
                program = self.start(preexec_fn=lambda s=sig: signal.signal(s, signal.SIG_IGN))
                _, group = self.zip_waiting()
                self.assertNotEqual(group, os.getpgid(0), "the archiver in the test's own group")
                os.kill(program.pid, sig)
                os.killpg(group, sig)
                _, err = program.communicate(timeout=60)
                self.assertEqual((program.returncode, err), (0, b""))
                self.assertArchived()

    def test_standard_output_that_nobody_reads(self):
        # As `zorvane | head -c 10`: zip's report has nowhere to go, and the
        # archive is made all the same, with no temporary file left.
        self.env["ZIP_DELAY"] = "0.5"
        program = self.start(stdout=subprocess.PIPE)
        self.assertEqual(len(program.stdout.read(10)), 10)
        program.stdout.close()
        _, err = program.communicate(timeout=60)
        self.assertEqual((program.returncode, err), (0, b""))
        self.assertArchived()
        self.assertEqual([p.name for p in self.board.iterdir() if p.name.startswith("zi")], [])


if __name__ == "__main__":
    unittest.main()
