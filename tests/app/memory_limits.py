#!/usr/bin/python3
"""The program under an address-space limit: a file that runs out of memory fails alone.

    memory_limits.py --quendra PROGRAM [--keep DIR]

For every target (Excel in both modes) and limits of 90, 120 and 200 MB (RLIMIT_AS of the child), the list
path500k.pdf (one stroked path of 500,000 segments, tests/data/memory) then twopages.pdf is
converted in one run. Checked:
- the run ends by itself (no signal) with status 1 when a file failed, 0 when both converted;
- path500k.pdf either converts or its result line reads "path500k.pdf: error (out of memory)";
- twopages.pdf, after it, always converts, and its output is whole (a rich-text document, a
  workbook or presentation that unzips, a site with its index, two page images, its text);
- the output folder holds the outputs of the converted files and nothing else (no temporary
  output), and the support folder and the temporary directory hold no work folder;
- standard error holds nothing (no "Out of memory" of a program that ended, no terminate).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import argparse
import concurrent.futures
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "memory")
LIMITS_MB = (90, 120, 200)
# target option, output name of a title, and the check of twopages.pdf's output
TARGETS = [
    ("text", "{}.txt"),
    ("word", "{}.doc"),
    ("excel", "{}.xlsx"),
    ("excel-table", "{}.xlsx"),
    ("ppt", "{}.pptx"),
    ("html", "{}_html"),
    ("image", "{}_image"),
]
TIMEOUT = 300


def whole(target, path):
    """Why the output of twopages.pdf at path is not whole; "" when it is."""
    if not os.path.exists(path):
        return "missing"
    if target == "text":
        text = open(path, "rb").read().decode("utf-16")
        return "" if "Its second page converts too" in text else "text missing"
    if target == "word":
        return "" if open(path, "rb").read(5) == b"{\\rtf" else "not rich text"
    if target in ("excel", "excel-table", "ppt"):
        try:
            with zipfile.ZipFile(path) as z:
                return "" if z.testzip() is None else "damaged member"
        except zipfile.BadZipFile as e:
            return "not a zip: %s" % e
    if target == "html":
        return "" if os.path.isfile(os.path.join(path, "index.html")) else "no index.html"
    pngs = [n for n in os.listdir(path) if n.endswith(".png")]
    return "" if len(pngs) == 2 else "%d page images" % len(pngs)


def run_case(quendra, target, limit_mb, scratch):
    """The failures of one run, as text lines."""
    out = os.path.join(scratch, "out")
    data = os.path.join(scratch, "data")
    tmp = os.path.join(scratch, "tmp")
    for folder in (out, data, tmp):
        os.makedirs(folder)
    sources = []
    for name in ("path500k.pdf", "twopages.pdf"):
        shutil.copy(os.path.join(DATA, name), os.path.join(scratch, name))
        sources.append(os.path.join(scratch, name))
    limit = limit_mb * 1000 * 1000

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    env = dict(os.environ, XDG_DATA_HOME=data, TMPDIR=tmp)
    try:
        options = ["--to", "excel", "--excel-mode", "table"] if target == "excel-table" else [
            "--to", target]
        run = subprocess.run([quendra] + options + ["--output-dir", out] + sources,
                             env=env, preexec_fn=limited, capture_output=True, text=True,
                             timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return ["did not end within %d s" % TIMEOUT]
    failures = []
    if run.returncode not in (0, 1):
        failures.append("exit status %d" % run.returncode)
    if run.stderr:
        failures.append("standard error: %r" % run.stderr[:300])
    results = {}
    for line in run.stdout.splitlines():
        name, _, rest = line.partition(": ")
        if not rest.endswith("%") and "% (page" not in rest:
            results[name] = rest
    big = results.get("path500k.pdf", "")
    pattern = TARGETS_BY_NAME[target]
    expected = set()
    if big == "error (out of memory)":
        if run.returncode != 1:
            failures.append("path500k.pdf failed, yet exit status %d" % run.returncode)
    elif big.startswith(pattern.format("path500k") + " ("):
        expected.add(pattern.format("path500k"))
    else:
        failures.append("path500k.pdf: %r" % big)
    small = results.get("twopages.pdf", "")
    if not small.startswith(pattern.format("twopages") + " ("):
        failures.append("twopages.pdf: %r" % small)
    else:
        expected.add(pattern.format("twopages"))
        why = whole(target, os.path.join(out, pattern.format("twopages")))
        if why:
            failures.append("twopages.pdf's output is not whole: " + why)
    if expected and run.returncode == 0 and big == "error (out of memory)":
        failures.append("a failed file, yet exit status 0")
    left = sorted(set(os.listdir(out)) - expected)
    if left:
        failures.append("left in the output folder: %s" % left)
    # The programs' support folders hold their log and nothing else.
    work = [os.path.join(support, n) for support in os.listdir(data)
            for n in os.listdir(os.path.join(data, support)) if n != "log"]
    work += os.listdir(tmp)
    if work:
        failures.append("work folders left: %s" % sorted(work))
    return failures


TARGETS_BY_NAME = dict(TARGETS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quendra", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    failures = []
    base = args.keep or tempfile.mkdtemp(prefix="quendra-memory-")
    cases = [(target, limit) for target, _ in TARGETS for limit in LIMITS_MB]

    def check(case):
        target, limit = case
        scratch = os.path.join(base, "%s-%d" % case)
        return ["%s under %d MB: %s" % (target, limit, failure)
                for failure in run_case(args.quendra, target, limit, scratch)]

    try:
        # Three runs at a time: those that fill 200 MB take a while before they fail.
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            for found in pool.map(check, cases):
                failures += found
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
