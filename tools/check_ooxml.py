#!/usr/bin/env python3
"""Checks an Office Open XML package (.pptx, .xlsx, .docx) the way a strict reader would.

Generic checks: the archive opens; every XML part is well-formed; "[Content_Types].xml" gives
every part a content type and names no missing part; every internal relationship target
exists; relationship ids are unique per part; every r:id, r:embed, r:link (and other attribute
in the relationships namespace) of a part names a relationship of that part.

--pptx adds presentation checks: slide size, font sizes, line widths and extents within the
schema's ranges; p:cNvPr ids unique on each slide; every table row covers the grid (one a:tc
per a:gridCol).

--xlsx adds workbook checks: shared-string and style indices in range; rows and the cells of
each row ascend, each cell stands in its row and within the sheet's dimension; merged ranges
do not overlap.

Several packages of one kind may be given at once (each problem then starts with its package's
path). Prints one line per problem and exits 1 when there is any, else prints "ok" and exits 0.
"""
import argparse
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
P_NS = "http://schemas.openxmlformats.org/presentationml/2006/main"
S_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def q(ns, name):
    return "{%s}%s" % (ns, name)


def rels_path(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def source_of(rels):
    """The part a relationships part belongs to ("" for the package)."""
    folder, name = posixpath.split(rels)
    return posixpath.join(posixpath.dirname(folder), name[: -len(".rels")])


def check_package(path, problems):
    try:
        archive = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile) as e:
        problems.append("%s: not a ZIP archive (%s)" % (path, e))
        return None, {}
    names = [n for n in archive.namelist() if not n.endswith("/")]
    parts = set(names)
    trees = {}
    for name in names:
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                trees[name] = ET.fromstring(archive.read(name))
            except ET.ParseError as e:
                problems.append("%s: not well-formed: %s" % (name, e))

    types = trees.get("[Content_Types].xml")
    if types is None:
        problems.append("[Content_Types].xml is missing")
    else:
        defaults = {d.get("Extension", "").lower() for d in types.findall(q(CT_NS, "Default"))}
        overrides = {o.get("PartName", "") for o in types.findall(q(CT_NS, "Override"))}
        for override in sorted(overrides):
            if override.lstrip("/") not in parts:
                problems.append("[Content_Types].xml: override for missing part %s" % override)
        for name in sorted(parts - {"[Content_Types].xml"}):
            ext = name.rsplit(".", 1)[-1].lower() if "." in posixpath.basename(name) else ""
            if "/" + name not in overrides and ext not in defaults:
                problems.append("%s: no content type" % name)

    relationships = {}
    for name, tree in trees.items():
        if not name.endswith(".rels"):
            continue
        source = source_of(name)
        if source and source not in parts:
            problems.append("%s: relationships of missing part %s" % (name, source))
        ids = {}
        for rel in tree.findall(q(REL_NS, "Relationship")):
            rid = rel.get("Id", "")
            if rid in ids:
                problems.append("%s: relationship id %s twice" % (name, rid))
            ids[rid] = rel
            if rel.get("TargetMode") == "External":
                continue
            target = rel.get("Target", "")
            if target.startswith("/"):
                resolved = target.lstrip("/")
            else:
                resolved = posixpath.normpath(posixpath.join(posixpath.dirname(source), target))
            if resolved not in parts:
                problems.append("%s: %s targets missing part %s" % (name, rid, resolved))
        relationships[source] = ids

    for name, tree in trees.items():
        if name.endswith(".rels") or name == "[Content_Types].xml":
            continue
        ids = relationships.get(name, {})
        for element in tree.iter():
            for attribute, value in element.attrib.items():
                if attribute.startswith("{%s}" % R_NS) and value and value not in ids:
                    problems.append("%s: %s=\"%s\" names no relationship" %
                                    (name, attribute.split("}")[1], value))
    return archive, trees


def int_attribute(element, name, problems, where):
    value = element.get(name)
    if value is None:
        return None
    try:
        return int(value)
    except ValueError:
        problems.append("%s: %s=\"%s\" is not an integer" % (where, name, value))
        return None


def check_range(element, name, low, high, problems, where):
    value = int_attribute(element, name, problems, where)
    if value is not None and not (low <= value <= high):
        problems.append("%s: %s %s=%d outside %d..%d" %
                        (where, element.tag.split("}")[1], name, value, low, high))


def check_pptx(trees, problems):
    presentation = trees.get("ppt/presentation.xml")
    if presentation is None:
        problems.append("ppt/presentation.xml is missing")
    else:
        size = presentation.find(q(P_NS, "sldSz"))
        if size is None:
            problems.append("ppt/presentation.xml: no p:sldSz")
        else:
            for name in ("cx", "cy"):
                check_range(size, name, 914400, 51206400, problems, "ppt/presentation.xml")
    for name, tree in sorted(trees.items()):
        if not name.endswith(".xml") or not name.startswith("ppt/"):
            continue
        for tag in ("rPr", "endParaRPr", "defRPr"):
            for element in tree.iter(q(A_NS, tag)):
                check_range(element, "sz", 100, 400000, problems, name)
        for element in tree.iter(q(A_NS, "ln")):
            check_range(element, "w", 0, 20116800, problems, name)
        for element in tree.iter(q(A_NS, "ext")):
            for attribute in ("cx", "cy"):
                check_range(element, attribute, 0, 27273042316900, problems, name)
        if name.startswith("ppt/slides/slide"):
            seen = set()
            for element in tree.iter(q(P_NS, "cNvPr")):
                cid = element.get("id")
                if cid in seen:
                    problems.append("%s: p:cNvPr id %s twice" % (name, cid))
                seen.add(cid)
        for table in tree.iter(q(A_NS, "tbl")):
            columns = len(table.findall("%s/%s" % (q(A_NS, "tblGrid"), q(A_NS, "gridCol"))))
            for index, row in enumerate(table.findall(q(A_NS, "tr")), 1):
                cells = len(row.findall(q(A_NS, "tc")))
                if cells != columns:
                    problems.append("%s: table row %d has %d cells for %d grid columns" %
                                    (name, index, cells, columns))


