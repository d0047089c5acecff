/*
 * Holds the page's constant text as raw string literals, tied together by ids and classes: the
 * script finds its elements by id, and the f0 to f15 and b0 to b15 rules colour the spans the
 * markup code opens. The script looks its elements up as soon as it runs, so the listing, the
 * areas list and the filter form must exist by then. It pairs the nth section with the nth list
 * item, so both must keep one order. Typing restarts a 60 ms timer, after which apply completes
 * the index, hides spans lacking the word and updates the counts, leaving spans of class c
 * uncounted.
 */
#include "html/page_assets.h"

namespace zv {

// The policy keeps the page to itself: no request leaves it, not even the
// browser's own for an icon.
const std::string_view kPageHeadStart = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
<meta name="generator" content="Zorvane v1.2">
<link rel="icon" href="data:,">
)";

// Light or dark as the reader's setting says; a block of copied lines
// scrolls sideways on its own, never the page; the table of contents,
// written after the areas, is shown above them. A block with colours gets
// the black of the PC screen they were made for.
const std::string_view kPageStyle = R"(:root{color-scheme:light dark;--bg:#fff;--fg:#1a1a1a;--muted:#595959;--link:#0b57d0;--rule:#d0d0d0;--block:#f5f5f5}
@media (prefers-color-scheme:dark){:root{--bg:#121212;--fg:#e8e8e8;--muted:#ababab;--link:#8ab4f8;--rule:#3c3c3c;--block:#1c1c1c}}
html{background:var(--bg);color:var(--fg)}
body{margin:0;padding:0 1rem 2rem;font:1rem/1.5 system-ui,sans-serif}
a{color:var(--link)}
.skip{position:absolute;left:-100vw}
.skip:focus{position:static;display:inline-block;margin-top:.5rem}
h1{font-size:1.5rem;margin:1rem 0 .25rem;overflow-wrap:anywhere}
h2{font-size:1.15rem;margin:1.5rem 0 .5rem;overflow-wrap:anywhere}
header p{margin:.1rem 0;color:var(--muted)}
#filter{display:flex;flex-wrap:wrap;gap:.5rem;align-items:center;margin:1rem 0}
#filter[hidden]{display:none}
#filter input{font:inherit;color:inherit;background:var(--block);border:1px solid var(--muted);border-radius:4px;padding:.25rem .5rem;flex:1 1 10rem;min-width:0;max-width:24rem}
.page{display:flex;flex-direction:column}
#areas{order:-1;border-bottom:1px solid var(--rule);padding-bottom:.5rem}
main{min-width:0}
#areas ol{columns:18rem;margin:0;padding-left:3rem}
#areas li{break-inside:avoid;overflow-wrap:anywhere}
#areas .n{color:var(--muted);font-variant-numeric:tabular-nums}
#areas li.none a{color:var(--muted)}
section{content-visibility:auto;contain-intrinsic-size:auto 24rem}
pre{margin:0;padding:.5rem;overflow-x:auto;background:var(--block);border:1px solid var(--rule);font:.875rem/1.25 ui-monospace,"DejaVu Sans Mono","Cascadia Mono",Consolas,monospace;tab-size:8}
pre:empty{display:none}
pre:has(span[class^="f"],span[class^="b"]){background:#000;color:#aaa;border-color:#000}
.f0{color:#000}.f1{color:#00a}.f2{color:#0a0}.f3{color:#0aa}.f4{color:#a00}.f5{color:#a0a}.f6{color:#a50}.f7{color:#aaa}
.f8{color:#555}.f9{color:#55f}.f10{color:#5f5}.f11{color:#5ff}.f12{color:#f55}.f13{color:#f5f}.f14{color:#ff5}.f15{color:#fff}
.b0{background:#000}.b1{background:#00a}.b2{background:#0a0}.b3{background:#0aa}.b4{background:#a00}.b5{background:#a0a}.b6{background:#a50}.b7{background:#aaa}
.b8{background:#555}.b9{background:#55f}.b10{background:#5f5}.b11{background:#5ff}.b12{background:#f55}.b13{background:#f5f}.b14{background:#ff5}.b15{background:#fff}
footer{margin-top:2rem;border-top:1px solid var(--rule);color:var(--muted)}
.totals{white-space:pre-wrap}
)";

// The script looks up all three ids, and it lifts the hidden attribute as its last step, so a
// lookup that fails while the listeners are attached leaves the form unseen. The style needs its
// own rule for #filter[hidden], because display:flex on #filter would otherwise override the
// browser's hiding. Enter submits the form: the script cancels the submit, which would reload the
// page, and filters at once; the pending timer then finds the word unchanged and does nothing. The
// word is trimmed and lowercased, so " Abc " searches for "abc", and an empty box shows everything
// again and clears the output, which otherwise reads "1 file found" or "2 files found".
const std::string_view kPageFilterForm = R"(<form id="filter" role="search" hidden>
<label for="filter-word">Find files</label>
<input id="filter-word" type="search" autocomplete="off" spellcheck="false">
<output id="filter-found" for="filter-word" aria-live="polite"></output>
</form>
)";

// The filter: an entry is an entry line with its continuation lines (one
// span); it shows while it holds the word, in any case. Without the script
// the whole page shows and the filter box stays hidden.
const std::string_view kPageScript = R"~((function () {
  "use strict";
  var main = document.getElementById("listing");
  var nav = document.getElementById("areas");
  main.parentNode.insertBefore(nav, main);
  var form = document.getElementById("filter");
  var box = document.getElementById("filter-word");
  var found = document.getElementById("filter-found");
  var sections = main.getElementsByTagName("section");
  var items = nav.getElementsByTagName("li");
  var counts = [];
  for (var i = 0; i < items.length; i++) {
    var n = items[i].querySelector(".n");
    counts.push({span: n, all: n.textContent});
  }
  // The entries' texts, gathered a little at a time from when the filter box
  // is first entered, so that the first word typed seldom waits for them.
  var areas = [];
  var shown = "";
  var timer = 0;

  function indexArea(s) {
    var pre = sections[s].getElementsByTagName("pre")[0];
    var spans = pre ? pre.children : [];
    var area = {spans: [], texts: [], entry: [], hidden: new Uint8Array(spans.length)};
    for (var k = 0; k < spans.length; k++) {
      area.spans.push(spans[k]);
      area.texts.push(spans[k].textContent.toLowerCase());
      area.entry.push(spans[k].className !== "c");
    }
    areas.push(area);
  }

  function index(budget) {
    var until = Date.now() + budget;
    while (areas.length < sections.length && Date.now() < until) indexArea(areas.length);
    return areas.length === sections.length;
  }

  function indexWhileIdle() {
    if (!index(15)) setTimeout(indexWhileIdle, 0);
  }

  function filterArea(area, word) {
    var matches = 0, visible = 0;
    for (var k = 0; k < area.spans.length; k++) {
      var hide = word !== "" && area.texts[k].indexOf(word) < 0;
      if (!hide) {
        visible++;
        if (area.entry[k]) matches++;
      }
      if (hide !== (area.hidden[k] === 1)) {
        area.hidden[k] = hide ? 1 : 0;
        area.spans[k].hidden = hide;
      }
    }
    return {matches: matches, visible: visible};
  }

  function apply() {
    var word = box.value.trim().toLowerCase();
    if (word === shown) return;
    shown = word;
    index(Infinity);
    var total = 0;
    for (var s = 0; s < areas.length; s++) {
      var result = filterArea(areas[s], word);
      total += result.matches;
      sections[s].hidden = word !== "" && result.visible === 0;
      if (s < counts.length) {
        counts[s].span.textContent = word === "" ? counts[s].all : String(result.matches);
        items[s].classList.toggle("none", word !== "" && result.matches === 0);
      }
    }
    found.textContent = word === "" ? "" : total + (total === 1 ? " file found" : " files found");
  }

  box.addEventListener("input", function () {
    clearTimeout(timer);
    timer = setTimeout(apply, 60);
  });
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    apply();
  });
  box.addEventListener("focus", function () { setTimeout(indexWhileIdle, 0); }, {once: true});
  form.hidden = false;
})();
)~";

}  // namespace zv
