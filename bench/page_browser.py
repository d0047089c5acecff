#!/usr/bin/env python3
"""How a web page of zorvane --html fares in headless Chromium: the time to
its first contentful paint and to its load event, and what a keystroke in
the filter box costs (the first one also indexes the entries).

    bench/page_browser.py PAGE [--repeat N]

Make the page with bench/run's board, for instance
    cd build-bench/boards/board-x1-*/ && zorvane --html page.html
Figures are medians of N loads (default 3); they are measurements, not checks.
"""

import argparse
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "run"))
from browser import Browser  # noqa: E402

PAINT_JS = """new Promise(function (done) {
  function look() {
    var paint = performance.getEntriesByName("first-contentful-paint")[0];
    var nav = performance.getEntriesByType("navigation")[0];
    if (paint && nav && nav.loadEventEnd > 0) {
      done([paint.startTime, nav.loadEventEnd, document.querySelectorAll("pre > span").length]);
    } else {
      setTimeout(look, 50);
    }
  }
  look();
})"""

# Types a word, as the input event would after its pause: the filter runs,
# then the next frame is drawn. Milliseconds until the filter is done and
# until that frame.
KEY_JS = """new Promise(function (done) {
  var box = document.getElementById("filter-word");
  var t0 = performance.now();
  box.value = %s;
  document.getElementById("filter").requestSubmit();
  var t1 = performance.now();
  requestAnimationFrame(function () { setTimeout(function () {
    done([t1 - t0, performance.now() - t0, document.getElementById("filter-found").textContent]);
  }, 0); });
})"""


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("page", type=Path)
    p.add_argument("--repeat", type=int, default=3)
    args = p.parse_args(argv)
    size = args.page.stat().st_size / 1e6
    paints, loads, keys = [], [], {}
    with Browser(timeout=600) as browser:
        for _ in range(args.repeat):
            # The first word once the box has been entered for a while (its
            # entries' texts gathered meanwhile), in a page of its own.
            browser.open(args.page)
            browser.evaluate("document.getElementById('filter-word').focus()")
            browser.evaluate("new Promise(function (d) { setTimeout(d, 5000); })")
            keys.setdefault("after focus", []).append(
                browser.evaluate(KEY_JS % '"sysop"'))
            # The first word at once, then more.
            browser.open(args.page)
            paint, load, entries = browser.evaluate(PAINT_JS)
            paints.append(paint)
            loads.append(load)
            for label, word in (("first, at once", "sysop"), ("next word", "door game"),
                                ("no match", "xyzzy"), ("cleared", "")):
                keys.setdefault(label, []).append(
                    browser.evaluate(KEY_JS % repr(word).replace("'", '"')))
    print(f"page {args.page}: {size:.1f} MB, {entries} entries; medians of {args.repeat} loads")
    print(f"  first contentful paint {statistics.median(paints):8.0f} ms")
    print(f"  load event end         {statistics.median(loads):8.0f} ms")
    for label, runs in keys.items():
        filtered = statistics.median(r[0] for r in runs)
        framed = statistics.median(r[1] for r in runs)
        print(f"  filter, {label:15} {filtered:7.0f} ms, next frame {framed:7.0f} ms"
              f"  ({runs[-1][2] or 'all shown'})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
