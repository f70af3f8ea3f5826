#!/usr/bin/python3
"""Word output of the generated documents read back by real readers.

Every generated document is converted with `quendra --to word`. The whole document must be
well-formed rich text that AbiWord turns into plain text and Pandoc reads. Each page is then
converted alone (AbiWord drops everything after a file's second text-bearing shape) and its
AbiWord text is matched against the sidecar's truth: the in-order recall of the page's flowing
lines and of each table's cells (longest common subsequence of lower-case words over the
truth's word count). Table boxes are compared with the truth tables by their rows and cells.

Chinese, Japanese and Korean text must be drawn by AbiWord in a font that holds it: the whole
document of each CJK_DRAWN file is drawn by AbiWord into a PDF file, and MuPDF's text of that
file must hold every truth line that has such characters (AbiWord draws a character its font
lacks as a box of hex digits).

The readers draw with the fonts of the readers' font configuration (READER_FONTS, in
FONTCONFIG_FILE unless the caller gives another), in which the families a Word file names for
CJK text (SimSun, MS Mincho, Malgun Gothic) are installed.

The pictures of the PICTURE_FILES (e2 of the corpus and the fixture of images with explicit
masks, which the corpus lacks) must be pictures of the Word file: AbiWord's HTML of it holds an
image for each truth picture.

Invisible lines (render mode 3) must not be shown. Each page's web links (http, https, mailto) must be hyperlinks that Pandoc reads with their URI,
and in a table Pandoc reads every truth cell text as often as the truth has it (a merged cell's
text once, not in each row or column it covers).

The recall, the tables and the links found are printed; the test fails on a malformed file, a
reader that cannot read it, a table box that is no table of its page, a table Pandoc reads
wrongly, a web link Pandoc does not see, or a pooled recall so low that text is lost.

Exit status: 0 passed, 1 failed, 77 skipped (no corpus).
"""

import argparse
import concurrent.futures
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SKIP = 77
WORD = re.compile(r"\w+")
RTF_WORD = re.compile(r"\\[a-z]{2,}-?[0-9]*")
PER_FILE_SECONDS = 120
# Pages converted alone per document (spread over it), so that long documents stay quick.
PAGES_PER_FILE = 8
RECALL_GOAL = 0.98
RECALL_NOTE = 0.90
# Below this pooled recall text is being lost, not merely read in another order: the test fails.
RECALL_FLOOR = 0.91


# Documents whose every truth word must come through (CJK text through the shipped CMaps).
FULL_RECALL = {"g2_cjk_cid"}


# Documents whose CJK lines AbiWord must draw with a CJK font.
CJK_DRAWN = {"g2_cjk_cid"}
# The families a Word file names for Chinese, Japanese and Korean text, with the language each
# serves: the readers' font configuration draws them with a font that holds it.
CJK_FAMILIES = (("SimSun", "zh-cn"), ("MS Mincho", "ja"), ("Malgun Gothic", "ko"))
CJK = re.compile("[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]")


# Files whose every picture must be a picture of the Word file, and the fixtures read with the
# corpus (the corpus has no image with an explicit mask).
PICTURE_FILES = {"e2_flate_images", "explicit_mask_lost"}
FIXTURES = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pictures",
                         "explicit_mask_lost.json")]


READER_FONTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "readers",
                            "fonts.conf")


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def lcs_length(a, b):
    """Length of the longest common subsequence of two word lists."""
    if not a or not b:
        return 0
    prev = [0] * (len(b) + 1)
    for w in a:
        cur = [0]
        for j, v in enumerate(b):
            cur.append(prev[j] + 1 if v == w else max(prev[j + 1], cur[j]))
        prev = cur
    return prev[-1]


def run(argv, timeout=PER_FILE_SECONDS, cwd=None):
    try:
        p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, cwd=cwd)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return -1, b"", b"timed out"


class Converter:
    def __init__(self, quendra, scratch):
        self.quendra = quendra
        self.scratch = scratch
        self.count = 0

    def convert(self, pdf, sidecar, pages=None):
        """Converts to Word in a fresh folder: (exit status, path of the .doc or None, stderr)."""
        self.count += 1
        folder = tempfile.mkdtemp(dir=self.scratch)
        argv = [self.quendra, "--to", "word", "--output-dir", folder]
        if pages is not None:
            argv += ["--pages", str(pages)]
        password = sidecar.get("password") or {}
        for kind in ("user", "owner"):
            if password.get(kind):
                path = os.path.join(folder, kind + ".pw")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(password[kind])
                argv += ["--%s-password-file" % kind, path]
        argv.append(pdf)
        status, _, err = run(argv)
        title = os.path.splitext(os.path.basename(pdf))[0]
        doc = os.path.join(folder, title + ".doc")
        return status, (doc if os.path.exists(doc) else None), err.decode("utf-8", "replace")


