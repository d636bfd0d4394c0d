#!/usr/bin/env python3
"""Checks the demo pages as the browser parsed them.

    browser_check.py PAGES_DIR RECORDS DOM...
    browser_check.py --next DOM

With --next, prints the page number DOM's title gives and, on a second line,
the address its Next Page link leads to as the browser resolved it (the
page's script puts it into the link's data-href), or nothing there.

PAGES_DIR holds the pages (books.htm, books2.htm, ...), RECORDS the sorted
tab-delimited table they were made from (title line first, LF line ends), and
each DOM file is Chromium's --dump-dom of one page, named <page>.dom, in the
order of the pages.
"""
import html.parser
import os
import sys


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children = []
        self.text = ""

    def all(self, tag):
        for child in self.children:
            if child.tag == tag:
                yield child
            yield from child.all(tag)

    def content(self):
        return self.text + "".join(c.content() for c in self.children)


class Tree(html.parser.HTMLParser):
    """A plain element tree; the browser has already balanced every tag."""

    VOID = {"meta", "br", "hr", "img", "link", "input"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.root = Node("#root", [], None)
        self.at = self.root
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        if tag not in self.VOID:
            self.at = node

    def handle_endtag(self, tag):
        node = self.at
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.at = node.parent

    def handle_data(self, data):
        text = Node("#text", [], self.at)
        text.text = data
        self.at.children.append(text)


def cell_text(cell):
    # An empty field is written as &nbsp;.
    text = cell.content().strip()
    return "" if text == "\xa0" else text


def main():
    pages_dir, records_file = sys.argv[1], sys.argv[2]
    doms = sys.argv[3:]
    with open(records_file, encoding="utf-8") as f:
        lines = f.read().split("\n")
    heading = lines[0].split("\t")
    records = [line.split("\t") for line in lines[1:] if line]
    errors = []
    seen_rows = []
    links = []
    for number, dom_file in enumerate(doms, 1):
        page = os.path.basename(dom_file)[: -len(".dom")]
        with open(dom_file, encoding="utf-8") as f:
            tree = Tree(f.read())
        where = f"{page}:"
        body = next(tree.root.all("body"), None)
        title = next(tree.root.all("title"), None)
        if body is None or title is None:
            errors.append(f"{where} no body or title")
            continue
        # The template's head and tail around the one table.
        if title.content() != f"Books, page {number}":
            errors.append(f"{where} title {title.content()!r}")
        elements = [c for c in body.children if c.tag != "#text"]
        tags = [c.tag for c in elements]
        tables = [i for i, t in enumerate(tags) if t == "table"]
        if len(tables) != 1:
            errors.append(f"{where} {len(tables)} tables")
            continue
        t = tables[0]
        if t == 0 or elements[t - 1].tag != "h1" or elements[t - 1].content() != f"Books by author, page {number}":
            errors.append(f"{where} the template head does not stand right before the table")
        tail = elements[-1]
        if tail.tag != "p" or not tail.content().startswith("Made "):
            errors.append(f"{where} the template tail does not close the page")
        # Rows: the heading, then one row per record.
        rows = list(elements[t].all("tr"))
        head_cells = [cell_text(c) for c in rows[0].all("th")] if rows else []
        if head_cells != heading:
            errors.append(f"{where} heading row {head_cells}")
        spanning = None  # [author, rows left]
        for row in rows[1:]:
            cells = list(row.all("td"))
            texts = [cell_text(c) for c in cells]
            if spanning and spanning[1] > 0:
                spanning[1] -= 1
                if len(cells) != len(heading) - 1:
                    errors.append(f"{where} a joined row has {len(cells)} cells")
                seen_rows.append([spanning[0]] + texts)
                continue
            span = int(cells[0].attrs.get("rowspan", "1")) if cells else 1
            spanning = [texts[0] if texts else "", span - 1]
            seen_rows.append(texts)
        if spanning and spanning[1] > 0:
            errors.append(f"{where} a cell spans past the end of its table")
        # Each author's run of records on this page is one cell spanning them all.
        authors = [cell_text(c) for c in elements[t].all("td") if cell_text(c) in {r[0] for r in records}]
        if len(authors) != len(set(authors)):
            errors.append(f"{where} an author has more than one cell: {authors}")
        for cell in elements[t].all("td"):
            author = cell_text(cell)
            run = sum(1 for r in records if r[0] == author)
            if run and int(cell.attrs.get("rowspan", "1")) != run:
                errors.append(f"{where} {author} spans {cell.attrs.get('rowspan', '1')} rows, has {run} records")
        anchors = [a for a in body.all("a") if a.content() == "Next Page"]
        links.append([a.attrs.get("href") for a in anchors])

    if seen_rows != records:
        errors.append(f"the rows are not the records: {len(seen_rows)} rows for {len(records)} records")
        for got, want in zip(seen_rows, records):
            if got != want:
                errors.append(f"  first difference: row {got} for record {want}")
                break
    # Every page but the last links to the next one, which exists; the last has no link.
    names = [os.path.basename(d)[: -len(".dom")] for d in doms]
    for i, hrefs in enumerate(links):
        if i == len(links) - 1:
            if hrefs:
                errors.append(f"{names[i]}: the last page links to {hrefs}")
        elif hrefs != [names[i + 1]] or not os.path.isfile(os.path.join(pages_dir, hrefs[0])):
            errors.append(f"{names[i]}: Next Page links {hrefs}, the next page is {names[i + 1]}")

    for e in errors:
        print("FAIL", e)
    print(f"{len(doms)} pages, {len(records)} records checked")
    return 1 if errors else 0


def next_page():
    with open(sys.argv[2], encoding="utf-8") as f:
        tree = Tree(f.read())
    title = next(tree.root.all("title"), None)
    print(title.content() if title else "")
    for a in tree.root.all("a"):
        if a.content() == "Next Page":
            print(a.attrs.get("data-href", "no data-href"))
            break


if __name__ == "__main__":
    if sys.argv[1:2] == ["--next"]:
        next_page()
        sys.exit(0)
    sys.exit(main())
