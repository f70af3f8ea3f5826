#!/usr/bin/python3
"""Measures table detection on the generated documents against their JSON sidecars.

Runs bench/table_dump (built with -DQUENDRA_BENCH=ON) on every generated PDF that has a
sidecar, with the sidecar's passwords, and prints per file and in total, split by how the
truth tables are ruled ("rules"): truth cells, detected cells, matched cells (all four edges
within 2 points, one to one), precision, recall, and matched cells with the right text.
Vertically merged cells, which the model stores as one piece per row, are joined first.
Files the program refuses (damaged, unsupported encryption) are skipped.

    python3 tools/measure_tables.py [--dump build/release/bench/table_dump]
                                    [--corpus ../shared/corpus/generated]
"""

import argparse
import collections
import json
import os
import subprocess
import sys

TOLERANCE = 2.0
REFUSED = 2
UNAVAILABLE = 3


def truth_cells(table):
    """The cells of a sidecar table as (left, top, right, bottom, text)."""
    cols, rows = table["column_edges"], table["row_edges"]
    spans = {(m["row"], m["col"]): (m["rowspan"], m["colspan"]) for m in table.get("merged", [])}
    covered = set()
    for (r, c), (rs, cs) in spans.items():
        for i in range(r, r + rs):
            for j in range(c, c + cs):
                if (i, j) != (r, c):
                    covered.add((i, j))
    cells = []
    for r in range(table["rows"]):
        for c in range(table["cols"]):
            if (r, c) in covered:
                continue
            rs, cs = spans.get((r, c), (1, 1))
            text = table["cells"][r][c] or ""
            cells.append((cols[c], rows[r], cols[c + cs], rows[r + rs], text))
    return cells


def detected_cells(table):
    """The cells of a dumped table with merge pieces joined, as (x0, y0, x1, y1, text)."""
    joined = []
    for cell in table["cells"]:
        if cell["mergeContinue"]:
            for j in joined:
                if j[0] == cell["x0"] and j[2] == cell["x1"] and j[3] == cell["y0"]:
                    j[3] = cell["y1"]
                    break
            else:
                joined.append([cell["x0"], cell["y0"], cell["x1"], cell["y1"],
                               " ".join(cell["texts"])])
            continue
        joined.append([cell["x0"], cell["y0"], cell["x1"], cell["y1"], " ".join(cell["texts"])])
    return [tuple(j) for j in joined]


def normal(text):
    return " ".join(text.split())


def overlap(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    return w * h if w > 0 and h > 0 else 0


def measure_page(truth_page, dumped_page, counts):
    """Adds the page's figures to counts[rules] = Counter."""
    truth_tables = truth_page.get("tables", []) if truth_page else []
    boxes = [t["bbox"] for t in truth_tables]
    truth = []  # (cell, rules)
    for t in truth_tables:
        truth += [(c, t["rules"]) for c in truth_cells(t)]
    detected = []  # (cell, rules of the truth table it lies on, or "no truth table")
    for t in dumped_page.get("tables", []) if dumped_page else []:
        if not t["valid"]:
            continue
        box = (t["x"], t["y"], t["x"] + t["width"], t["y"] + t["height"])
        best, rules = 0, "no truth table"
        for tt, b in zip(truth_tables, boxes):
            o = overlap(box, b)
            if o > best:
                best, rules = o, tt["rules"]
        detected += [(c, rules) for c in detected_cells(t)]
    for _, rules in truth:
        counts[rules]["truth"] += 1
    for _, rules in detected:
        counts[rules]["detected"] += 1
    used = [False] * len(detected)
    for cell, rules in truth:
        for i, (d, _) in enumerate(detected):
            if used[i] or any(abs(d[k] - cell[k]) > TOLERANCE for k in range(4)):
                continue
            used[i] = True
            counts[rules]["matched"] += 1
            if normal(d[4]) == normal(cell[4]):
                counts[rules]["text"] += 1
            break


def ratio(a, b):
    return "%.3f" % (a / b) if b else "-"


def row(name, rules, c):
    return "%-34s %-22s %6d %8d %7d %9s %6s %5d" % (
        name, rules, c["truth"], c["detected"], c["matched"], ratio(c["matched"], c["detected"]),
        ratio(c["matched"], c["truth"]), c["text"])


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dump", default=os.path.join(root, "build/release/bench/table_dump"))
    parser.add_argument("--corpus", default=os.path.join(root, "../shared/corpus/generated"))
    args = parser.parse_args()
    if not os.path.isfile(args.dump):
        sys.exit("no %s: build it with -DQUENDRA_BENCH=ON" % args.dump)

    header = "%-34s %-22s %6s %8s %7s %9s %6s %5s" % (
        "file", "rules", "truth", "detected", "matched", "precision", "recall", "text")
    print(header)
    totals = collections.defaultdict(collections.Counter)
    for name in sorted(os.listdir(args.corpus)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(args.corpus, name), encoding="utf-8") as f:
            sidecar = json.load(f)
        pdf = os.path.join(args.corpus, sidecar.get("file", name[:-5] + ".pdf"))
        if not os.path.isfile(pdf):
            continue
        command = [args.dump, pdf]
        password = sidecar.get("password")
        if isinstance(password, dict):
            command += ["--owner", password.get("owner") or "", "--user", password.get("user") or ""]
        elif isinstance(password, str):
            command += ["--user", password]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode == REFUSED:
            print("%-34s refused, skipped" % os.path.basename(pdf))
            continue
        if result.returncode == UNAVAILABLE:
            sys.exit("%s: %s" % (os.path.basename(pdf),
                                 result.stderr.decode("utf-8", "replace").strip()))
        if result.returncode != 0:
            sys.exit("%s: table_dump ended with status %d" % (pdf, result.returncode))
        # The renderer names the shading fills it runs on standard output, before the JSON.
        text = result.stdout.decode("utf-8", "replace")
        start = text.find("\n{")
        dumped = json.loads(text if text.startswith("{") else text[start + 1:])
        truth_pages = {p["number"]: p for p in sidecar.get("pages", [])}
        dumped_pages = {p["page"]: p for p in dumped["pages"]}
        counts = collections.defaultdict(collections.Counter)
        for number in sorted(set(truth_pages) | set(dumped_pages)):
            measure_page(truth_pages.get(number), dumped_pages.get(number), counts)
        if not counts:
            print(row(os.path.basename(pdf), "-", collections.Counter()))
        for rules in sorted(counts):
            print(row(os.path.basename(pdf), rules, counts[rules]))
            totals[rules].update(counts[rules])
    print()
    overall = collections.Counter()
    for rules in sorted(totals):
        print(row("total", rules, totals[rules]))
        overall.update(totals[rules])
    print(row("total", "all", overall))


if __name__ == "__main__":
    main()