def structure_problems(data, page_count):
    """Checks of one whole Word file; a list of problems."""
    problems = []
    if not data.startswith(b"{\\rtf1\\ansi\\ansicpg936"):
        problems.append("does not start with the rich-text header")
    if not data.endswith(b"}"):
        problems.append("does not end with }")
    if any(b > 127 for b in data):
        problems.append("holds bytes that are not ASCII")
    depth, i, bad = 0, 0, False
    while i < len(data):
        c = data[i]
        if c == 0x5C:  # backslash: an escaped brace or backslash is no group
            i += 2
            continue
        if c == 0x7B:
            depth += 1
        elif c == 0x7D:
            depth -= 1
            if depth < 0:
                bad = True
        i += 1
    if bad or depth != 0:
        problems.append("braces are not balanced")
    breaks = data.count(b"\\sect\\sbkpage")
    if breaks != max(page_count - 1, 0):
        problems.append("%d page breaks for %d pages" % (breaks, page_count))
    return problems


def abiword_text(doc, scratch):
    out = os.path.join(tempfile.mkdtemp(dir=scratch), "out.txt")
    status, _, err = run(["abiword", "--to=txt", "--to-name=" + out, doc])
    if status != 0 or not os.path.exists(out):
        return None, "abiword exit %d: %s" % (status, err.decode("utf-8", "replace")[:200])
    with open(out, encoding="utf-8", errors="replace") as f:
        return f.read(), None


def pandoc_json(doc):
    status, out, err = run(["pandoc", "-f", "rtf", "-t", "json", doc])
    if status != 0:
        return None, "pandoc exit %d: %s" % (status, err.decode("utf-8", "replace")[:200])
    try:
        return json.loads(out), None
    except ValueError as e:
        return None, "pandoc output unreadable: %s" % e


def cjk_fonts_missing():
    """Why the readers' font configuration lacks a font for the CJK_FAMILIES' languages, or
    None."""
    for name, lang in CJK_FAMILIES:
        status, out, _ = run(["fc-match", "-f", "%{lang}", name])
        if status != 0 or lang not in out.decode("utf-8", "replace").split("|"):
            return ("%s is drawn without a font for %s (tools/setup.sh installs "
                    "fonts-wqy-microhei)" % (name, lang))
    return None


def abiword_drawn_text(doc, scratch):
    """The text MuPDF reads from AbiWord's PDF drawing of the document; (text, None) or (None,
    reason)."""
    folder = tempfile.mkdtemp(dir=scratch)
    drawn = os.path.join(folder, "drawn.pdf")
    env = dict(os.environ, HOME=folder)
    try:
        p = subprocess.run(["abiword", "--to=pdf", "--to-name=" + drawn, doc],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=PER_FILE_SECONDS, env=env)
    except subprocess.TimeoutExpired:
        return None, "abiword timed out drawing the document"
    if p.returncode != 0 or not os.path.exists(drawn):
        return None, "abiword exit %d drawing the document" % p.returncode
    status, out, err = run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", drawn])
    if status != 0:
        return None, "mutool exit %d: %s" % (status, err.decode("utf-8", "replace")[:200])
    return out.decode("utf-8", "replace"), None


def abiword_pictures(doc, scratch):
    """The number of images in AbiWord's HTML of the document; (count, None) or (None,
    reason)."""
    out = os.path.join(tempfile.mkdtemp(dir=scratch), "out.html")
    status, _, err = run(["abiword", "--to=html", "--to-name=" + out, doc])
    if status != 0 or not os.path.exists(out):
        return None, "abiword exit %d: %s" % (status, err.decode("utf-8", "replace")[:200])
    with open(out, encoding="utf-8", errors="replace") as f:
        return len(re.findall(r"<img\b", f.read())), None


def matching_group_end(data, start):
    """Position after the group that opens at data[start] ('{')."""
    depth, i = 0, start
    while i < len(data):
        c = data[i]
        if c == "\\":
            i += 2
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(data)


