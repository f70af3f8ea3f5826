#!/usr/bin/python3
"""Counts the instructions of `quendra --to text` against `mutool draw -F txt` (valgrind's
callgrind, in one run) on a document whose objects are read in turn from two object streams,
and prints the counts and their ratio (ours / mutool's). Goal: a ratio near the one of ordinary
documents, not one that grows with the page count.

    bench/objstm_bench.py [--quendra build/release/app/quendra] [--baseline OTHER_QUENDRA]
        [--pages 1500] [PDF...]

The document (made when no PDF is given) has one page of text per page; every page dictionary
and the widths of its font lie in one object stream, the page's font and its descriptor in a
second one, so that reading a page's text goes back and forth between the two. With
--baseline, a second build of the program is counted too (say, one without a change).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def object_stream(objects):
    """The body of a compressed object stream holding objects [(number, text)]."""
    header, data = [], b""
    for number, text in objects:
        header.append(b"%d %d" % (number, len(data)))
        data += text + b"\n"
    head = b" ".join(header) + b"\n"
    packed = zlib.compress(head + data)
    return (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (len(objects), len(head), len(packed)) + packed + b"\nendstream")


def alternating_pdf(pages):
    """A document of `pages` pages whose objects alternate between two object streams."""
    widths = b"[" + b" ".join(b"556" for _ in range(32, 127)) + b"]"
    # numbers: 1 catalog, 2 page tree, 3 stream A, 4 stream B, then per page i (from 0)
    # 10 + 5i page, +1 font, +2 widths, +3 descriptor, +4 content
    in_a = [(1, b"<< /Type /Catalog /Pages 2 0 R >>")]
    in_b = []
    in_file = []
    kids = []
    for i in range(pages):
        page, font, wid, desc, content = (10 + 5 * i + k for k in range(5))
        kids.append(b"%d 0 R" % page)
        in_a.append((page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                           b"<< /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (font, content)))
        in_a.append((wid, widths))
        in_b.append((font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                           b"/LastChar 126 /Widths %d 0 R /FontDescriptor %d 0 R >>" % (wid, desc)))
        in_b.append((desc, b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
                           b"/FontBBox [-166 -225 1000 931] /ItalicAngle 0 /Ascent 718 "
                           b"/Descent -207 /CapHeight 718 /StemV 88 >>"))
        text = b"BT /F1 12 Tf 72 700 Td (Page %d of the alternating document) Tj ET" % (i + 1)
        in_file.append((content, b"<< /Length %d >>\nstream\n" % len(text) + text +
                        b"\nendstream"))
    in_a.append((2, b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages))
    in_file = [(3, object_stream(in_a)), (4, object_stream(in_b))] + in_file

    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    rows = {}
    for number, body in in_file:
        rows[number] = (1, len(out), 0)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    for stream, objects in ((3, in_a), (4, in_b)):
        for index, (number, _) in enumerate(objects):
            rows[number] = (2, stream, index)
    size = max(rows) + 2
    xref_number = size - 1
    rows[xref_number] = (1, len(out), 0)
    entries = b""
    for n in range(size):
        kind, field2, field3 = rows.get(n, (0, 0, 65535 if n == 0 else 0))
        entries += bytes([kind]) + field2.to_bytes(4, "big") + field3.to_bytes(2, "big")
    xref_at = len(out)
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n"
            % (xref_number, size, len(entries)) + entries + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    return out


def instructions(argv):
    """Instructions callgrind counts for argv (its output discarded); exits on a failure."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False,
                          timeout=3600)
    found = re.search(rb"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or not found:
        sys.exit("failed (status %d): %s\n%s" % (done.returncode, " ".join(argv),
                                                  done.stderr.decode(errors="replace")[-2000:]))
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quendra", default=os.path.join(ROOT, "build", "release", "app", "quendra"))
    parser.add_argument("--baseline", help="another build of quendra, counted too")
    parser.add_argument("--mutool", default=shutil.which("mutool") or "/usr/bin/mutool")
    parser.add_argument("--pages", type=int, default=1500)
    parser.add_argument("pdfs", nargs="*")
    args = parser.parse_args()
    if not shutil.which("valgrind"):
        sys.exit("valgrind not found (tools/setup.sh installs it)")
    programs = [("quendra", args.quendra)]
    if args.baseline:
        programs.append(("baseline", args.baseline))
    for _, program in programs + [("mutool", args.mutool)]:
        if not os.access(program, os.X_OK):
            sys.exit("not found: %s" % program)
    with tempfile.TemporaryDirectory(prefix="objstm-bench.") as scratch:
        pdfs = args.pdfs
        if not pdfs:
            path = os.path.join(scratch, "alternating.pdf")
            with open(path, "wb") as f:
                f.write(alternating_pdf(args.pages))
            pdfs = [path]
        for pdf in pdfs:
            theirs = instructions([args.mutool, "draw", "-q", "-F", "txt", "-o",
                                   os.path.join(scratch, "mutool.txt"), pdf])
            print("%s: mutool %d instructions" % (os.path.basename(pdf), theirs))
            for name, program in programs:
                out = os.path.join(scratch, name)
                os.makedirs(out, exist_ok=True)
                ours = instructions([program, "--to", "text", "--quiet", "--output-dir", out, pdf])
                print("  %-8s %14d instructions, ratio %.2f" % (name, ours, ours / theirs))
                for entry in os.listdir(out):
                    os.remove(os.path.join(out, entry))


if __name__ == "__main__":
    main()
