"""The archive step in plain mode: how the command interpreter is found and
started, the exact command it gets, the length limit, interpreters that
cannot start, archivers that fail, and the sample board archived for real by
/bin/sh and the built pkzip stand-in."""

import re
import shlex
import shutil
import subprocess
import unittest

from harness import (FIXED_CLOCK, SAMPLE_BOARD, ZORVANE, diagnostic, listing_without_clock, mkboard,
                     needs_binary, program_env, tempdir, write_board)
from texts import CLOSING_PLAIN, GENERAL_PLAIN

LISTING = "ALLFILES.TXT"
ARCHIVE = "ALLFILES.ZIP"

AREAS = [
    (0, b"First Area", b"A1\\FILES.LST",
     [b"ONE.ZIP    1234 03-01-95  The first file", b"  and more about it",
      b"TWO.ZIP    5678 03-02-95  The second file"]),
    (0, b"Second Area", b"A2\\FILES.LST", [b"THREE.ZIP   910 03-03-95  The third file"]),
]


def archive_board(root, listing=LISTING, archive=ARCHIVE):
    write_board(root, [((kind, name, path), lines) for kind, name, path, lines in AREAS],
                name="Archive Board", info="Sysop: Ann", listing=listing, archive=archive)


def run(binary, cwd, env):
    done = subprocess.run([str(binary)], cwd=cwd, env=program_env(env),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def script(path, text, mode=0o755):
    path.write_text(text)
    path.chmod(mode)
    return path


class Recorder:
    """A program that only records how it was started: its arguments (each
    followed by a NUL byte), its working directory, a variable of its
    environment, and a copy of the listing as it found it."""

    def __init__(self, dir, listing=None):
        self.dir = dir
        dir.mkdir(parents=True, exist_ok=True)
        q = lambda p: shlex.quote(str(p))
        lines = ["#!/bin/sh",
                 f"printf '%s\\0' \"$@\" > {q(dir / 'args')}",
                 f"pwd > {q(dir / 'cwd')}",
                 f"printf '%s' \"$ZORVANE_PROBE\" > {q(dir / 'probe')}"]
        if listing is not None:
            lines.append(f"cp -- {q(listing)} {q(dir / 'seen')}")
        self.path = script(dir / "recorder", "\n".join(lines) + "\n")

    def started(self):
        return (self.dir / "args").exists()

    def arguments(self):
        return (self.dir / "args").read_bytes().split(b"\0")[:-1]

    def read(self, name):
        return (self.dir / name).read_bytes()


@needs_binary
class ArchiveStep(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # The complete listing of the board, from a run whose archive step
        # does nothing; every listing below is compared with it.
        with tempdir() as tmp:
            archive_board(tmp)
            status, out, _ = run(ZORVANE, tmp, {"COMSPEC": "/bin/true"})
            assert status == 0 and out.endswith(CLOSING_PLAIN), out
            cls.complete = listing_without_clock((tmp / LISTING).read_bytes())

    def setUp(self):
        self._tmp = tempdir()
        self.tmp = self._tmp.__enter__()
        self.addCleanup(self._tmp.__exit__, None, None, None)

    def case_dir(self, label):
        return self.tmp / "".join(c if c.isalnum() else "_" for c in label)

    def assertComplete(self, listing_bytes):
        self.assertEqual(listing_without_clock(listing_bytes), self.complete)

    def assertClosing(self, status, out, err=b""):
        self.assertEqual(status, 0, out[-400:])
        self.assertTrue(out.endswith(CLOSING_PLAIN), out[-400:])
        if err is not None:
            self.assertEqual(err, b"")

    def assertGeneralExit(self, status, out, err, said):
        self.assertEqual(status, 1, out[-400:])
        self.assertEqual(diagnostic(err), said)
        self.assertTrue(out.endswith(GENERAL_PLAIN), out[-400:])
        self.assertNotIn(b"Done!", out)

    def test_interpreter_gets_dash_c_and_the_quoted_command(self):
        # (archive path, listing path, the command the interpreter must get)
        cases = [
            (ARCHIVE, LISTING, "pkzip -m -eX 'ALLFILES.ZIP' 'ALLFILES.TXT'"),
            ("", LISTING, "pkzip -m -eX '' 'ALLFILES.TXT'"),
            # The paths go into the command as they stand, backslashes too.
            ("ARC\\ALL.ZIP", "OUT\\ALL.TXT", "pkzip -m -eX 'ARC\\ALL.ZIP' 'OUT\\ALL.TXT'"),
            ("a b;c.ZIP", "$(x) `y`.TXT", "pkzip -m -eX 'a b;c.ZIP' '$(x) `y`.TXT'"),
            # A quote in a path is the one character that needs more.
            ("it's.ZIP", "'q'.TXT", None),
        ]
        for archive, listing, command in cases:
            with self.subTest(archive=archive, listing=listing):
                root = self.case_dir(archive + listing)
                archive_board(root, listing, archive)
                host_listing = mkboard.host_path(root, listing)
                host_listing.parent.mkdir(exist_ok=True)
                recorder = Recorder(root.with_name(root.name + ".rec"), host_listing)
                status, out, err = run(ZORVANE, root, {"COMSPEC": recorder.path,
                                                       "ZORVANE_PROBE": "passed on"})
                self.assertClosing(status, out, err)
                args = recorder.arguments()
                self.assertEqual(len(args), 2, args)
                self.assertEqual(args[0], b"-c")
                if command is not None:
                    self.assertEqual(args[1].decode(), command)
                self.assertEqual(shlex.split(args[1].decode()),
                                 ["pkzip", "-m", "-eX", archive, listing])
                # The child shares the directory and the environment, and
                # the listing is complete before it starts.
                self.assertTrue(root.samefile(recorder.read("cwd").decode().strip()))
                self.assertEqual(recorder.read("probe"), b"passed on")
                self.assertEqual(recorder.read("seen"), host_listing.read_bytes())
                self.assertComplete(recorder.read("seen"))

    def test_length_limit_counts_the_unquoted_command(self):
        # (archive path, listing path): 110 characters together run, 111 end
        # through the general exit with the listing complete and nothing started.
        cases = [
            ("A" * 94 + ".ZIP", LISTING, True),
            ("A" * 95 + ".ZIP", LISTING, False),
            ("", "L" * 106 + ".TXT", True),
            ("", "L" * 107 + ".TXT", False),
            ("Z", "L" * 106 + ".TXT", False),
            # Quoting makes the command far longer than 124; it still runs.
            ("'" * 30 + "A" * 64 + ".ZIP", LISTING, True),
        ]
        for archive, listing, runs in cases:
            with self.subTest(length=len(archive) + len(listing), archive=archive[:8]):
                root = self.case_dir(f"{len(archive)}_{len(listing)}_{archive[:1]}")
                archive_board(root, listing, archive)
                recorder = Recorder(root.with_name(root.name + ".rec"))
                status, out, err = run(ZORVANE, root, {"COMSPEC": recorder.path})
                self.assertComplete((root / listing).read_bytes())
                if runs:
                    self.assertClosing(status, out, err)
                    self.assertEqual(recorder.arguments()[0], b"-c")
                    self.assertEqual(shlex.split(recorder.arguments()[1].decode()),
                                     ["pkzip", "-m", "-eX", archive, listing])
                else:
                    command = f"pkzip -m -eX {archive} {listing}"
                    self.assertGeneralExit(status, out, err,
                                     f"the archive command is {len(command)} characters long,"
                                     f" over the limit of 124: {command}")
                    self.assertFalse(recorder.started())

    def test_interpreter_that_cannot_start_ends_through_the_general_exit(self):
        def missing(d):
            return d / "no-such-interpreter"

        def directory(d):
            (d / "adir").mkdir()
            return d / "adir"

        def not_executable(d):
            return script(d / "plain", f"#!/bin/sh\ntouch '{d}/MARK'\n", mode=0o644)

        def not_a_program(d):
            # Text without "#!": the system cannot run it, and no shell is
            # tried in its place.
            return script(d / "text", f"touch '{d}/MARK'\n")

        def empty_value(d):
            return ""

        cases = [(missing, "No such file or directory"), (directory, "Permission denied"),
                 (not_executable, "Permission denied"), (not_a_program, "Exec format error"),
                 (empty_value, "No such file or directory")]
        for make, why in cases:
            with self.subTest(make.__name__):
                root = self.case_dir(make.__name__)
                archive_board(root)
                side = root.with_name(root.name + ".side")
                side.mkdir()
                comspec = make(side)
                status, out, err = run(ZORVANE, root, {"COMSPEC": comspec})
                self.assertGeneralExit(status, out, err, f'cannot start the command interpreter'
                                                   f' "{comspec}" (COMSPEC): {why}')
                self.assertFalse((side / "MARK").exists(), "the interpreter ran")
                self.assertComplete((root / LISTING).read_bytes())
                self.assertFalse((root / ARCHIVE).exists())

    def fake_pkzip(self, name, body):
        """A directory holding an executable pkzip with the given shell body."""
        bin_dir = self.tmp / name
        bin_dir.mkdir()
        script(bin_dir / "pkzip", "#!/bin/sh\n" + body)
        return bin_dir

    def test_without_comspec_bin_sh_runs_pkzip_from_path(self):
        # Each path reaches pkzip as exactly one argument, and nothing that
        # the shell could read in it runs.
        archive = "my arc;touch INJECTED1;'q'.ZIP"
        listing = "list $(touch INJECTED2) `touch INJECTED3` \"dq\" it's & | > x.TXT"
        record = self.tmp / "pkzip.args"
        bin_dir = self.fake_pkzip("bin", f"printf '%s\\0' \"$@\" > '{record}'\n")
        path = f"{bin_dir}:/usr/bin:/bin"
        decoy = Recorder(self.tmp / "decoy")
        # The interpreter is /bin/sh itself, not an "sh" found on PATH.
        shutil.copy(decoy.path, bin_dir / "sh")
        envs = {
            "no COMSPEC": {"PATH": path, "SHELL": decoy.path},
            "lower-case comspec": {"PATH": path, "comspec": decoy.path},
            "Comspec": {"PATH": path, "Comspec": decoy.path},
        }
        for label, env in envs.items():
            with self.subTest(label):
                root = self.case_dir(label)
                archive_board(root, listing, archive)
                record.unlink(missing_ok=True)
                status, out, err = run(ZORVANE, root, env)
                self.assertClosing(status, out, err)
                self.assertEqual(record.read_bytes().split(b"\0")[:-1],
                                 [b"-m", b"-eX", archive.encode(), listing.encode()])
                self.assertFalse(decoy.started(), f"{label}: the decoy interpreter ran")
                self.assertEqual(sorted(p.name for p in root.iterdir()),
                                 sorted([listing, "A1", "A2", "mwork", "zorvane.cfg"]))
                self.assertEqual([p for p in self.tmp.rglob("INJECTED*")], [])

    def test_archiver_failures_end_with_status_2(self):
        empty = self.tmp / "empty"
        empty.mkdir()
        failing = self.fake_pkzip("failing", "echo 'pkzip: cannot do that'\nexit 3\n")
        killed = self.fake_pkzip("killed", "kill -KILL $$\n")
        moved = self.fake_pkzip("moved", "rm -f -- \"$4\"\nexit 1\n")
        failed = 'archiving failed: the command interpreter "{}" {}; the listing "ALLFILES.TXT" is {}'
        not_found = "ended with status 127 (command not found)"
        # (label, env, the text the archiver leaves before the closing lines,
        # the last line on standard error)
        cases = [
            ("an empty PATH", {"PATH": empty}, b"",
             failed.format("/bin/sh", not_found, "left in place")),
            ("pkzip fails", {"PATH": f"{failing}:/usr/bin:/bin"}, b"pkzip: cannot do that\n",
             failed.format("/bin/sh", "ended with status 3", "left in place")),
            # The shell reports its killed child by a status of its own.
            ("pkzip killed", {"PATH": f"{killed}:/usr/bin:/bin"}, b"",
             failed.format("/bin/sh", "ended with status 137 (a command ended by signal 9,"
                                      " SIGKILL)", "left in place")),
            ("interpreter killed", {"COMSPEC": killed / "pkzip"}, b"",
             failed.format(killed / "pkzip", "was ended by signal SIGKILL", "left in place")),
            ("pkzip fails after removing the listing", {"PATH": f"{moved}:/usr/bin:/bin"}, b"",
             failed.format("/bin/sh", "ended with status 1", "no longer there")),
            ("interpreter fails", {"COMSPEC": "/bin/false"}, b"",
             failed.format("/bin/false", "ended with status 1", "left in place")),
        ]
        # cron's PATH, and a copy of the program with no stand-in beside it
        lone = self.tmp / "lone" / "zorvane"
        lone.parent.mkdir()
        shutil.copy(ZORVANE, lone)
        if not shutil.which("pkzip", path="/usr/bin:/bin"):
            cases.append(("no pkzip anywhere", {"PATH": "/usr/bin:/bin"}, b"",
                          failed.format("/bin/sh", not_found, "left in place")))
        for label, env, shown, said in cases:
            with self.subTest(label):
                root = self.case_dir(label)
                archive_board(root)
                status, out, err = run(lone, root, env)
                # The child's words stand between the progress and the
                # closing lines, untranslated; the closing lines as ever.
                self.assertEqual(status, 2, out[-400:])
                self.assertTrue(out.endswith(b"Total files: 3 \r\n" + shown + CLOSING_PLAIN),
                                out[-300:])
                # The shell's complaint may come first; ours is the last line.
                self.assertTrue(err.endswith(b"zorvane: " + said.encode() + b"\n"), err)
                if "no longer" not in said:
                    self.assertComplete((root / LISTING).read_bytes())
                if "not found" in said:
                    self.assertIn(b"pkzip", err, "the shell's complaint")


@needs_binary
@unittest.skipUnless(FIXED_CLOCK.exists(), "fixed-clock binary not built")
@unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"),
                     "needs Info-ZIP zip and unzip")
class SampleBoardArchived(unittest.TestCase):
    """The sample board with the real /bin/sh and the built pkzip stand-in."""

    CLOCK = {"ZORVANE_TEST_CLOCK": "1996-12-31 23:59:58.76"}

    def test_listing_moved_into_the_archive_byte_for_byte(self):
        with tempdir() as tmp:
            archived, kept = tmp / "archived", tmp / "kept"
            shutil.copytree(SAMPLE_BOARD, archived)
            shutil.copytree(SAMPLE_BOARD, kept)
            status, out, err = run(FIXED_CLOCK, kept, dict(self.CLOCK, COMSPEC="/bin/true"))
            self.assertEqual((status, err), (0, b""))
            expected = (kept / LISTING).read_bytes()

            status, out, err = run(FIXED_CLOCK, archived, self.CLOCK)
            self.assertEqual((status, err), (0, b""), out[-400:])
            # zip's report comes after the progress and before the closing.
            self.assertRegex(out, rb"Total files: 28 \r\n  adding: ALLFILES.TXT \(deflated \d+%\)\n"
                                  + re.escape(CLOSING_PLAIN) + rb"\Z")
            members = subprocess.run(["unzip", "-Z1", str(archived / ARCHIVE)],
                                     capture_output=True, check=True).stdout
            self.assertEqual(members, b"ALLFILES.TXT\n")
            listing = subprocess.run(["unzip", "-l", str(archived / ARCHIVE)],
                                     capture_output=True, check=True).stdout
            self.assertRegex(listing, rb"\n\s+%d\s.*ALLFILES\.TXT\n" % len(expected))
            content = subprocess.run(["unzip", "-p", str(archived / ARCHIVE), LISTING],
                                     capture_output=True, check=True).stdout
            self.assertEqual(content, expected)
            self.assertFalse((archived / LISTING).exists(), "the listing was not moved")
            self.assertIn(b"Current as of 12-31-1996 23:59", expected)


if __name__ == "__main__":
    unittest.main()