def rtf_tables(rtf):
    """The table boxes of a Word file that have rows: per box, the \\cellx count of each row."""
    boxes = []
    i = 0
    while True:
        start = rtf.find("{\\shp{", i)
        if start < 0:
            break
        end = matching_group_end(rtf, start)
        box = rtf[start:end]
        rows = []
        for row in box.split("\\trowd")[1:]:
            rows.append(len(re.findall(r"\\cellx-?[0-9]", row.split("\\row")[0])))
        if rows:
            boxes.append(rows)
        i = end
    return boxes


def truth_rows(table):
    """Cells per row of a truth table: cols minus the columns each merge covering it joins."""
    rows = [table["cols"]] * table["rows"]
    for m in table.get("merged", []):
        for r in range(m["row"], min(m["row"] + m["rowspan"], table["rows"])):
            rows[r] -= m["colspan"] - 1
    return rows


def cell_texts(table):
    return [c for row in table["cells"] for c in row if c is not None]


def invisible_lines(page):
    """The page's lines painted invisibly (render mode 3): a Word file leaves them out."""
    return [d["text"] for d in page.get("line_details", [])
            if d.get("render_mode") == "invisible"]


def flowing_lines(page):
    """The page's shown lines without the lines that are table cell texts."""
    cells = {}
    for line in invisible_lines(page):
        cells[line] = cells.get(line, 0) + 1
    for t in page.get("tables", []):
        for c in cell_texts(t):
            cells[c] = cells.get(c, 0) + 1
    out = []
    for line in page.get("lines", []):
        if cells.get(line, 0) > 0:
            cells[line] -= 1
            continue
        out.append(line)
    return out


def inline_text(inlines):
    """Text of a list of Pandoc inlines (emphasis, links and spans included)."""
    out = []
    for x in inlines:
        t = x.get("t")
        if t == "Str":
            out.append(x["c"])
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif isinstance(x.get("c"), list):
            parts = x["c"]
            if parts and all(isinstance(p, dict) for p in parts):
                out.append(inline_text(parts))
            else:
                for part in parts:
                    if isinstance(part, list) and part and isinstance(part[0], dict):
                        out.append(inline_text(part))
    return "".join(out)


def block_text(blocks):
    """Text of a list of Pandoc blocks, nested tables left out."""
    out = []
    for b in blocks:
        c = b.get("c")
        if b.get("t") in ("Para", "Plain"):
            out.append(inline_text(c))
        elif b.get("t") != "Table" and isinstance(c, list):
            for part in c:
                if isinstance(part, list) and part and isinstance(part[0], dict):
                    out.append(block_text(part))
    return " ".join(out)


# Pandoc reads the properties of the text box that holds a table as text before its first
# cell ("shapeType1lTxid31832fFilled0..."), after the text of the paragraph the box stands in:
# neither is text of the cell.
SHAPE_PROPERTIES = re.compile(
    r"shapeType-?\d+(?:(?:lTxid|fFilled|fLine|dxTextLeft|dyTextTop|dxTextRight|dyTextBottom|"
    r"fBehindDocument)-?\d+)*")


def cell_text(blocks):
    text = block_text(blocks)
    properties = SHAPE_PROPERTIES.search(text)
    return text[properties.end():] if properties else text


def pandoc_tables(doc_json):
    """Rows of every table Pandoc read: per row the text of each cell."""
    tables = []

    def walk(blocks):
        for b in blocks:
            if not isinstance(b, dict):
                continue
            if b.get("t") == "Table":
                _, _, _, head, bodies, foot = b["c"]
                rows = list(head[1])
                for body in bodies:
                    rows += body[2] + body[3]
                rows += foot[1]
                # Tables inside cells are Pandoc's reading of shapes, not tables of the page.
                tables.append([[cell_text(cell[4]) for cell in row[1]] for row in rows])
                continue
            c = b.get("c")
            if isinstance(c, list):
                for part in c:
                    if isinstance(part, list):
                        walk(part)

    walk(doc_json.get("blocks", []))
    return tables


def pandoc_link_targets(doc_json):
    """The targets of every link Pandoc read, percent-decoded."""
    targets = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Link":
                targets.append(urllib.parse.unquote(x["c"][2][0]))
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)

    walk(doc_json.get("blocks", []))
    return targets


def web_links(page):
    """URIs of the page's truth links that a Word file can carry as hyperlinks."""
    out = []
    for link in page.get("links", []):
        uri = link.get("uri")
        if uri and uri.split(":", 1)[0].lower() in ("http", "https", "mailto"):
            out.append(uri)
    return out


