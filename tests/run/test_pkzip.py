"""The pkzip stand-in archiver, as built, with real zip and unzip."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import STAND_IN as PKZIP

# Bytes a text-mode copy or a path mix-up would change.
CONTENT = bytes(range(256)) * 8 + b"ALLFILES\r\n\x1a" + b"line\r\n" * 500


@unittest.skipUnless(os.access(PKZIP, os.X_OK), f"the stand-in is not built at {PKZIP}")
@unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"),
                     "needs Info-ZIP zip and unzip")
class PkzipTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.dir)

    def put(self, name, data=CONTENT):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def pkzip(self, *args, env=None):
        return subprocess.run([str(PKZIP), *args], cwd=self.dir, env=env,
                              capture_output=True, text=True, timeout=60)

    def unzip(self, *args):
        return subprocess.run(["unzip", *args], cwd=self.dir,
                              capture_output=True, check=True).stdout

    def entries(self, archive):
        return self.unzip("-Z1", archive).decode().splitlines()

    def test_moves_file_byte_for_byte_by_base_name(self):
        listing = self.put("sub/dir/ALLFILES.TXT")
        done = self.pkzip("-m", "-eX", "ALLFILES.ZIP", "sub/dir/ALLFILES.TXT")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(listing.exists())
        self.assertEqual(self.entries("ALLFILES.ZIP"), ["ALLFILES.TXT"])
        self.assertEqual(self.unzip("-p", "ALLFILES.ZIP", "ALLFILES.TXT"),
                         CONTENT)
        self.assertLessEqual(len(done.stdout.splitlines()), 2, done.stdout)
        self.assertEqual(done.stderr, "")

    def test_options(self):
        # (options, method zipinfo reports, file moved)
        cases = [
            ([], "defN", False),
            (["-eX"], "defX", False),
            (["-eN", "-m"], "defN", True),
            (["-m", "-eF"], "defF", True),
            (["-eS"], "defF", False),
            (["-e0", "-m"], "stor", True),
            (["-eX", "-e0"], "stor", False),
        ]
        for options, method, moved in cases:
            with self.subTest(options=options):
                listing = self.put("L.TXT")
                archive = self.dir / "A.ZIP"
                archive.unlink(missing_ok=True)
                done = self.pkzip(*options, "A.ZIP", "L.TXT")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(f" {method} ", self.unzip("-Zs", "A.ZIP").decode())
                self.assertEqual(listing.exists(), not moved)
                self.assertEqual(self.unzip("-p", "A.ZIP", "L.TXT"), CONTENT)

    def test_archive_and_file_paths(self):
        # (archive as given, file as given, archive made, name stored)
        cases = [
            ("ALLFILES", "L.TXT", "ALLFILES.ZIP", "L.TXT"),
            ("arc.d/ALL", "L.TXT", "arc.d/ALL.ZIP", "L.TXT"),
            ("arc.d\\OTHER.zip", "sub\\L.TXT", "arc.d/OTHER.zip", "L.TXT"),
            ("x.", "L.TXT", "x.", "L.TXT"),
        ]
        for given, file, made, stored in cases:
            with self.subTest(archive=given, file=file):
                (self.dir / "arc.d").mkdir(exist_ok=True)
                listing = self.put(file.replace("\\", "/"))
                done = self.pkzip("-m", "-eX", given, file)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertFalse(listing.exists())
                self.assertEqual(self.entries(made), [stored])

    def test_drive_letters_through_dos_drive_variables(self):
        (self.dir / "c" / "tribbs").mkdir(parents=True)
        env = dict(os.environ, DOS_DRIVE_C=str(self.dir / "c") + "/")
        listing = self.put("c/tribbs/ALLFILES.TXT")
        done = self.pkzip("-m", "-eX", "c:\\tribbs\\ALLFILES.ZIP", "C:\\tribbs\\ALLFILES.TXT", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(listing.exists())
        self.assertEqual(self.entries("c/tribbs/ALLFILES.ZIP"), ["ALLFILES.TXT"])
        # An unmapped drive stays as it stands, so the file is missing.
        self.put("L.TXT")
        done = self.pkzip("-m", "-eX", "ARC", "D:\\L.TXT", env=env)
        self.assertNotEqual(done.returncode, 0)
        self.assertTrue((self.dir / "L.TXT").exists())

    def test_awkward_names_are_taken_literally(self):
        names = ["it's \"a\" list; $(touch RAN) `touch RAN` & x.txt",
                 "-listing.txt", "-", "[a].txt", "*.txt"]
        decoy = self.put("a.txt")
        for name in names:
            self.put(name)
        archive = "my $(touch RAN); 'arc'.zip"
        done = self.pkzip("-m", "-eX", archive, *names)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(self.entries(archive)), sorted(names))
        self.unzip("-q", archive, "-d", "out")
        for name in names:
            self.assertFalse((self.dir / name).exists(), name)
            self.assertEqual((self.dir / "out" / name).read_bytes(), CONTENT)
        self.assertTrue(decoy.exists())
        self.assertFalse((self.dir / "RAN").exists())

    def test_bad_usage(self):
        cases = [
            [], ["-m"], ["-m", "-eX", "A.ZIP"], ["-eZ", "A.ZIP", "L.TXT"],
            ["-e", "A.ZIP", "L.TXT"], ["-meX", "A.ZIP", "L.TXT"],
            ["-x", "A.ZIP", "L.TXT"], ["", "L.TXT"], ["-m", "A.ZIP", ""],
            ["-m", "-A.ZIP", "L.TXT"],
        ]
        listing = self.put("L.TXT")
        for args in cases:
            with self.subTest(args=args):
                done = self.pkzip(*args)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(done.stdout, "")
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertTrue(done.stderr.startswith("usage: pkzip"))
                self.assertEqual(listing.read_bytes(), CONTENT)
                self.assertEqual(sorted(os.listdir(self.dir)), ["L.TXT"])

    def test_failure_keeps_the_file(self):
        self.put("NOTZIP.ZIP", b"not an archive\r\n")
        # (archive, files): zip itself fails for each
        cases = [
            ("missing/A.ZIP", ["L.TXT"]),
            ("NOTZIP.ZIP", ["L.TXT"]),
            ("A.ZIP", ["L.TXT", "NOSUCH.TXT"]),
            # Not a wildcard: a missing name must not pick up L.TXT.
            ("A.ZIP", ["L*.TXT"]),
        ]
        for archive, files in cases:
            with self.subTest(archive=archive, files=files):
                listing = self.put("L.TXT")
                done = self.pkzip("-m", "-eX", archive, *files)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(listing.read_bytes(), CONTENT)
                self.assertFalse((self.dir / "A.ZIP").exists())

    def test_refuses_what_is_not_a_regular_file(self):
        os.mkfifo(self.dir / "FIFO.TXT")
        (self.dir / "DIR.TXT").mkdir()
        listing = self.put("L.TXT")
        for name in ["/dev/null", "FIFO.TXT", "DIR.TXT"]:
            with self.subTest(name):
                # With a regular file beside it: nothing of either is moved.
                done = self.pkzip("-m", "-eX", "A.ZIP", "L.TXT", name)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, f'pkzip: "{name}" is not a regular file; '
                                              "nothing archived, nothing removed\n")
                self.assertEqual(done.stdout, "")
                self.assertTrue(os.path.exists(self.dir / name))
                self.assertEqual(listing.read_bytes(), CONTENT)
                self.assertFalse((self.dir / "A.ZIP").exists())

    def test_failures_said_in_words(self):
        # One line on standard error: what zip could not do, in words, the
        # path as given and on the host, the system's reason, zip's status.
        # (label, setup, arguments, status, the line)
        def fake_zip(status, words):
            def setup(directory):
                bin_dir = directory / "fake-bin"
                bin_dir.mkdir(exist_ok=True)
                (bin_dir / "zip").write_text(f"#!/bin/sh\necho '{words}'\nexit {status}\n")
                (bin_dir / "zip").chmod(0o755)
                return {"PATH": f"{bin_dir}:/usr/bin:/bin"}
            return setup

        def not_zip(directory):
            (directory / "NOTZIP.ZIP").write_bytes(b"not an archive\r\n")

        unmapped = "; drive D: is not mapped: set DOS_DRIVE_D to its host directory"
        cases = [
            ("nothing to do", fake_zip(12, "zip error: Nothing to do! (A.ZIP)"),
             ["-m", "-eX", "A.ZIP", "L.TXT"], 12,
             'zip found nothing to add to the archive "A.ZIP"; zip ended with status 12'),
            ("no directory for the archive", None, ["-m", "-eX", "missing\\A.ZIP", "L.TXT"], 15,
             'zip could not create the archive "missing\\A.ZIP" (missing/A.ZIP):'
             " No such file or directory; zip ended with status 15"),
            ("a file missing", None, ["-m", "-eX", "A.ZIP", "L.TXT", "NOSUCH.TXT"], 18,
             'zip could not read the file "NOSUCH.TXT": No such file or directory;'
             " zip ended with status 18"),
            ("a drive nothing maps", None, ["-m", "A.ZIP", "D:\\L.TXT"], 18,
             'zip could not read the file "D:\\L.TXT" (D:/L.TXT): No such file or directory'
             + unmapped + "; zip ended with status 18"),
            ("no zip file", not_zip, ["-m", "NOTZIP", "L.TXT"], 3,
             'zip found the archive "NOTZIP" (NOTZIP.ZIP) is no valid zip file;'
             " zip ended with status 3"),
        ]
        for label, setup, args, status, said in cases:
            with self.subTest(label):
                listing = self.put("L.TXT")
                env = (setup(self.dir) if setup else None) or {}
                done = self.pkzip(*args, env=dict(os.environ, DOS_DRIVE_D="", **env))
                self.assertEqual((done.returncode, done.stderr), (status, f"pkzip: {said}\n"))
                self.assertEqual(listing.read_bytes(), CONTENT)
                self.assertFalse((self.dir / "A.ZIP").exists())

    def test_paths_found_by_the_programs_rules(self):
        # The listing the program wrote by the case rule (line 5 in another
        # case than the file), and a DOS path through its drive variable.
        (self.dir / "c" / "tribbs").mkdir(parents=True)
        env = dict(os.environ, DOS_DRIVE_C=str(self.dir / "c"))
        # A new archive keeps the spelling it was given.
        cases = [("ALLFILES.TXT", "allfiles.zip", "allfiles.txt", "allfiles.zip"),
                 ("c/tribbs/ALLFILES.TXT", "c/tribbs/ALLFILES.ZIP",
                  "C:\\TRIBBS\\ALLFILES.TXT", "C:\\TRIBBS\\ALLFILES")]
        for on_disk, made, listing, archive in cases:
            with self.subTest(listing):
                path = self.put(on_disk)
                done = self.pkzip("-m", "-eX", archive, listing, env=env)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertFalse(path.exists())
                self.assertEqual(self.entries(made), ["ALLFILES.TXT"])
                self.assertEqual(self.unzip("-p", made, "ALLFILES.TXT"), CONTENT)

    def test_a_move_that_leaves_the_file_is_reported(self):
        # zip -m in a directory where the file cannot be removed warns on its
        # output and ends with 0; the stand-in says so and fails.
        if os.geteuid() == 0 and not shutil.which("setpriv"):
            self.skipTest("running as root without setpriv to drop the right to remove")
        self.dir.chmod(0o777)
        out = self.dir / "ro"
        out.mkdir()
        listing = self.put("ro/L.TXT")
        out.chmod(0o555)
        self.addCleanup(out.chmod, 0o755)
        prefix = []
        if os.geteuid() == 0:
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        done = subprocess.run([*prefix, str(PKZIP), "-m", "-eX", "A.ZIP", "ro\\L.TXT"],
                              cwd=self.dir, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertEqual(done.stderr, 'pkzip: zip archived "ro\\L.TXT" (ro/L.TXT) but could not'
                                      " remove it: Permission denied; zip ended with status 0\n")
        self.assertEqual(listing.read_bytes(), CONTENT)
        self.assertEqual(self.entries("A.ZIP"), ["L.TXT"])

    def test_a_closed_output_never_ends_it(self):
        # zip's report reaches a pipe nobody reads: the archive is made.
        listing = self.put("L.TXT")
        reader, writer = os.pipe()
        os.close(reader)
        done = subprocess.run([str(PKZIP), "-m", "-eX", "A.ZIP", "L.TXT"], cwd=self.dir,
                              stdout=writer, stderr=subprocess.PIPE, timeout=60)
        os.close(writer)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertFalse(listing.exists())
        self.assertEqual(self.entries("A.ZIP"), ["L.TXT"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP"])

    def test_no_zip_on_path(self):
        listing = self.put("L.TXT")
        empty = self.dir / "bin"
        empty.mkdir()
        done = self.pkzip("-m", "-eX", "A.ZIP", "L.TXT",
                          env={"PATH": str(empty)})
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertEqual(listing.read_bytes(), CONTENT)


if __name__ == "__main__":
    unittest.main()
