"""Reading a web page of --html and a listing back: the page's entries and
table of contents, and the copied lines of each area of a listing.

    PageTexts(data)        the page's sections (their entries), contents, totals
    listing_sections(data) per area of a listing: its copied lines
"""

import html.parser


class PageTexts(html.parser.HTMLParser):
    """The sections' entry texts and the table of contents of a page."""

    def __init__(self, data):
        super().__init__(convert_charrefs=True)
        self.sections, self.contents, self.totals = [], [], ""
        self.depth = 0           # span depth inside a pre
        self.in_pre = self.in_count = self.in_totals = False
        self.feed(data.decode("utf-8"))

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "pre":
            self.in_pre = True
            self.sections.append([])
        elif tag == "span" and self.in_pre:
            if self.depth == 0:
                self.sections[-1].append(["", attrs.get("class") != "c"])
            self.depth += 1
        elif tag == "span" and attrs.get("class") == "n":
            self.in_count = True
        elif tag == "p" and attrs.get("class") == "totals":
            self.in_totals = True

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_pre = False
        elif tag == "span" and self.in_pre:
            self.depth -= 1
        elif tag == "span":
            self.in_count = False
        elif tag == "p":
            self.in_totals = False

    def handle_data(self, data):
        if self.in_pre and self.depth > 0:
            self.sections[-1][-1][0] += data
        elif self.in_count:
            self.contents.append(int(data))
        elif self.in_totals:
            self.totals += data


def listing_sections(listing):
    """Per area of a listing: its copied lines."""
    lines = listing.split(b"\r\n")
    sections, current = [], None
    for i, line in enumerate(lines):
        if line == b"=" * 77:
            current = None
        elif line == b"-" * 77 and lines[i - 1].startswith(b" Area: "):
            current = []
            sections.append(current)
        elif current is not None:
            current.append(line)
    return sections
