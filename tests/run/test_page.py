"""--html PAGE on the built program: the page's bytes for a small board, its
counts against the listing's footer, the page replaced whole or not at all,
the checks of where it may go, and a full disk while it is written."""

import os
import resource
import shutil
import signal
import subprocess
import time
import unittest
import zipfile
from pathlib import Path

from harness import (FIXED_CLOCK, SAMPLE_BOARD, ZORVANE, diagnostic, mkboard, needs_binary,
                     needs_fixed_clock, program_env, tempdir)
from harness import snapshot as harness_snapshot
from pages import PageTexts, listing_sections
from texts import GENERAL, STATUS_ARCHIVE_FAILED, STATUS_FAILED, STATUS_SUCCESS

OLD_PAGE = b"<!DOCTYPE html><title>yesterday</title>yesterday's page\n"
NO_ARCHIVER = {"COMSPEC": "/bin/true"}  # the listing stays where it was written


def run(board, args, binary=FIXED_CLOCK, env=None, **kwargs):
    """Runs the program in board with args; (status, stdout, stderr)."""
    done = subprocess.run([str(binary), *args], cwd=board, env=program_env(env),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120, **kwargs)
    return done.returncode, done.stdout, done.stderr


def snapshot(root):
    return harness_snapshot(root, times=True, modes=True)


def write_small_board(board, mode="LONG"):
    """Two areas with box drawing, control bytes, markup characters and an
    ANSI-coloured list; names and board texts with markup characters too."""
    mkboard.write_config(board, ".", "Joe's <BBS> & \"Friends\"", "\xb0\xb1\xb2 Node 1",
                         "ALLFILES.TXT", "ALLFILES.ZIP", mode=mode)
    mkboard.write_farea(board / "mwork" / "farea.dat", [
        mkboard.area_record(0, "Art & <Music>", "FILES\\ART.LST"),
        mkboard.area_record(1, "Not listed", "FILES\\NONE.LST"),
        mkboard.area_record(0, "ANSI", "FILES\\ANSI.LST"),
    ])
    (board / "FILES").mkdir()
    (board / "FILES" / "ART.LST").write_bytes(
        b"  loose continuation\r\n"
        b"\xc9\xcd\xcd\xbb BOX.ZIP  A & B <tags> \"quoted\"\r\n"
        b"  second line\x01\x07\x7f\tend\r\n"
        b"\r\n"
        b"ONE.ZIP\nTWO.ZIP\r\n")
    (board / "FILES" / "ANSI.LST").write_bytes(
        b"\x1b[1;33mGOLD.ZIP\x1b[0m  yellow name\r\n"
        b"  \x1b[44mblue bg\x1b[2J\x1b]0;title\x07 x\x1b[m\r\n"
        b"\x1b[31mRED.ZIP  red carries\r\n"
        b"NEXT.ZIP   still red")


SMALL_HEADER = (
    "<header>\n"
    "<h1>ALLFILES listing for Joe's &lt;BBS&gt; &amp; \"Friends\" \u2591\u2592\u2593 Node 1</h1>\n"
    "<p>Current as of 03-07-1995 14:05</p>\n"
    "<p>Compiled by Zorvane v1.2</p>\n")

SMALL_SECTIONS = {
    "LONG": (
        "<section aria-labelledby=\"area-1\">\n<h2 id=\"area-1\">Art &amp; &lt;Music&gt;</h2>\n"
        "<pre><span class=\"c\">  loose continuation\n"
        "</span><span>\u2554\u2550\u2550\u2557 BOX.ZIP  A &amp; B &lt;tags&gt; \"quoted\"\n"
        "  second line\u263a\u2022\u2302\tend\n"
        "</span><span>\n"
        "</span><span>ONE.ZIP\u25d9TWO.ZIP\n"
        "</span></pre>\n</section>\n"
        "<section aria-labelledby=\"area-2\">\n<h2 id=\"area-2\">ANSI</h2>\n"
        "<pre><span><span class=\"f14\">GOLD.ZIP</span>  yellow name\n"
        "  <span class=\"b1\">blue bg x</span>\n"
        "</span><span><span class=\"f4\">RED.ZIP  red carries</span>\n"
        "</span><span><span class=\"f4\">NEXT.ZIP   still red</span>\n"
        "</span></pre>\n</section>\n"),
    "SHORT": (
        "<section aria-labelledby=\"area-1\">\n<h2 id=\"area-1\">Art &amp; &lt;Music&gt;</h2>\n"
        "<pre><span>\u2554\u2550\u2550\u2557 BOX.ZIP  A &amp; B &lt;tags&gt; \"quoted\"\n"
        "</span><span>\n"
        "</span><span>ONE.ZIP\u25d9TWO.ZIP\n"
        "</span></pre>\n</section>\n"
        "<section aria-labelledby=\"area-2\">\n<h2 id=\"area-2\">ANSI</h2>\n"
        "<pre><span><span class=\"f14\">GOLD.ZIP</span>  yellow name\n"
        "</span><span><span class=\"f4\">RED.ZIP  red carries</span>\n"
        "</span><span><span class=\"f4\">NEXT.ZIP   still red</span>\n"
        "</span></pre>\n</section>\n"),
}