def cell_position(ref):
    """(column, row) of a reference such as "AB12", or None."""
    letters = ref.rstrip("0123456789")
    digits = ref[len(letters):]
    if not letters or not digits or not letters.isalpha() or not letters.isupper():
        return None
    column = 0
    for ch in letters:
        column = column * 26 + ord(ch) - ord("A") + 1
    return column, int(digits)


def range_bounds(text):
    """((column, row), (column, row)) of "A1:C3" or of a single reference, or None."""
    ends = [cell_position(piece) for piece in text.split(":")]
    if len(ends) not in (1, 2) or None in ends:
        return None
    return ends[0], ends[-1]


def check_xlsx(trees, problems):
    strings = trees.get("xl/sharedStrings.xml")
    string_count = 0 if strings is None else len(strings.findall(q(S_NS, "si")))
    styles = trees.get("xl/styles.xml")
    xfs = None if styles is None else styles.find(q(S_NS, "cellXfs"))
    style_count = 0 if xfs is None else len(xfs.findall(q(S_NS, "xf")))
    if strings is not None:
        unique = int_attribute(strings, "uniqueCount", problems, "xl/sharedStrings.xml")
        if unique is not None and unique != string_count:
            problems.append("xl/sharedStrings.xml: uniqueCount %d for %d strings" %
                            (unique, string_count))
    for name, tree in sorted(trees.items()):
        if not name.startswith("xl/worksheets/") or not name.endswith(".xml"):
            continue
        dimension = tree.find(q(S_NS, "dimension"))
        bounds = range_bounds(dimension.get("ref", "")) if dimension is not None else None
        if bounds is None:
            problems.append("%s: no valid dimension" % name)
        last_row = 0
        for row in tree.iter(q(S_NS, "row")):
            r = int_attribute(row, "r", problems, name)
            if r is None or r <= last_row:
                problems.append("%s: row %s after row %d" % (name, row.get("r"), last_row))
                continue
            last_row = r
            last_column = 0
            for cell in row.findall(q(S_NS, "c")):
                position = cell_position(cell.get("r", ""))
                where = "%s: cell %s" % (name, cell.get("r"))
                if position is None or position[1] != r or position[0] <= last_column:
                    problems.append("%s out of order in row %d" % (where, r))
                    continue
                last_column = position[0]
                if bounds is not None and not (bounds[0][0] <= position[0] <= bounds[1][0] and
                                               bounds[0][1] <= position[1] <= bounds[1][1]):
                    problems.append("%s outside the dimension %s" % (where, dimension.get("ref")))
                style = int_attribute(cell, "s", problems, where)
                if style is not None and not (0 <= style < style_count):
                    problems.append("%s: style %d of %d" % (where, style, style_count))
                if cell.get("t") == "s":
                    value = cell.find(q(S_NS, "v"))
                    index = None
                    if value is not None:
                        try:
                            index = int(value.text or "")
                        except ValueError:
                            pass
                    if index is None or not (0 <= index < string_count):
                        problems.append("%s: string index %s of %d" %
                                        (where, None if value is None else value.text,
                                         string_count))
        merged = []
        for merge in tree.iter(q(S_NS, "mergeCell")):
            box = range_bounds(merge.get("ref", ""))
            if box is None or box[0][0] > box[1][0] or box[0][1] > box[1][1]:
                problems.append("%s: merged range %s is no range" % (name, merge.get("ref")))
                continue
            for other_ref, other in merged:
                if (box[0][0] <= other[1][0] and other[0][0] <= box[1][0] and
                        box[0][1] <= other[1][1] and other[0][1] <= box[1][1]):
                    problems.append("%s: merged ranges %s and %s overlap" %
                                    (name, other_ref, merge.get("ref")))
            merged.append((merge.get("ref"), box))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("package", nargs="+")
    parser.add_argument("--pptx", action="store_true", help="presentation checks too")
    parser.add_argument("--xlsx", action="store_true", help="workbook checks too")
    args = parser.parse_args()
    problems = []
    for package in args.package:
        found = []
        archive, trees = check_package(package, found)
        if archive is not None and args.pptx:
            check_pptx(trees, found)
        if archive is not None and args.xlsx:
            check_xlsx(trees, found)
        # With several packages each problem names its package.
        prefix = package + ": " if len(args.package) > 1 else ""
        problems.extend(prefix + problem for problem in found)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
