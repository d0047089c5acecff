"""Shared helpers for the tests of the installed tree, the Debian package and
the scheduling examples.

    BUILD            the build directory under test (env ZORVANE_BUILD, else build/)
    CRON_PATH        the PATH cron gives a job
    install_tree()   cmake --install of BUILD into a prefix
    sample_board()   a fresh copy of the sample board
    run_unattended() a program run as cron would: env -i, a bare PATH, no terminal
    archive_names()  the names unzip -l lists in an archive
    ScratchTest      a test class with a class-wide scratch directory, root
    InstalledTreeTest  the same with the build installed under root/prefix
"""

import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "run"))
from harness import SAMPLE_BOARD, SOURCE, tempdir  # noqa: E402,F401

BUILD = Path(os.environ.get("ZORVANE_BUILD") or SOURCE / "build")
CRON_PATH = "/usr/bin:/bin"
LISTING = "ALLFILES.TXT"
ARCHIVE = "ALLFILES.ZIP"


def project_version():
    """The version given to project() in CMakeLists.txt."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(zorvane VERSION (\S+)", text).group(1)


needs_build = unittest.skipUnless(
    (BUILD / "cmake_install.cmake").is_file(),
    f"no configured build at {BUILD} (build it, or set ZORVANE_BUILD)")

needs_zip = unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"),
                                "needs Info-ZIP zip and unzip")


def install_tree(prefix):
    """Installs the build into prefix; returns prefix."""
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)],
                   check=True, capture_output=True, timeout=120)
    return prefix


def sample_board(dest):
    """A fresh copy of the sample board at dest; returns dest."""
    shutil.copytree(SAMPLE_BOARD, dest)
    return dest


def run_unattended(command, cwd, env=None, path=CRON_PATH, timeout=60):
    """Runs command (a list) with only PATH=path (none when None) and env in
    its environment, standard input from /dev/null; returns the CompletedProcess."""
    environment = {} if path is None else {"PATH": path}
    environment.update(env or {})
    return subprocess.run(command, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)


def archive_names(archive):
    """The names stored in a zip archive, as unzip lists them."""
    return subprocess.run(["unzip", "-Z1", str(archive)], check=True, capture_output=True,
                          text=True).stdout.split()


class ScratchTest(unittest.TestCase):
    """A class-wide scratch directory, cls.root, that prepare() fills in."""

    @classmethod
    def setUpClass(cls):
        scratch = tempdir()
        cls.root = scratch.__enter__()
        cls.addClassCleanup(scratch.__exit__, None, None, None)
        cls.prepare()

    @classmethod
    def prepare(cls):
        pass


class InstalledTreeTest(ScratchTest):
    """The build installed once for the class, under cls.prefix."""

    @classmethod
    def prepare(cls):
        cls.prefix = install_tree(cls.root / "prefix")
