#!/usr/bin/env python3
"""Checks an Office Open XML package (.pptx, .xlsx, .docx) the way a strict reader would.

Generic checks: the archive opens; every XML part is well-formed; "[Content_Types].xml" gives
every part a content type and names no missing part; every internal relationship target
exists; relationship ids are unique per part; every r:id, r:embed, r:link (and other attribute
in the relationships namespace) of a part names a relationship of that part.

--pptx adds presentation checks: slide size, font sizes, line widths and extents within the
schema's ranges; p:cNvPr ids unique on each slide; every table row covers the grid (one a:tc
per a:gridCol).

Prints one line per problem and exits 1 when there is any, else prints "ok" and exits 0.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("package")
    parser.add_argument("--pptx", action="store_true", help="presentation checks too")
    args = parser.parse_args()
    problems = []
    archive, trees = check_package(args.package, problems)
    if archive is not None and args.pptx:
        check_pptx(trees, problems)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
