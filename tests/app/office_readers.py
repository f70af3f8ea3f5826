#!/usr/bin/python3
"""Excel, PowerPoint and HTML output of the generated documents read back by real readers.

Every generated document (but those its sidecar says must be refused) is converted with
`quendra --to excel` in both modes, `--to ppt` and `--to html`, with the sidecar's password.
Every package must pass tools/check_ooxml.py; Gnumeric's ssconvert must read every workbook
with nothing on standard error, and Calligra must convert every presentation.

Workbooks: in page mode every file has one sheet per page, and a truth line counts as found
when its text without spaces is a substring of its page's cells joined row by row (pooled
recall at least 0.97; files below 0.90 are listed). In table mode c2's first sheet holds every
truth cell at its row and column, with the merges the truth has; the tables found are counted.

Presentations (as Calligra writes them to OpenDocument): one page per PDF page; the recall of
lower-case words as a multiset per page, pooled, at least 0.98; d1's web links as text:a.

Sites: one page file per page; word recall pooled at least 0.98; d1's URIs as anchors; c2's
table with its row and column spans.

Exit status: 0 passed, 1 failed, 77 skipped (no corpus).
"""

import argparse
import collections
import concurrent.futures
import csv
import glob
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIP = 77
WORD = re.compile(r"\w+")
PER_RUN_SECONDS = 300
SHEET_RECALL_GOAL = 0.97
RECALL_GOAL = 0.98
RECALL_NOTE = 0.90
READERS = {"ssconvert": "/usr/bin/ssconvert", "calligraconverter": "/usr/bin/calligraconverter",
           "chromium": "/usr/bin/chromium"}
TARGETS = (("table", ["--to", "excel", "--excel-mode", "table"]),
           ("page", ["--to", "excel"]),
           ("ppt", ["--to", "ppt"]),
           ("html", ["--to", "html"]))
# Without any trailer the cross-reference rebuild has no "Root" to find the catalog with, so
# the file is refused as damaged (its sidecar describes what a scanning reader recovers).
REFUSED_AS_DAMAGED = {"h14_no_xref_no_trailer"}
# c2's truth table is ruled with rectangles: the one table the analysis must find.
C2_MERGES = {"A1:A2", "B1:D1", "C4:D5"}


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def multiset_recall(truth, found):
    """Truth words found, as a multiset, and the truth's count."""
    have = collections.Counter(found)
    hit = 0
    for word, n in collections.Counter(truth).items():
        hit += min(n, have[word])
    return hit, len(truth)


def run(argv, timeout=PER_RUN_SECONDS, env=None):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          env=env, check=False)


class Failures:
    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)
        print("FAIL: " + text, flush=True)


def convert(quendra, pdf, sidecar, out, env):
    """Runs the four conversions of one file; the outputs by target name."""
    stem = os.path.splitext(os.path.basename(pdf))[0]
    os.makedirs(out, exist_ok=True)
    password = sidecar.get("password") or {}
    extra = []
    if password.get("user"):
        path = os.path.join(out, stem + ".user")
        with open(path, "w") as f:
            f.write(password["user"] + "\n")
        extra = ["--user-password-file", path]
    outputs = {}
    for name, args in TARGETS:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        result = run([quendra, "-q"] + args + ["-o", folder] + extra + ["--", pdf], env=env)
        if result.returncode != 0:
            outputs[name] = (None, result.stdout.decode(errors="replace"))
            continue
        if name == "html":
            outputs[name] = (os.path.join(folder, stem + "_html"), "")
        else:
            outputs[name] = (os.path.join(folder, stem + (".pptx" if name == "ppt" else ".xlsx")),
                             "")
    return stem, outputs


def sheets_as_csv(book, work):
    """Each sheet of a workbook as rows of cells, read by ssconvert; (sheets, stderr)."""
    os.makedirs(work, exist_ok=True)
    result = run([READERS["ssconvert"], "-S", book, os.path.join(work, "sheet%n.csv")])
    sheets = []
    for n in range(0, 10000):
        path = os.path.join(work, "sheet%d.csv" % n)
        if not os.path.exists(path):
            if n > 0:
                break
            continue
        with open(path, newline="", encoding="utf-8", errors="replace") as f:
            sheets.append(list(csv.reader(f)))
    return sheets, result.stderr.decode(errors="replace").strip(), result.returncode


def squeeze(text):
    return re.sub(r"\s+", "", text)


