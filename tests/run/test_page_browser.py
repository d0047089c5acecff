"""The sample board's web page in a real browser (headless Chromium over the
DevTools protocol): its sections and table of contents, the filter
narrowing to the right entries and restoring all, the page without script,
on a phone and in dark colours, no request leaving it, and a screenshot.
Set ZORVANE_SCREENSHOTS to a directory to keep the screenshots."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from browser import Browser, html5_errors, needs_chromium
from harness import SAMPLE_BOARD, ZORVANE, needs_binary, program_env
from pages import listing_sections

# What the page shows of each area: its entries' texts, each hidden or not.
AREAS_JS = """
Array.from(document.querySelectorAll("main section")).map(function (s) {
  return {hidden: s.hidden, entries: Array.from(s.querySelector("pre").children).map(
    function (e) { return [e.textContent, e.hidden]; })};
})"""
COUNTS_JS = """
Array.from(document.querySelectorAll("#areas li .n")).map(function (n) {
  return Number(n.textContent); })"""


def filter_js(word):
    """Types the word into the filter box; the answer comes after the filter ran."""
    return """new Promise(function (done) {
      var box = document.getElementById("filter-word");
      box.value = %s;
      box.dispatchEvent(new Event("input", {bubbles: true}));
      setTimeout(function () {
        done(document.getElementById("filter-found").textContent); }, 300);
    })""" % json.dumps(word)


def entries_of(lines):
    """The entries of an area's copied lines: an entry line with the
    continuation lines after it (continuation lines before the first entry
    line make one of their own)."""
    entries = []
    for line in lines:
        text = line.decode("cp437") + "\n"
        if line.startswith(b"  ") and entries:
            entries[-1][0] += text
        else:
            entries.append([text, not line.startswith(b"  ")])
    return entries


@needs_binary
@needs_chromium
class SampleBoardPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="zorvane-test-"))
        board = cls.work / "board"
        shutil.copytree(SAMPLE_BOARD, board)
        cls.page = cls.work / "index.html"
        done = subprocess.run([str(ZORVANE), "--html", str(cls.page)], cwd=board,
                              env=program_env({"COMSPEC": "/bin/true"}),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        assert done.returncode == 0, done.stderr
        cls.areas = [entries_of(lines)
                     for lines in listing_sections((board / "ALLFILES.TXT").read_bytes())]
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open(self, **kwargs):
        self.browser.open(self.page, **kwargs)

    def test_the_page_is_valid_html5(self):
        self.assertEqual(html5_errors(self.page.read_bytes()), [])

    def test_sections_and_contents(self):
        self.open()
        shown = self.browser.evaluate(AREAS_JS)
        self.assertEqual(len(shown), len(self.areas))
        self.assertEqual(len(shown), 6)
        for area, expected in zip(shown, self.areas):
            self.assertEqual(area["entries"], [[text, False] for text, _ in expected])
        self.assertEqual(self.browser.evaluate(COUNTS_JS),
                         [sum(1 for _, entry in area if entry) for area in self.areas])
        # Each link of the contents leads to its area's heading.
        links = self.browser.evaluate("""Array.from(document.querySelectorAll("#areas a")).map(
            function (a) { var h = document.getElementById(a.hash.slice(1));
                           return [a.textContent, h && h.textContent]; })""")
        self.assertEqual(len(links), 6)
        for text, heading in links:
            self.assertEqual(text, heading)
        # The script puts the contents before the areas, where the style shows them.
        self.assertTrue(self.browser.evaluate(
            "document.getElementById('areas').compareDocumentPosition("
            "document.getElementById('listing')) & Node.DOCUMENT_POSITION_FOLLOWING"))

    def test_filter_narrows_to_the_entries_and_restores_all(self):
        self.open()
        # "galaxy" stands only in a continuation line; "DOOR" is upper case.
        for word in ("galaxy", "DOOR", "zip"):
            with self.subTest(word=word):
                found = self.browser.evaluate(filter_js(word))
                expected = [[[text, word.lower() not in text.lower()] for text, _ in area]
                            for area in self.areas]
                shown = self.browser.evaluate(AREAS_JS)
                self.assertEqual([area["entries"] for area in shown], expected)
                counts = [sum(1 for text, entry in area if entry and word.lower() in text.lower())
                          for area in self.areas]
                self.assertEqual(self.browser.evaluate(COUNTS_JS), counts)
                self.assertEqual([area["hidden"] for area in shown],
                                 [all(hidden for _, hidden in area) for area in expected])
                total = sum(counts)
                self.assertEqual(found, f"{total} file{'' if total == 1 else 's'} found")
                self.assertGreater(total, 0)
        self.assertEqual(self.browser.evaluate(filter_js("")), "")
        shown = self.browser.evaluate(AREAS_JS)
        self.assertEqual([area["entries"] for area in shown],
                         [[[text, False] for text, _ in area] for area in self.areas])
        self.assertFalse(any(area["hidden"] for area in shown))
        self.assertEqual(self.browser.evaluate(COUNTS_JS),
                         [sum(1 for _, entry in area if entry) for area in self.areas])

    def test_without_script_the_whole_page_shows(self):
        self.open(script=False)
        self.assertEqual(self.browser.evaluate(
            "getComputedStyle(document.getElementById('filter')).display"), "none")
        shown = self.browser.evaluate(AREAS_JS)
        self.assertEqual(len(shown), 6)
        self.assertFalse(any(hidden for area in shown for _, hidden in area["entries"]))
        # Written after the areas, the contents are still shown above them.
        self.assertTrue(self.browser.evaluate(
            "document.getElementById('areas').getBoundingClientRect().bottom <= "
            "document.getElementById('listing').getBoundingClientRect().top"))

    def test_phone_and_dark_colours(self):
        self.open(dark=True, width=390, height=844, mobile=True)
        # Long lines scroll in their block, never the page.
        self.assertLessEqual(self.browser.evaluate("document.documentElement.scrollWidth"), 390)
        self.assertTrue(self.browser.evaluate(
            "Array.from(document.querySelectorAll('pre')).some("
            "function (p) { return p.scrollWidth > p.clientWidth; })"))
        self.assertEqual(self.browser.evaluate(
            "getComputedStyle(document.documentElement).backgroundColor"), "rgb(18, 18, 18)")
        self.open(dark=False)
        self.assertEqual(self.browser.evaluate(
            "getComputedStyle(document.documentElement).backgroundColor"), "rgb(255, 255, 255)")

    def test_nothing_is_asked_of_any_other_address(self):
        self.browser.send("Network.enable")
        try:
            self.open()
            self.assertEqual(self.browser.requests(), [self.page.resolve().as_uri()])
        finally:
            self.browser.send("Network.disable")

    def test_screenshots(self):
        keep = os.environ.get("ZORVANE_SCREENSHOTS")
        folder = Path(keep) if keep else self.work
        folder.mkdir(parents=True, exist_ok=True)
        for name, options in (("page-light.png", {}),
                              ("page-phone-dark.png", {"dark": True, "width": 390,
                                                       "height": 844, "mobile": True})):
            self.open(**options)
            self.browser.screenshot(folder / name)
            self.assertEqual((folder / name).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
