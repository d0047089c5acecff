"""The scheduling examples: the crontab's line run as cron runs it (env -i,
cron's PATH, /bin/sh -c), and the systemd units checked by systemd-analyze
verify and security, both against an installed tree."""

import os
import pwd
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
UNITS = ["zorvane@.service", "zorvane@.timer"]
INSTANCE = "zorvane@srv-bbs-zorvane.service"
MAX_EXPOSURE = 4.0  # systemd-analyze security: "OK" and better

needs_systemd_analyze = unittest.skipUnless(shutil.which("systemd-analyze"),
                                            "systemd-analyze is not installed")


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

    @needs_zip
    def test_crontab_alternative_publishes_the_page(self):
        text = (EXAMPLES / "cron" / "crontab").read_text()
        settings, _ = crontab_entries(text)
        jobs = [line[1:] for line in text.splitlines() if re.match(r"#[0-9*]", line)]
        self.assertEqual(len(jobs), 1)
        command = jobs[0].split(None, 5)[5]
        board = sample_board(self.root / "published")
        page = self.root / "www" / "files.html"
        page.parent.mkdir()
        command = command.replace(BOARD_IN_EXAMPLES, str(board))
        command = command.replace("/var/www/html/files.html", str(page))
        command = re.sub(r"(?<=&& )zorvane\b", str(self.prefix / "bin" / "zorvane"), command)
        env = {"PATH": CRON_DEFAULT_PATH, "SHELL": "/bin/sh", "HOME": str(self.root), **settings}
        done = subprocess.run(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assertTrue(page.read_bytes().endswith(b"</html>\n"))
        self.assertEqual(archive_names(board / ARCHIVE), [LISTING])

    def units(self, name, user):
        """The example units in a directory of their own, the program at the
        installed tree's path and User= set to user (None: as shipped)."""
        units = self.root / name
        units.mkdir()
        program = self.prefix / "bin" / "zorvane"
        for unit in UNITS:
            text = (EXAMPLES / "systemd" / unit).read_text()
            text = text.replace("=/usr/bin/zorvane", f"={program}")
            if user is not None:
                text = re.sub(r"(?m)^User=.*$", f"User={user}", text)
            (units / unit).write_text(text)
        return units

    def analyze(self, units, *arguments):
        return subprocess.run(
            ["systemd-analyze", *arguments], cwd=units, capture_output=True, text=True,
            timeout=60, env={"PATH": "/usr/bin:/bin", "MANPATH": str(self.prefix / "share" / "man")})

    @needs_systemd_analyze
    def test_systemd_units_verify_once_the_user_is_set(self):
        units = self.units("set", pwd.getpwuid(os.getuid()).pw_name)
        done = self.analyze(units, "verify", INSTANCE, "zorvane@.timer")
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    @needs_systemd_analyze
    def test_systemd_service_does_not_load_until_the_user_is_set(self):
        # Never as root by default: as shipped the unit has a fatal error.
        units = self.units("as-shipped", None)
        done = self.analyze(units, "verify", INSTANCE)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("fatal error", done.stderr)
        line = int(re.search(r"zorvane@\.service:(\d+): ", done.stderr).group(1))
        text = (units / "zorvane@.service").read_text().splitlines()
        self.assertTrue(text[line - 1].startswith("User="), done.stderr)

    @needs_systemd_analyze
    def test_systemd_service_exposure_is_ok(self):
        units = self.units("exposure", "bbs")
        done = self.analyze(units, "security", "--offline=yes", "--no-pager", INSTANCE)
        exposure = re.search(r"Overall exposure level for \S+: (\d+\.\d+) (\w+)", done.stdout)
        self.assertIsNotNone(exposure, done.stdout + done.stderr)
        self.assertLessEqual(float(exposure.group(1)), MAX_EXPOSURE, done.stdout)
        sandbox = (EXAMPLES / "systemd" / "zorvane@.service").read_text()
        for setting in ["NoNewPrivileges=yes", "PrivateTmp=yes", "ProtectSystem=strict",
                        "ReadWritePaths=%f", "RequiresMountsFor=%f"]:
            self.assertRegex(sandbox, rf"(?m)^{re.escape(setting)}$")


if __name__ == "__main__":
    unittest.main()