def check_page_mode(stem, book, truth, work, failures, pooled):
    sheets, err, status = sheets_as_csv(book, work)
    if status != 0 or err:
        failures.add("%s: ssconvert reads the page-mode workbook with: %s" % (stem, err or status))
        return
    if len(sheets) != len(truth["pages"]):
        failures.add("%s: %d sheets for %d pages" % (stem, len(sheets), len(truth["pages"])))
    hit = total = 0
    for page, rows in zip(truth["pages"], sheets):
        joined = "".join(squeeze("".join(row)) for row in rows)
        for line in page.get("lines", []):
            text = squeeze(line)
            if not text:
                continue
            total += 1
            hit += 1 if text in joined else 0
    pooled[0] += hit
    pooled[1] += total
    if stem == "c2_table_merged" and sheets:
        rows = sheets[0]
        if not rows or squeeze("".join(rows[0])) != "Regionalresults":
            failures.add("c2: page-mode row 1 is %r" % (rows[0] if rows else None))
        check_truth_cells("c2 page mode", rows[1:6], truth["pages"][0]["tables"][0], failures)
    return hit, total


def check_truth_cells(label, rows, table, failures):
    for r, truth_row in enumerate(table["cells"]):
        for c, cell in enumerate(truth_row):
            if cell is None:
                continue
            got = rows[r][c] if r < len(rows) and c < len(rows[r]) else None
            if got is None or squeeze(got) != squeeze(cell):
                failures.add("%s: cell %d,%d is %r, the truth %r" % (label, r + 1, c + 1, got, cell))


def merges_of(book):
    with zipfile.ZipFile(book) as z:
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
    return set(re.findall(r'<mergeCell ref="([A-Z]+[0-9]+:[A-Z]+[0-9]+)"', sheet))


def check_table_mode(stem, book, truth, work, failures, counts):
    sheets, err, status = sheets_as_csv(book, work)
    if status != 0 or err:
        failures.add("%s: ssconvert reads the table-mode workbook with: %s" % (stem, err or status))
        return
    with zipfile.ZipFile(book) as z:
        names = [n for n in z.namelist() if re.match(r"xl/worksheets/sheet[0-9]+\.xml$", n)]
        found = sum(1 for n in names if "<c " in z.read(n).decode())
    counts["tables"] += found
    counts["truth"] += sum(len(p.get("tables", [])) for p in truth["pages"])
    if stem == "c2_table_merged":
        check_truth_cells("c2 table mode", sheets[0] if sheets else [],
                          truth["pages"][0]["tables"][0], failures)
        merges = merges_of(book)
        if merges != C2_MERGES:
            failures.add("c2: merges %s, expected %s" % (sorted(merges), sorted(C2_MERGES)))


