#!/usr/bin/env python3
"""Compares the plain-text output of quendra with MuPDF's text on a folder of PDFs.

For each PDF of the folder (by default the real-world files of the shared corpus), the file is
converted with `quendra --to text` and with `mutool draw -F txt`; the words of both (runs of
non-blank characters) are compared as multisets, and the script prints per file the share of
mutool's words found in ours, then the mean over the files where mutool found words.

    tools/measure_text_vs_mutool.py [--program build/release/app/quendra]
        [--corpus /work/shared/corpus/pdfjs] [--tsv out.tsv] [--compare before.tsv]
        [--timeout 120]

With --tsv the per-file table is also written as tab-separated values (file, mutool words,
our words, share; the share is empty where mutool found no words or a program failed). With
--compare, a table written earlier is read and the files whose share changed by more than
0.05 are listed.

Passwords come from the folder's MANIFEST.tsv (its "password" column) when there is one.
"""
import argparse
import collections
import csv
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "release", "app", "quendra")
DEFAULT_CORPUS = "/work/shared/corpus/pdfjs"


def run(argv, timeout):
    """Runs an argument vector; True when it ended in time with exit status 0."""
    try:
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout, check=False)
    except (subprocess.TimeoutExpired, OSError):
        return False
    return done.returncode == 0


def words(text):
    return collections.Counter(text.split())


def ours(program, pdf, password, scratch, timeout):
    """Our words of the file, or None when the conversion failed."""
    out = os.path.join(scratch, "ours")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    argv = [program, "--to", "text", "--quiet", "--output-dir", out]
    if password:
        pw = os.path.join(scratch, "password")
        with open(pw, "w", encoding="utf-8") as f:
            f.write(password + "\n")
        argv += ["--user-password-file", pw]
    argv += ["--", pdf]
    if not run(argv, timeout):
        return None
    texts = [n for n in os.listdir(out) if n.endswith(".txt")]
    if len(texts) != 1:
        return None
    with open(os.path.join(out, texts[0]), "rb") as f:
        data = f.read()
    # Big-endian UTF-16; byte-order marks anywhere are no text.
    return words(data.decode("utf-16-be", errors="replace").replace("\ufeff", ""))


def theirs(mutool, pdf, password, scratch, timeout):
    """mutool's words of the file, or None when it failed."""
    out = os.path.join(scratch, "mutool.txt")
    if os.path.exists(out):
        os.remove(out)
    argv = [mutool, "draw", "-q", "-F", "txt", "-o", out]
    if password:
        argv += ["-p", password]
    argv += [pdf]
    if not run(argv, timeout) or not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        return words(f.read().decode("utf-8", errors="replace"))


def share(mine, reference):
    total = sum(reference.values())
    if not total:
        return None
    found = sum(min(n, mine[w]) for w, n in reference.items())
    return found / total


def passwords(corpus):
    path = os.path.join(corpus, "MANIFEST.tsv")
    result = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                if row.get("password"):
                    result[row["file"]] = row["password"]
    return result


def read_table(path):
    table = {}
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            table[row["file"]] = float(row["share"]) if row["share"] else None
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM, help="the quendra to measure")
    parser.add_argument("--mutool", default="mutool")
    parser.add_argument("--corpus", default=DEFAULT_CORPUS, help="folder of PDFs")
    parser.add_argument("--tsv", help="write the per-file table here")
    parser.add_argument("--compare", help="a table written earlier with --tsv")
    parser.add_argument("--timeout", type=float, default=120, help="seconds per program run")
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s" % program)
    known = passwords(args.corpus)
    files = sorted(n for n in os.listdir(args.corpus) if n.lower().endswith(".pdf"))
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in files:
            pdf = os.path.join(args.corpus, name)
            reference = theirs(args.mutool, pdf, known.get(name), scratch, args.timeout)
            mine = ours(program, pdf, known.get(name), scratch, args.timeout)
            value = share(mine, reference) if mine is not None and reference is not None else None
            rows.append((name, sum(reference.values()) if reference else 0,
                         sum(mine.values()) if mine is not None else -1, value))
            print("%-50s %7d %7d %s" % (name, rows[-1][1], rows[-1][2],
                                        "-" if value is None else "%.3f" % value), flush=True)

    scored = [r[3] for r in rows if r[3] is not None]
    mean = sum(scored) / len(scored) if scored else 0
    print("mean share of mutool's words found: %.4f over %d files" % (mean, len(scored)))

    if args.tsv:
        with open(args.tsv, "w", encoding="utf-8", newline="") as f:
            out = csv.writer(f, delimiter="\t", lineterminator="\n")
            out.writerow(["file", "mutool_words", "our_words", "share"])
            for name, reference, mine, value in rows:
                out.writerow([name, reference, mine, "" if value is None else "%.4f" % value])
    if args.compare:
        before = read_table(args.compare)
        print("files whose share changed by more than 0.05 (before -> after):")
        for name, _, _, value in rows:
            old = before.get(name)
            if old is None and value is None:
                continue
            if old is None or value is None or abs(value - old) > 0.05:
                print("  %-50s %s -> %s" % (name, "-" if old is None else "%.3f" % old,
                                            "-" if value is None else "%.3f" % value))


if __name__ == "__main__":
    main()
