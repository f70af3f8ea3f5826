#!/usr/bin/env python3
"""Makes the document-layer test fixtures in tests/data/document/.

A hand-written base document (a page tree with inherited boxes and rotations,
an outline and an info string) is turned by qpdf into its variants: object
and cross-reference streams and RC4/AES encryption. A few structures qpdf does
not write (hybrid files, unfiltered cross-reference and object streams,
incremental updates, junk before the header, renumbered subsections, a
damaged table) are written here directly.

fixtures.tsv lists for every file: the page count qpdf reports
(--show-npages, with the password when one is needed; for the one file qpdf
cannot read, the renumbered table, the number of pages the tree defines), the user and owner
passwords ('-' for none) and the expected error code of opening ('0' opens).
tree.expected lists the boxes and rotation of every page of the base tree as
this generator defines them.
"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "document")

CONTENT = b"BT /F1 12 Tf 72 700 Td (Hello from page %d) Tj ET"


def tree_objects():
    """Object number -> body of the base document."""
    o = {}
    o[1] = b"<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>"
    o[2] = (b"<< /Type /Pages /Kids [3 0 R 4 0 R 10 0 R] /Count 4 /MediaBox [0 0 612 792]"
            b" /Rotate 90 /Resources << /Font << /F1 30 0 R >> >> >>")
    o[3] = b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"
    o[4] = b"<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 /CropBox [10 10 400 500] >>"
    o[6] = b"<< /Type /Page /Parent 4 0 R /MediaBox [612 792 0 0] /Rotate -90 /Contents 8 0 R >>"
    o[7] = b"<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 400] /Rotate 450 /Contents 9 0 R >>"
    o[10] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 500 0] /TrimBox [1 2 3 4]"
             b" /Rotate 90.5 /Contents 11 0 R >>")
    o[20] = b"<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>"
    o[21] = b"<< /Title (Intro) /Parent 20 0 R /Next 22 0 R /Dest [3 0 R /Fit] /Count -3 >>"
    o[22] = b"<< /Title <FEFF00410042> /Parent 20 0 R /Prev 21 0 R /Dest [6 0 R /Fit] /Count 2 >>"
    o[30] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    o[31] = b"<< /Title (Secret title) /Producer (fixture generator) >>"
    for num, page in ((5, 1), (8, 2), (9, 3), (11, 4)):
        data = CONTENT % page
        o[num] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    return o


# page: media box, crop box, trim box, rotate (as the page tree defines them)
TREE_EXPECTED = [
    (1, (0, 0, 612, 792), (0, 0, 612, 792), (0, 0, 612, 792), 90),
    (2, (0, 0, 612, 792), (10, 10, 400, 500), (10, 10, 400, 500), 270),
    (3, (0, 0, 300, 400), (10, 10, 400, 500), (10, 10, 400, 500), 90),
    (4, (0, 0, 612, 792), (0, 0, 612, 792), (1, 2, 3, 4), 90),
]


def write_classic(objs, header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", trailer_extra=b"", prefix=b""):
    """A file with one classic table; returns its bytes. Offsets count from the header."""
    out = bytearray(header)
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        if num in offsets:
            out += b"%010d 00000 n \n" % offsets[num]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, trailer_extra, xref)
    return prefix + bytes(out)


def xref_stream_entry(kind, field2, field3):
    return bytes([kind]) + field2.to_bytes(2, "big") + bytes([field3])


def write_streams(objs, in_objstm, hybrid=False):
    """Objects in `in_objstm` go into one unfiltered object stream, the rest are
    direct; the table is an unfiltered cross-reference stream (W 1 2 1). With
    `hybrid` the direct objects also get a classic table whose trailer names the
    stream through XRefStm (and the stream lists only the compressed objects)."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    objstm_num = max(objs) + 1
    xref_num = objstm_num + 1
    for num in sorted(objs):
        if num in in_objstm:
            continue
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    header = b""
    body = b""
    members = sorted(in_objstm)
    for num in members:
        header += b"%d %d " % (num, len(body))
        body += objs[num] + b"\n"
    data = header + body
    offsets[objstm_num] = len(out)
    out += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" %
            (objstm_num, len(members), len(header), len(data)) + data + b"\nendstream\nendobj\n")
    size = xref_num + 1
    entries = b""
    for num in range(size):
        if num in members:
            entries += xref_stream_entry(2, objstm_num, members.index(num))
        elif num in offsets and not hybrid:
            entries += xref_stream_entry(1, offsets[num], 0)
        elif num == xref_num and not hybrid:
            entries += xref_stream_entry(1, len(out), 0)
        elif num == 0:
            entries += xref_stream_entry(0, 0, 255)
        else:
            # In a hybrid file the classic table holds these; a free entry here
            # must not hide them. Index restricts the stream to the members.
            entries += xref_stream_entry(0, 0, 0)
    xref_off = len(out)
    if hybrid:
        sub = b"".join(xref_stream_entry(2, objstm_num, members.index(n)) for n in members)
        index = b"".join(b"%d 1 " % n for n in members)
        out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 2 1] /Index [%s] /Length %d >>\nstream\n" %
                (xref_num, objstm_num + 1, index.strip(), len(sub)) + sub +
                b"\nendstream\nendobj\n")
        classic = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (objstm_num + 1)
        for num in range(1, objstm_num + 1):
            if num in offsets:
                out += b"%010d 00000 n \n" % offsets[num]
            else:
                out += b"0000000000 65535 f \n"
        out += b"trailer\n<< /Size %d /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (
            objstm_num + 1, xref_off, classic)
    else:
        out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 2 1] /Root 1 0 R /Length %d >>\nstream\n" %
                (xref_num, size, len(entries)) + entries + b"\nendstream\nendobj\n")
        out += b"startxref\n%d\n%%%%EOF\n" % xref_off
    return bytes(out)