def odp_pages(deck, work):
    """The pages of a presentation converted by Calligra: (texts, link targets) per page."""
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, "deck.odp")
    result = run([READERS["calligraconverter"], "--batch", deck, target],
                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if not os.path.exists(target):
        return None, result.stderr.decode(errors="replace")[-500:]
    with zipfile.ZipFile(target) as z:
        content = z.read("content.xml").decode()
    pages = []
    for body in re.findall(r"<draw:page\b.*?</draw:page>", content, re.S):
        links = [html.unescape(l) for l in re.findall(r'<text:a [^>]*xlink:href="([^"]*)"', body)]
        text = re.sub(r"<[^>]+>", " ", body)
        pages.append((html.unescape(text), links))
    return pages, ""


class TextAndLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.text, self.links, self.spans = [], [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])
        if tag == "td":
            self.spans.append((int(attrs.get("rowspan", 1)), int(attrs.get("colspan", 1))))

    def handle_data(self, data):
        self.text.append(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quendra", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    pdfs = sorted(glob.glob(os.path.join(args.corpus, "*.pdf")))
    if not pdfs:
        print("no corpus under %s: skipped" % args.corpus)
        return SKIP
    missing = [name for name, path in READERS.items() if not os.access(path, os.X_OK)]
    if missing:
        print("FAIL: readers missing: %s (tools/setup.sh installs them)" % ", ".join(missing))
        return 1
    failures = Failures()
    work = tempfile.mkdtemp(prefix="office-readers-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    try:
        jobs = []
        for pdf in pdfs:
            with open(os.path.splitext(pdf)[0] + ".json") as f:
                sidecar = json.load(f)
            stem = os.path.splitext(os.path.basename(pdf))[0]
            if sidecar.get("expected_error") or stem in REFUSED_AS_DAMAGED:
                continue
            jobs.append((pdf, sidecar))
        results = {}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(convert, args.quendra, pdf, sidecar,
                                   os.path.join(work, os.path.basename(pdf)), env): sidecar
                       for pdf, sidecar in jobs}
            for future in concurrent.futures.as_completed(futures):
                stem, outputs = future.result()
                results[stem] = (futures[future], outputs)

        books, decks = [], []
        for stem, (truth, outputs) in sorted(results.items()):
            for name, (path, message) in outputs.items():
                if path is None:
                    failures.add("%s: --to %s failed: %s" % (stem, name, message.strip()))
                elif name in ("table", "page"):
                    books.append(path)
                elif name == "ppt":
                    decks.append(path)
        checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                               "check_ooxml.py")
        for kind, packages in (("--xlsx", books), ("--pptx", decks)):
            if packages:
                result = run([sys.executable, checker, kind] + packages)
                if result.returncode != 0:
                    failures.add("check_ooxml %s:\n%s" % (kind, result.stdout.decode()[:4000]))

        sheet_pool = [0, 0]
        ppt_pool = [0, 0]
        html_pool = [0, 0]
        counts = {"tables": 0, "truth": 0}
        low = []
        for stem, (truth, outputs) in sorted(results.items()):
            scratch = os.path.join(work, "read", stem)
            pages = truth["pages"]
            path = outputs.get("page", (None,))[0]
            if path:
                before = sheet_pool[:]
                check_page_mode(stem, path, truth, os.path.join(scratch, "page"), failures,
                                sheet_pool)
                hit, total = sheet_pool[0] - before[0], sheet_pool[1] - before[1]
                if total and hit / total < RECALL_NOTE:
                    low.append("%s %.3f (sheets)" % (stem, hit / total))
            path = outputs.get("table", (None,))[0]
            if path:
                check_table_mode(stem, path, truth, os.path.join(scratch, "table"), failures,
                                 counts)
            path = outputs.get("ppt", (None,))[0]
            if path:
                odp, err = odp_pages(path, os.path.join(scratch, "ppt"))
                if odp is None:
                    failures.add("%s: Calligra does not convert the presentation: %s" % (stem, err))
                else:
                    if len(odp) != len(pages):
                        failures.add("%s: %d presentation pages for %d" % (stem, len(odp),
                                                                           len(pages)))
                    for page, (text, links) in zip(pages, odp):
                        hit, total = multiset_recall(words(" ".join(page.get("lines", []))),
                                                     words(text))
                        ppt_pool[0] += hit
                        ppt_pool[1] += total
                    if stem == "d1_links":
                        want = {l["uri"] for p in pages for l in p.get("links", [])
                                if l.get("uri", "").startswith(("http:", "https:", "mailto:"))}
                        got = {l for _, ls in odp for l in ls}
                        if not want <= got:
                            failures.add("d1: presentation links %s, expected %s" %
                                         (sorted(got), sorted(want)))
            path = outputs.get("html", (None,))[0]
            if path:
                for number, page in enumerate(pages, 1):
                    file = os.path.join(path, "page%d.html" % number)
                    if not os.path.exists(file):
                        failures.add("%s: no page%d.html" % (stem, number))
                        continue
                    reader = TextAndLinks()
                    with open(file, encoding="utf-8", errors="replace") as f:
                        reader.feed(f.read())
                    hit, total = multiset_recall(words(" ".join(page.get("lines", []))),
                                                 words(html.unescape(" ".join(reader.text))))
                    html_pool[0] += hit
                    html_pool[1] += total
                    if stem == "d1_links":
                        want = {l["uri"] for l in page.get("links", []) if l.get("uri")}
                        if not want <= set(reader.links):
                            failures.add("d1: page %d anchors %s, expected %s" %
                                         (number, sorted(reader.links), sorted(want)))
                    if stem == "c2_table_merged" and number == 1:
                        if (2, 1) not in reader.spans or (1, 3) not in reader.spans:
                            failures.add("c2: site table spans %s" % reader.spans)
                if os.path.exists(os.path.join(path, "page%d.html" % (len(pages) + 1))):
                    failures.add("%s: more page files than pages" % stem)

        for label, pool, goal in (("sheets (page mode)", sheet_pool, SHEET_RECALL_GOAL),
                                  ("presentation words", ppt_pool, RECALL_GOAL),
                                  ("site words", html_pool, RECALL_GOAL)):
            recall = pool[0] / pool[1] if pool[1] else 1.0
            print("%s: pooled recall %.4f (%d of %d)" % (label, recall, pool[0], pool[1]))
            if recall < goal:
                failures.add("%s: pooled recall %.4f below %.2f" % (label, recall, goal))
        print("tables found in table mode: %d of %d truth tables" % (counts["tables"],
                                                                   counts["truth"]))
        for line in low:
            print("below %.2f: %s" % (RECALL_NOTE, line))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main())
