"""A machine with only a compiler and CMake: GoogleTest and Python 3 hidden in
a private mount namespace, a copy of the source tree configures (saying the
tests are off and why, and leaving out what only the tests use), builds and
runs examples/run-sample, with zip and without it."""

import shutil
import subprocess
import unittest

from installed import ARCHIVE, LISTING, SOURCE, archive_names, tempdir
from texts import THANK_YOU

# Mounted over, so that neither CMake nor the shell can find them; the shell
# expands the globs, so the multiarch directory of any architecture is hidden.
HIDDEN_DIRECTORIES = ["/usr/include/gtest", "/usr/include/gmock", "/usr/src/googletest",
                      "/usr/lib/*/cmake/GTest", "/usr/lib/cmake/GTest", "/usr/lib64/cmake/GTest",
                      "/usr/local/include/gtest", "/usr/local/lib/cmake/GTest",
                      "/usr/local/lib/*/cmake/GTest"]
HIDDEN_PROGRAM_GLOBS = ["/usr/bin/python3*", "/usr/local/bin/python3*"]
HIDE = r"""
set -e
: > "$SCRATCH/empty"
for dir in {dirs}; do
    [ -d "$dir" ] && mount -t tmpfs tmpfs "$dir"
done
for program in {programs}; do
    [ -f "$program" ] && mount --bind "$SCRATCH/empty" "$program"
done
for program in $HIDE_ALSO; do
    mount --bind "$SCRATCH/empty" "$program"
done
if python3 -c '' 2>/dev/null; then echo "python3 still runs" >&2; exit 99; fi
env -i PATH=/usr/bin:/bin HOME="$SCRATCH" sh "$SCRATCH/src/examples/run-sample" || exit $?
# What a plain "cmake --build" of this build would make.
cmake --build "$SCRATCH/src/build" --target help > "$SCRATCH/targets"
""".format(dirs=" ".join(HIDDEN_DIRECTORIES), programs=" ".join(HIDDEN_PROGRAM_GLOBS))


def not_source(directory, names):
    """For copytree: the build directories at the top, git and Python caches."""
    top = directory == str(SOURCE)
    return [n for n in names if n in (".git", "__pycache__") or (top and n.startswith("build"))]


def can_unshare():
    if not shutil.which("unshare"):
        return False
    probe = subprocess.run(["unshare", "--map-root-user", "--mount", "true"],
                           capture_output=True)
    return probe.returncode == 0


@unittest.skipUnless(can_unshare(), "needs unshare with user and mount namespaces")
class WithoutTestStackTest(unittest.TestCase):
    def run_sample(self, scratch, hide_also=""):
        return subprocess.run(
            ["unshare", "--map-root-user", "--mount", "sh", "-c", HIDE],
            env={"PATH": "/usr/bin:/bin", "SCRATCH": str(scratch), "HIDE_ALSO": hide_also},
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)

    def test_configure_build_and_run_sample(self):
        with tempdir() as scratch:
            shutil.copytree(SOURCE, scratch / "src", symlinks=True, ignore=not_source)
            board = scratch / "src" / "build" / "sample-board"

            done = self.run_sample(scratch)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn("Tests are off: GoogleTest (Debian: libgtest-dev) and "
                          "Python 3 (Debian: python3) not found", done.stderr)
            self.assertEqual(archive_names(board / ARCHIVE), [LISTING])
            # With the tests off, nothing that only a test uses is built.
            targets = (scratch / "targets").read_text()
            self.assertIn("zorvane", targets.split())
            for test_only in ["floor_copy", "zorvane_unit_tests", "zorvane_fixed_clock"]:
                self.assertNotIn(test_only, targets)

            # Without zip: the listing is written all the same and the run says why
            # there is no archive.
            zip_program = shutil.which("zip", path="/usr/bin:/bin")
            done = self.run_sample(scratch, hide_also=zip_program)
            self.assertIn("Info-ZIP zip is not installed", done.stdout, done.stderr)
            self.assertIn("pkzip: Info-ZIP zip not found on PATH", done.stdout + done.stderr)
            self.assertFalse((board / ARCHIVE).exists())
            self.assertIn(THANK_YOU, done.stdout)
            listing = (board / LISTING).read_bytes()
            self.assertTrue(listing.endswith(b"\r\n") and b"Total" in listing, listing[-200:])


if __name__ == "__main__":
    unittest.main()