SMALL_CONTENTS_AND_FOOTER = (
    "</main>\n<nav id=\"areas\" aria-labelledby=\"areas-heading\">\n"
    "<h2 id=\"areas-heading\">File areas</h2>\n<ol>\n"
    "<li><a href=\"#area-1\">Art &amp; &lt;Music&gt;</a> (<span class=\"n\">3</span>)</li>\n"
    "<li><a href=\"#area-2\">ANSI</a> (<span class=\"n\">3</span>)</li>\n"
    "</ol>\n</nav>\n</div>\n<footer>\n"
    "<p class=\"totals\">Total areas: 2   Total files: 6 </p>\n"
    "<p>Joe's &lt;BBS&gt; &amp; \"Friends\" * \u2591\u2592\u2593 Node 1</p>\n"
    "</footer>\n<script>\n")


def between(text, start, end):
    """text from the first start to the first end after it, both included."""
    i = text.index(start)
    return text[i:text.index(end, i) + len(end)]


@needs_binary
@needs_fixed_clock
class PageBytes(unittest.TestCase):
    def test_small_board_in_long_and_short_mode(self):
        for mode in ("LONG", "SHORT"):
            with self.subTest(mode=mode), tempdir() as tmp:
                board = tmp / "board"
                write_small_board(board, mode)
                status, _, err = run(board, ["--html", "page.html"], env=NO_ARCHIVER)
                self.assertEqual((status, err), (STATUS_SUCCESS, b""))
                listing = (board / "ALLFILES.TXT").read_bytes()
                page = (board / "page.html").read_text("utf-8")
                self.assertIn("<title>ALLFILES listing for Joe's &lt;BBS&gt; &amp; \"Friends\" "
                              "\u2591\u2592\u2593 Node 1</title>", page)
                self.assertEqual(between(page, "<header>", "</p>\n<p>Compiled by Zorvane v1.2</p>\n"),
                                 SMALL_HEADER)
                self.assertEqual(between(page, "<main id=\"listing\">\n", "</main>")[20:-7],
                                 SMALL_SECTIONS[mode])
                self.assertEqual(between(page, "</main>", "<script>\n"), SMALL_CONTENTS_AND_FOOTER)
                self.assertTrue(page.endswith("</script>\n</body>\n</html>\n"))
                self.assertIn(b"Total areas: 2   Total files: 6 \r\n", listing)

                # The listing is that of a run without --html.
                (board / "ALLFILES.TXT").unlink()
                (board / "page.html").unlink()
                self.assertEqual(run(board, [], env=NO_ARCHIVER)[0], 0)
                self.assertEqual((board / "ALLFILES.TXT").read_bytes(), listing)

    def test_counts_against_the_listing_footer_on_the_sample_board(self):
        with tempdir() as tmp:
            board = tmp / "board"
            shutil.copytree(SAMPLE_BOARD, board)
            status, _, err = run(board, ["--html", "page.html"], env=NO_ARCHIVER)
            self.assertEqual((status, err), (STATUS_SUCCESS, b""))
            listing = (board / "ALLFILES.TXT").read_bytes()
            page = PageTexts((board / "page.html").read_bytes())
            footer = [line for line in listing.split(b"\r\n") if line.startswith(b"Total areas:")]
            self.assertEqual(page.totals.encode(), footer[0])
            areas = int(footer[0].split()[2])
            files = int(footer[0].split()[5])
            sections = listing_sections(listing)
            self.assertEqual((len(page.sections), len(page.contents), len(sections)),
                             (areas, areas, areas))
            self.assertEqual(sum(page.contents), files)
            for shown, count, copied in zip(page.sections, page.contents, sections):
                self.assertEqual(count, sum(1 for line in copied if not line.startswith(b"  ")))
                self.assertEqual(count, sum(1 for _, entry in shown if entry))
                self.assertEqual("".join(text for text, _ in shown),
                                 "".join(line.decode("cp437") + "\n" for line in copied))

    def test_contents_of_many_areas_outgrow_their_buffer(self):
        # 3000 entries in the contents (about 200 KB) are held back in a file.
        with tempdir() as tmp:
            board = tmp / "board"
            mkboard.write_config(board, ".", "Many", "", "ALLFILES.TXT", "ALLFILES.ZIP")
            mkboard.write_farea(board / "mwork" / "farea.dat", [
                mkboard.area_record(0, f"Area number {a} with a long name", "L.LST")
                for a in range(3000)])
            mkboard.write_list(board / "L.LST", ["ONE.ZIP", "  more", "TWO.ZIP"])
            self.assertEqual(run(board, ["--html", "page.html"], env=NO_ARCHIVER)[0], 0)
            page = PageTexts((board / "page.html").read_bytes())
            self.assertEqual(page.contents, [2] * 3000)
            self.assertEqual(len(page.sections), 3000)
            text = (board / "page.html").read_text("utf-8")
            self.assertIn('<li><a href="#area-3000">Area number 2999 with a long name</a>', text)
            self.assertEqual(sorted(os.listdir(board)),
                             ["ALLFILES.TXT", "L.LST", "mwork", "page.html", "zorvane.cfg"])

    def test_a_page_at_the_top_of_another_file_system(self):
        # The page's own directory holds its temporary file, not the one above.
        if not (os.path.ismount("/dev/shm") and os.access("/dev/shm", os.W_OK)):
            self.skipTest("no writable /dev/shm of its own")
        page = Path("/dev/shm") / f"zorvane-test-{os.getpid()}.html"
        try:
            with tempdir() as tmp:
                board = tmp / "board"
                write_small_board(board)
                self.assertEqual(run(board, ["--html", str(page)], env=NO_ARCHIVER)[:3:2],
                                 (STATUS_SUCCESS, b""))
                self.assertTrue(page.read_bytes().endswith(b"</html>\n"))
        finally:
            page.unlink(missing_ok=True)

    def test_a_board_without_areas(self):
        with tempdir() as tmp:
            board = tmp / "board"
            mkboard.write_config(board, ".", "Empty", "", "ALLFILES.TXT", "ALLFILES.ZIP")
            mkboard.write_farea(board / "mwork" / "farea.dat", [])
            self.assertEqual(run(board, ["--html", "page.html"], env=NO_ARCHIVER)[0], 0)
            page = (board / "page.html").read_text("utf-8")
            self.assertIn("<main id=\"listing\">\n<p>No file area is listed.</p>\n</main>", page)
            self.assertIn("<ol>\n</ol>", page)
            self.assertIn("Total areas: 0   Total files: 0 </p>", page)