def incremental(objs):
    """The base file plus an update that redefines page 1 (media box 0 0 100 200)
    and the info dictionary, with its own trailer and a Prev link."""
    base = write_classic(objs, trailer_extra=b" /Info 31 0 R")
    prev = int(base.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    out = bytearray(base)
    off3 = len(out)
    out += b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Contents 5 0 R >>\nendobj\n"
    off31 = len(out)
    out += b"31 0 obj\n<< /Title (Updated title) >>\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n31 1\n%010d 00000 n \n" % (off3, off31)
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 31 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        max(objs) + 1, prev, xref)
    return bytes(out)


def renumbered(objs):
    """A table whose first subsection starts at 1 but holds the free entry 0."""
    data = write_classic(objs)
    return data.replace(b"xref\n0 %d\n" % (max(objs) + 1), b"xref\n1 %d\n" % (max(objs) + 1), 1)


def damaged(objs):
    """Wrong startxref offset and a stream whose Length is too short."""
    data = write_classic(objs)
    head, tail = data.rsplit(b"startxref\n", 1)
    data = head + b"startxref\n" + b"%d" % (len(head) - 40) + b"\n%%EOF\n"
    return data.replace(b"<< /Length %d >>" % len(CONTENT % 1), b"<< /Length 20 >>", 1)


def qpdf(*args, check=True):
    return subprocess.run(["qpdf", "--allow-weak-crypto"] + list(args), check=check,
                          capture_output=True, text=True)


def npages(path, password):
    args = ["--show-npages", path]
    if password != "-":
        args.insert(0, "--password=" + password)
    r = subprocess.run(["qpdf"] + args, capture_output=True, text=True)
    if r.returncode in (0, 3):
        return r.stdout.strip()
    # qpdf cannot read the renumbered table; the tree itself has this many pages.
    return str(len(TREE_EXPECTED))


def main():
    os.makedirs(OUT, exist_ok=True)
    objs = tree_objects()
    files = {}
    files["classic.pdf"] = write_classic(objs, trailer_extra=b" /Info 31 0 R")
    files["junk_prefix.pdf"] = write_classic(objs, prefix=b"J" * 599 + b"\n")
    files["stream_table.pdf"] = write_streams(objs, {2, 3, 4, 6, 7, 10, 20, 21, 22, 30})
    files["hybrid.pdf"] = write_streams(objs, {6, 7, 21, 22}, hybrid=True)
    files["incremental.pdf"] = incremental(objs)
    files["renumbered.pdf"] = renumbered(objs)
    files["damaged.pdf"] = damaged(objs)
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)

    base = os.path.join(OUT, "classic.pdf")
    rows = [("classic.pdf", "-", "-", "0"), ("junk_prefix.pdf", "-", "-", "0"),
            ("stream_table.pdf", "-", "-", "0"), ("hybrid.pdf", "-", "-", "0"),
            ("incremental.pdf", "-", "-", "0"), ("renumbered.pdf", "-", "-", "0"),
            ("damaged.pdf", "-", "-", "0")]
    variants = [
        # name, qpdf arguments, user, owner, expected error
        ("objstm.pdf", ["--object-streams=generate"], "-", "-", "0"),
        ("rc4_r2_40.pdf", ["--encrypt", "user", "owner", "40", "--"], "user", "owner", "0"),
        ("rc4_r2_40_empty.pdf", ["--encrypt", "", "owner", "40", "--"], "", "owner", "0"),
        ("rc4_r3_128.pdf", ["--encrypt", "user", "owner", "128", "--use-aes=n", "--"],
         "user", "owner", "0"),
        ("rc4_r3_128_empty.pdf", ["--encrypt", "", "owner", "128", "--use-aes=n", "--"],
         "", "owner", "0"),
        ("rc4_r3_long_owner.pdf", ["--encrypt", "u", "0123456789012345678901234567890123456789",
                                   "128", "--use-aes=n", "--"],
         "u", "0123456789012345678901234567890123456789", "0"),
        ("rc4_v4.pdf", ["--encrypt", "user", "owner", "128", "--use-aes=n", "--force-V4", "--"],
         "user", "owner", "0"),
        ("rc4_r3_objstm.pdf", ["--object-streams=generate", "--encrypt", "user", "owner", "128",
                               "--use-aes=n", "--"], "user", "owner", "0"),
        ("aes_128.pdf", ["--encrypt", "user", "owner", "128", "--use-aes=y", "--"],
         "user", "owner", "4"),
    ]
    for name, args, user, owner, err in variants:
        dst = os.path.join(OUT, name)
        # qpdf cannot combine a deterministic ID with encryption.
        fixed_id = [] if "--encrypt" in args else ["--deterministic-id"]
        qpdf("--compress-streams=n", *fixed_id, *args, base, dst)
        rows.append((name, user, owner, err))

    with open(os.path.join(OUT, "fixtures.tsv"), "w") as f:
        f.write("# file\tpages\tuser\towner\terror\n")
        for name, user, owner, err in rows:
            pw = owner if owner != "-" else user
            pages = npages(os.path.join(OUT, name), pw if pw != "" else "-")
            f.write("%s\t%s\t%s\t%s\t%s\n" % (name, pages, user if user != "" else "''",
                                              owner, err))
    with open(os.path.join(OUT, "tree.expected"), "w") as f:
        f.write("# page media(x1 y1 x2 y2) crop(x1 y1 x2 y2) trim(x1 y1 x2 y2) rotate\n")
        for page, media, crop, trim, rot in TREE_EXPECTED:
            f.write(" ".join(str(v) for v in (page,) + media + crop + trim + (rot,)) + "\n")


if __name__ == "__main__":
    main()
