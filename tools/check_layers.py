#!/usr/bin/env python3
"""Checks that every source folder includes only from the folders its line of the layer table
(tools/layers.txt) names: itself, and the folders below it that the line allows.

    python3 tools/check_layers.py [--root DIR] [--link-lines BUILD_DIR]

Every `#include "..."` of the .h and .cpp files in the table's folders is read. An include
"folder/File.h" is checked against the including folder's line; an include without a folder
part names a file of the same folder. Each offending include is printed as
"file:line: includes folder/File.h: base may include only from ..." and the exit status is 1.

With --link-lines, the link lines of the build folder's build.ninja are read as well: a library
named twice on one line is reported the same way.
"""
import argparse
import os
import re
import sys

TABLE = os.path.join('tools', 'layers.txt')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def read_table(path):
    """The table as {folder: (floor, set of folders it may include from)}."""
    floors = {}
    lines = {}
    with open(path, encoding='utf-8') as f:
        for number, text in enumerate(f, 1):
            text = text.split('#', 1)[0].strip()
            if not text:
                continue
            m = re.fullmatch(r'(\d+)\s+([A-Za-z0-9_]+):\s*(.*)', text)
            if not m:
                raise ValueError('%s:%d: expected "floor folder: from ..."' % (path, number))
            folder = m.group(2)
            if folder in floors:
                raise ValueError('%s:%d: %s appears twice' % (path, number, folder))
            floors[folder] = int(m.group(1))
            lines[folder] = (number, m.group(3).split())
    table = {}
    for folder, (number, names) in lines.items():
        if names == ['below']:
            allowed = {f for f, floor in floors.items() if floor < floors[folder]}
        else:
            for name in names:
                if name not in floors:
                    raise ValueError('%s:%d: %s is not in the table' % (path, number, name))
                if floors[name] > floors[folder]:
                    raise ValueError('%s:%d: %s lies above %s' % (path, number, name, folder))
            allowed = set(names)
        table[folder] = (floors[folder], allowed)
    return table


def allowed_text(folder, table):
    allowed = sorted(table[folder][1], key=lambda f: (table[f][0], f))
    return ', '.join(['itself'] + [f + '/' for f in allowed])


# Top-level folders that hold no library: they may include from any folder.
OUTSIDE_TABLE = {'tests', 'fuzz', 'bench', 'tools', 'resources', 'build'}


def check_includes(root, table):
    problems = []
    for name in sorted(os.listdir(root)):
        if (name not in table and name not in OUTSIDE_TABLE and not name.startswith('.') and
                os.path.exists(os.path.join(root, name, 'CMakeLists.txt'))):
            problems.append('%s/: a source folder without a line in %s' % (name, TABLE))
    for folder in sorted(table):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m:
                            continue
                        target = m.group(1)
                        if '/' not in target:
                            continue
                        other = target.split('/', 1)[0]
                        if other == folder:
                            continue
                        if other not in table:
                            problems.append('%s:%d: %s/ includes %s: %s/ is no folder of the layer '
                                            'table' % (shown, number, folder, target, other))
                        elif other not in table[folder][1]:
                            floor, other_floor = table[folder][0], table[other][0]
                            how = ('upward' if other_floor > floor else
                                   'sideways' if other_floor == floor else 'not on its line')
                            problems.append('%s:%d: %s/ (floor %d) includes %s from %s/ (floor %d), '
                                            '%s; %s/ may include only from %s' %
                                            (shown, number, folder, floor, target, other,
                                             other_floor, how, folder, allowed_text(folder, table)))
    return problems


def check_link_lines(build_dir):
    """Libraries named twice on one link line of build.ninja."""
    problems = []
    path = os.path.join(build_dir, 'build.ninja')
    target = None
    with open(path, encoding='utf-8') as f:
        for text in f:
            if text.startswith('build '):
                target = text[6:].split(':', 1)[0]
            m = re.match(r'\s+LINK_LIBRARIES = (.*)', text)
            if not m:
                continue
            seen = set()
            for item in m.group(1).split():
                if not item.endswith(('.a', '.so')) or '/' not in item:
                    continue
                if item in seen:
                    problems.append('%s: link line of %s names %s twice' % (path, target, item))
                seen.add(item)
    return problems


def main():
    parser = argparse.ArgumentParser(description='Checks the includes against the layer table.')
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..'),
                        help='source tree (default: the one holding this script)')
    parser.add_argument('--link-lines', metavar='BUILD_DIR',
                        help='also check the link lines of this Ninja build folder')
    args = parser.parse_args()
    root = os.path.normpath(args.root)
    try:
        table = read_table(os.path.join(root, TABLE))
    except (OSError, ValueError) as e:
        print('check_layers: %s' % e, file=sys.stderr)
        return 2
    problems = check_includes(root, table)
    if args.link_lines:
        problems += check_link_lines(args.link_lines)
    for p in problems:
        print(p)
    if problems:
        print('check_layers: %d problem(s)' % len(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