def many_entries_board(board, entries):
    mkboard.write_config(board, ".", "Big", "", "ALLFILES.TXT", "ALLFILES.ZIP")
    mkboard.write_farea(board / "mwork" / "farea.dat",
                        [mkboard.area_record(0, f"Area {a}", f"L{a}.LST") for a in range(4)])
    for a in range(4):
        mkboard.write_list(board / f"L{a}.LST",
                           (f"FILE{i:05}.ZIP  {i:6} 01-01-95  entry {i} of area {a}"
                            for i in range(entries // 4)))


def makes_unnamed_files(directory):
    """Whether the file system of directory makes files with no name, so that
    even a run ended by a signal leaves nothing of its page behind."""
    try:
        os.close(os.open(directory, os.O_TMPFILE | os.O_WRONLY))
        return True
    except (AttributeError, OSError):
        return False


def visible(directory):
    """The names in directory but a page's hidden temporary file (made where
    the file system cannot make a file with no name)."""
    return sorted(name for name in os.listdir(directory) if not name.startswith(".page.html."))


@needs_binary
class PageReplacedWhole(unittest.TestCase):
    def test_fatal_ending_keeps_the_old_page_and_leaves_no_file(self):
        with tempdir() as tmp:
            board = tmp / "board"
            shutil.copytree(SAMPLE_BOARD, board)
            (board / "FILES" / "UTILS" / "FILES.LST").unlink()  # the second area's list
            web = tmp / "www"
            web.mkdir()
            (web / "index.html").write_bytes(OLD_PAGE)
            before = snapshot(web)
            status, _, err = run(board, ["--html", str(web / "index.html")], binary=ZORVANE)
            self.assertEqual(status, STATUS_FAILED)
            self.assertIn("FILES.LST", diagnostic(err))
            self.assertEqual(snapshot(web), before)

    def test_a_reader_sees_the_old_page_or_the_new_one(self):
        with tempdir() as tmp:
            board = tmp / "board"
            many_entries_board(board, 40000)
            page = tmp / "page.html"
            page.write_bytes(OLD_PAGE)
            old_reader = open(page, "rb")
            # The progress rows fill the pipe that is not read: the run
            # waits in the middle of its copy.
            child = subprocess.Popen([str(ZORVANE), "--html", str(page)], cwd=board,
                                     env=program_env(NO_ARCHIVER), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                child.stdout.read(4096)
                time.sleep(0.5)
                self.assertIsNone(child.poll())
                self.assertEqual(page.read_bytes(), OLD_PAGE)
                self.assertEqual(visible(tmp), ["board", "page.html"])
                out, err = child.communicate(timeout=120)
            finally:
                if child.poll() is None:
                    child.kill()
                    child.wait()
            self.assertEqual((child.returncode, err), (STATUS_SUCCESS, b""))
            new = page.read_bytes()
            self.assertTrue(new.startswith(b"<!DOCTYPE html>") and new.endswith(b"</html>\n"))
            self.assertEqual(new.count(b"\n</span>"), 40000)
            self.assertEqual(old_reader.read(), OLD_PAGE)  # opened before: the old file, whole
            old_reader.close()
            self.assertEqual(sorted(os.listdir(tmp)), ["board", "page.html"])

    def test_a_page_that_is_a_symbolic_link_is_replaced_not_followed(self):
        with tempdir() as tmp:
            board = tmp / "board"
            shutil.copytree(SAMPLE_BOARD, board)
            target = tmp / "elsewhere.html"
            target.write_bytes(OLD_PAGE)
            page = tmp / "page.html"
            page.symlink_to(target.name)
            status, _, err = run(board, ["--html", str(page)], binary=ZORVANE, env=NO_ARCHIVER)
            self.assertEqual((status, err), (STATUS_SUCCESS, b""))
            self.assertFalse(page.is_symlink())
            self.assertTrue(page.read_bytes().startswith(b"<!DOCTYPE html>"))
            self.assertEqual(target.read_bytes(), OLD_PAGE)

    def test_a_run_ended_by_a_signal_leaves_the_old_page_and_no_file(self):
        with tempdir() as tmp:
            if not makes_unnamed_files(tmp):
                self.skipTest("this file system makes no file without a name (O_TMPFILE)")
            board = tmp / "board"
            many_entries_board(board, 40000)
            page = tmp / "page.html"
            page.write_bytes(OLD_PAGE)
            # The board's directory changes: the run has begun its listing there.
            unchanged = {"times": True, "modes": True, "leave_out": {"board", "board/ALLFILES.TXT"}}
            before = harness_snapshot(tmp, **unchanged)
            child = subprocess.Popen([str(ZORVANE), "--html", str(page)], cwd=board,
                                     env=program_env(NO_ARCHIVER), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                child.stdout.read(4096)  # the run is in its copy, held by the full pipe
                child.send_signal(signal.SIGTERM)
                child.communicate(timeout=60)
            finally:
                if child.poll() is None:
                    child.kill()
                    child.wait()
            self.assertEqual(child.returncode, -signal.SIGTERM)
            self.assertEqual(harness_snapshot(tmp, **unchanged), before)

    def test_full_disk_leaves_listing_and_archive_and_the_old_page(self):
        with tempdir() as tmp:
            board = tmp / "board"
            shutil.copytree(SAMPLE_BOARD, board)
            self.assertEqual(run(board, [], env=NO_ARCHIVER)[0], 0)
            listing = (board / "ALLFILES.TXT").read_bytes()
            (board / "ALLFILES.TXT").unlink()
            web = tmp / "www"
            web.mkdir()
            (web / "page.html").write_bytes(OLD_PAGE)
            before = snapshot(web)
            # A file may grow to the listing's size, not to the page's.
            limit = len(listing) + 256

            def small_disk():
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

            status, out, err = run(board, ["--html", str(web / "page.html")],
                                   preexec_fn=small_disk)
            self.assertEqual(status, STATUS_ARCHIVE_FAILED, err)
            self.assertEqual(diagnostic(err),
                             f'cannot write the web page "{web / "page.html"}": File too large')
            self.assertIn(b"Thank you for using Zorvane!", out)
            self.assertEqual(snapshot(web), before)
            with zipfile.ZipFile(board / "ALLFILES.ZIP") as archive:
                self.assertEqual(archive.read("ALLFILES.TXT"), listing)
            self.assertFalse((board / "ALLFILES.TXT").exists())


def unprivileged_prefix():
    """A command prefix that runs as nobody, or None (not root: [])."""
    if os.geteuid() != 0:
        return []
    for prefix in (["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"],
                   ["runuser", "-u", "nobody", "--"]):
        if shutil.which(prefix[0]) and subprocess.run(prefix + ["true"],
                                                      capture_output=True).returncode == 0:
            return prefix
    return None


@needs_binary
class PagePlace(unittest.TestCase):
    """Where the page may not go: status 1, one line, nothing changed."""

    def board(self, tmp):
        board = tmp / "board"
        shutil.copytree(SAMPLE_BOARD, board)
        (board / "ALLFILES.TXT").write_bytes(b"last night's listing\r\n")
        (board / "ALLFILES.ZIP").write_bytes(b"last night's archive")
        (board / "page.html").mkdir()
        (board / "www").mkdir()
        return board

    def test_refused_places(self):
        cases = [
            ("ALLFILES.TXT", 'it is the listing "ALLFILES.TXT" of this run'),
            ("./allfiles.txt", None),  # another file on a case-sensitive disk: allowed
            ("ALLFILES.ZIP", 'it is the archive "ALLFILES.ZIP" of this run'),
            ("zorvane.cfg", 'it is the configuration file "zorvane.cfg" of this run'),
            ("mwork/farea.dat", 'it is the area data file ".\\mwork\\farea.dat" of this run'),
            ("FILES/GAMES/FILES.LST", 'it is the file list "FILES\\GAMES\\FILES.LST" of this run'),
            ("page.html", "a directory"),
            ("missing/page.html", "its directory does not exist"),
            ("/dev/null", "not a regular file"),
            ("", None),
        ]
        for path, reason in cases:
            with self.subTest(path=path), tempdir() as tmp:
                board = self.board(tmp)
                if path == "./allfiles.txt":
                    self.assertEqual(run(board, ["--html", path], binary=ZORVANE, env=NO_ARCHIVER)[0], 0)
                    continue
                before = snapshot(board)
                status, out, err = run(board, ["--html", path], binary=ZORVANE)
                self.assertEqual(status, STATUS_FAILED)
                self.assertEqual(snapshot(board), before)
                self.assertIn(GENERAL[0].encode(), out)
                line = diagnostic(err)
                if reason is None:
                    self.assertEqual(line, 'cannot open the web page "": the path is empty')
                else:
                    verb = {"a directory": "replace", "not a regular file": "replace",
                            "its directory does not exist": "create"}.get(reason, "write")
                    self.assertEqual(line, f'cannot {verb} the web page "{path}": {reason}')

    def test_a_directory_this_user_may_not_write(self):
        prefix = unprivileged_prefix()
        if prefix is None:
            self.skipTest("running as root, and no way to run as nobody")
        with tempdir() as tmp:
            board = self.board(tmp)
            binary = tmp / "zorvane"
            shutil.copy(ZORVANE, binary)
            tmp.chmod(0o755)
            for path in [board, *board.rglob("*")]:
                os.lchown(path, 65534, 65534)
            (board / "www").chmod(0o555)
            before = snapshot(board)
            done = subprocess.run([*prefix, str(binary), "--html", "www/page.html"], cwd=board,
                                  env=program_env(), stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
            self.assertEqual(done.returncode, STATUS_FAILED)
            self.assertEqual(diagnostic(done.stderr), 'cannot create the web page "www/page.html": '
                                                      'its directory: Permission denied')
            self.assertEqual(snapshot(board), before)

    def test_html_takes_exactly_one_path(self):
        for args in (["--html"], ["--html", "a.html", "b.html"]):
            with self.subTest(args=args), tempdir() as tmp:
                board = self.board(tmp)
                before = snapshot(board)
                status, out, err = run(board, args, binary=ZORVANE)
                self.assertEqual((status, out), (64, b""))
                self.assertIn(b"--help", err)
                self.assertEqual(snapshot(board), before)


if __name__ == "__main__":
    unittest.main()