def repeated_cell_texts(table, read_rows):
    """Truth cell texts that Pandoc's cells hold more or less often than the truth's cells."""
    truth = [squash(c) for c in cell_texts(table)]
    read = [squash(c) for row in read_rows for c in row]
    problems = []
    for text in sorted(set(truth)):
        want = sum(1 for c in truth if text in c)
        got = sum(1 for c in read if text in c)
        if got != want:
            problems.append("%r in %d cells, expected %d" % (text, got, want))
    return problems


def squash(text):
    return " ".join(text.split())


def row_contains(cells, expected):
    """The row's cell texts hold the expected texts in order."""
    text = squash(" ".join(cells))
    pos = 0
    for e in expected:
        k = text.find(squash(e), pos)
        if k < 0:
            return False
        pos = k + len(squash(e))
    return True


class Result:
    def __init__(self, name):
        self.name = name
        self.problems = []
        self.truth_words = 0
        self.matched_words = 0
        self.tables_expected = 0
        self.tables_found = 0
        self.links_expected = 0
        self.links_found = 0
        self.notes = []


def spread(pages, most):
    """At most `most` of the pages, first and last included, evenly apart."""
    if len(pages) <= most:
        return list(pages)
    step = (len(pages) - 1) / (most - 1)
    return [pages[round(k * step)] for k in range(most)]


