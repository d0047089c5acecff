"""The scheduling examples: the crontab's line run as cron runs it (env -i,
cron's PATH, /bin/sh -c), and the systemd units checked by systemd-analyze
verify, both against an installed tree."""

import re
import shutil
import subprocess
import unittest

from installed import (ARCHIVE, LISTING, SOURCE, InstalledTreeTest, archive_names, needs_build,
                       needs_zip, sample_board)

EXAMPLES = SOURCE / "examples"
BOARD_IN_EXAMPLES = "/srv/bbs/zorvane"
CRON_DEFAULT_PATH = "/usr/bin:/bin"
TIME_FIELD = re.compile(r"[0-9*,/-]+")


def crontab_entries(text):
    """(environment settings, [command of each job]) of a user crontab."""
    settings, commands = {}, []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        setting = re.fullmatch(r"([A-Za-z_]+)\s*=\s*(.*)", line)
        if setting:
            settings[setting.group(1)] = setting.group(2)
            continue
        fields = line.split(None, 5)
        assert len(fields) == 6 and all(TIME_FIELD.fullmatch(f) for f in fields[:5]), line
        commands.append(fields[5])
    return settings, commands


@needs_build
class SchedulingTest(InstalledTreeTest):
    @needs_zip
    def test_crontab_line_mails_only_a_failure(self):
        settings, commands = crontab_entries((EXAMPLES / "cron" / "crontab").read_text())
        self.assertEqual(len(commands), 1)
        self.assertIn(BOARD_IN_EXAMPLES, commands[0])
        # cron's own environment, with the crontab's settings over it.
        env = {"PATH": CRON_DEFAULT_PATH, "SHELL": "/bin/sh", "HOME": str(self.root),
               "LOGNAME": "bbs", **settings}
        for label, broken in [("good-night", False), ("no-configuration", True)]:
            with self.subTest(label):
                board = sample_board(self.root / label)
                if broken:
                    (board / "zorvane.cfg").unlink()
                # The program stands where the package puts it: the installed one here.
                command = commands[0].replace(BOARD_IN_EXAMPLES, str(board))
                command = re.sub(r"(?<=&& )zorvane\b", str(self.prefix / "bin" / "zorvane"),
                                 command)
                done = subprocess.run(["/bin/sh", "-c", command], env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                # What cron would mail: nothing for a good night, one line for a bad one.
                self.assertEqual(done.stdout, b"")
                if broken:
                    self.assertEqual(done.returncode, 1)
                    self.assertRegex(done.stderr, rb"\Azorvane: [^\n]*zorvane\.cfg[^\n]*\n\Z")
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(archive_names(board / ARCHIVE), [LISTING])

    def test_systemd_units_verify(self):
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed")
        units = self.root / "units"
        units.mkdir()
        program = self.prefix / "bin" / "zorvane"
        for name in ["zorvane@.service", "zorvane@.timer"]:
            text = (EXAMPLES / "systemd" / name).read_text()
            # The package's path, here the installed tree's.
            (units / name).write_text(text.replace("=/usr/bin/zorvane", f"={program}"))
        done = subprocess.run(
            ["systemd-analyze", "verify", "zorvane@.service", "zorvane@.timer"], cwd=units,
            capture_output=True, text=True, timeout=60,
            env={"PATH": "/usr/bin:/bin", "MANPATH": str(self.prefix / "share" / "man")})
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