def check_document(converter, pdf, sidecar, scratch, pages_per_file):
    name = os.path.splitext(os.path.basename(pdf))[0]
    r = Result(name)
    pages = sidecar["pages"]
    status, doc, err = converter.convert(pdf, sidecar)
    if sidecar.get("expected_error"):
        if status == 0 or doc is not None:
            r.problems.append("converted although it must be refused")
        return r
    if status != 0 or doc is None:
        r.problems.append("conversion failed (exit %d): %s" % (status, err.strip()[:300]))
        return r
    with open(doc, "rb") as f:
        data = f.read()
    r.problems += structure_problems(data, len(pages))
    text, why = abiword_text(doc, scratch)
    if text is None:
        r.problems.append("whole document: " + why)
    elif RTF_WORD.search(text):
        r.problems.append("AbiWord text holds rich-text words: %r" % RTF_WORD.search(text).group())
    _, why = pandoc_json(doc)
    if why:
        r.problems.append("whole document: " + why)
    if name in PICTURE_FILES:
        want = sum(len(page.get("images", [])) for page in pages)
        got, why = abiword_pictures(doc, scratch)
        if got is None:
            r.problems.append("pictures: " + why)
        elif got != want:
            r.problems.append("AbiWord reads %d pictures, the truth has %d" % (got, want))
    if name in CJK_DRAWN:
        drawn, why = None, cjk_fonts_missing()
        if why is None:
            drawn, why = abiword_drawn_text(doc, scratch)
        if drawn is None:
            r.problems.append("CJK drawing: " + why)
        else:
            shown = "".join(drawn.split())
            for page in pages:
                for line in page.get("lines", []):
                    if CJK.search(line) and "".join(line.split()) not in shown:
                        r.problems.append("page %d: AbiWord does not draw %r with a CJK font"
                                          % (page["number"], line))

    checked = spread(pages, pages_per_file)
    if len(checked) < len(pages):
        r.notes.append("%d of %d pages read alone" % (len(checked), len(pages)))
    for page in checked:
        number = page["number"]
        status, doc, err = converter.convert(pdf, sidecar, number)
        if status != 0 or doc is None:
            r.problems.append("page %d: conversion failed (exit %d)" % (number, status))
            continue
        with open(doc, "rb") as f:
            rtf = f.read().decode("ascii", "replace")
        text, why = abiword_text(doc, scratch)
        if text is None:
            r.problems.append("page %d: %s" % (number, why))
            text = ""
        got = words(text)
        for line in invisible_lines(page):
            if squash(line) in squash(text):
                r.problems.append("page %d: invisible text shown: %r" % (number, line))
        truths = [words(" ".join(flowing_lines(page)))]
        truths += [words(" ".join(cell_texts(t))) for t in page.get("tables", [])]
        for truth in truths:
            r.truth_words += len(truth)
            r.matched_words += lcs_length(truth, got)

        expected = page.get("tables", [])
        r.tables_expected += len(expected)
        found = rtf_tables(rtf)
        unmatched = list(found)
        matched = []
        for t in expected:
            rows = truth_rows(t)
            if rows in unmatched:
                unmatched.remove(rows)
                matched.append(t)
            else:
                r.notes.append("page %d: %d x %d table not found" % (number, t["rows"], t["cols"]))
        r.tables_found += len(matched)
        # A table box must be one of the page's tables (a chart or a grid of lines is none).
        if unmatched:
            r.problems.append("page %d: table boxes that are no table of the page: %s"
                              % (number, unmatched))
        links = web_links(page)
        if not links and not (len(expected) == 1 and matched):
            continue
        doc_json, why = pandoc_json(doc)
        if why:
            r.problems.append("page %d: %s" % (number, why))
            continue
        targets = pandoc_link_targets(doc_json)
        r.links_expected += len(links)
        for uri in links:
            if uri in targets:
                targets.remove(uri)
                r.links_found += 1
            else:
                r.problems.append("page %d: Pandoc reads no hyperlink to %s" % (number, uri))
        if len(expected) == 1 and matched:
            t = expected[0]
            read = pandoc_tables(doc_json)
            if len(read) != 1 or len(read[0]) != t["rows"]:
                r.problems.append("page %d: Pandoc read tables of %s rows, expected one of %d"
                                  % (number, [len(x) for x in read], t["rows"]))
                continue
            for k, row in enumerate(t["cells"]):
                want = [c for c in row if c is not None]
                if not row_contains(read[0][k], want):
                    r.problems.append("page %d: Pandoc row %d %r lacks %r"
                                      % (number, k, read[0][k], want))
            for p in repeated_cell_texts(t, read[0]):
                r.problems.append("page %d: Pandoc table: %s" % (number, p))
    if name in FULL_RECALL and r.matched_words < r.truth_words:
        r.problems.append("text recall %d/%d words; all must come through"
                          % (r.matched_words, r.truth_words))
    return r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", required=True)
    ap.add_argument("--corpus", required=True, help="the generated documents")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", nargs="*", help="document names to check")
    ap.add_argument("--pages-per-file", type=int, default=PAGES_PER_FILE,
                    help="pages of a document converted alone, at most (at least 2)")
    args = ap.parse_args()

    os.environ.setdefault("FONTCONFIG_FILE", os.path.abspath(READER_FONTS))
    sidecars = sorted(glob.glob(os.path.join(args.corpus, "*.json")))
    if not sidecars:
        print("skipped: no generated documents in %s" % args.corpus)
        return SKIP
    sidecars += FIXTURES
    missing = [p for p in ("abiword", "pandoc") if shutil.which(p) is None]
    if missing:
        print("FAIL: %s not installed (tools/setup.sh installs them)" % ", ".join(missing))
        return 1

    scratch = tempfile.mkdtemp(prefix="quendra-readers-")
    converter = Converter(args.quendra, scratch)
    jobs = []
    for path in sidecars:
        name = os.path.splitext(os.path.basename(path))[0]
        if args.only and name not in args.only:
            continue
        with open(path, encoding="utf-8") as f:
            sidecar = json.load(f)
        jobs.append((os.path.splitext(path)[0] + ".pdf", sidecar))
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda j: check_document(converter, j[0], j[1], scratch,
                                                     max(2, args.pages_per_file)),
                                    jobs))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    failed = False
    truth = matched = expected = found = links_expected = links_found = 0
    for r in results:
        recall = r.matched_words / r.truth_words if r.truth_words else 1.0
        line = "%-32s recall %.3f (%d/%d words)" % (r.name, recall, r.matched_words,
                                                   r.truth_words)
        if r.tables_expected:
            line += ", tables %d/%d" % (r.tables_found, r.tables_expected)
        if r.links_expected:
            line += ", links %d/%d" % (r.links_found, r.links_expected)
        if r.truth_words and recall < RECALL_NOTE:
            line += "  [below %.2f]" % RECALL_NOTE
        print(line)
        for n in r.notes:
            print("    " + n)
        for p in r.problems:
            print("    FAIL: " + p)
            failed = True
        truth += r.truth_words
        matched += r.matched_words
        expected += r.tables_expected
        found += r.tables_found
        links_expected += r.links_expected
        links_found += r.links_found
    pooled = matched / truth if truth else 1.0
    print("pooled recall %.4f (%d/%d words), goal %.2f" % (pooled, matched, truth, RECALL_GOAL))
    print("tables found %d of %d expected" % (found, expected))
    print("web links found %d of %d expected" % (links_found, links_expected))
    if pooled < RECALL_GOAL:
        print("pooled recall below the goal")
    if pooled < RECALL_FLOOR:
        print("FAIL: pooled recall below %.2f" % RECALL_FLOOR)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
