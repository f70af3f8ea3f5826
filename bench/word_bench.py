#!/usr/bin/python3
"""Word and text conversion speed of `quendra` beside MuPDF's renderer.

Converts the large generated documents with `quendra --to word` and `quendra --to text` and
renders them with `mutool draw -r 100` (the resolution of the Word target's graphics pass), each
three times, and prints per document and tool the best time per page and the peak memory.
Goal: Word at most 20 ms per page. Use the release build:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j3 --target quendra
    bench/word_bench.py --quendra build/release/app/quendra
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

DOCUMENTS = ("i1_long_text", "i2_mixed_30_pages")
ROUNDS = 3
WORD_GOAL_MS = 20.0


def measure(argv):
    """Runs a program once: (seconds, peak resident memory in MiB); exits on failure."""
    # The messages go to a file: a full pipe would stop the program.
    with tempfile.TemporaryFile() as messages:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=messages)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            messages.seek(0)
            err = messages.read(300).decode("utf-8", "replace")
            sys.exit("%s failed (%d): %s" % (" ".join(argv), child.returncode, err))
    return seconds, usage.ru_maxrss / 1024.0


def page_count(pdf):
    out = subprocess.run(["qpdf", "--show-npages", pdf], stdout=subprocess.PIPE, check=True)
    return int(out.stdout)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", default=os.path.join(here, "..", "build", "release", "app",
                                                      "quendra"))
    ap.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus",
                                                     "generated"))
    args = ap.parse_args()
    if not os.access(args.quendra, os.X_OK):
        sys.exit("no quendra at %s (build the release build first)" % args.quendra)
    mutool = shutil.which("mutool")

    scratch = tempfile.mkdtemp(prefix="quendra-word-bench-")
    worst_word = 0.0
    try:
        print("%-20s %-12s %10s %10s" % ("document", "tool", "ms/page", "peak MiB"))
        for name in DOCUMENTS:
            pdf = os.path.join(args.corpus, name + ".pdf")
            if not os.path.exists(pdf):
                sys.exit("no %s" % pdf)
            pages = page_count(pdf)
            tools = []
            for target in ("word", "text"):
                def argv(round_, target=target):
                    out = os.path.join(scratch, "%s-%s-%d" % (name, target, round_))
                    os.makedirs(out, exist_ok=True)
                    return [args.quendra, "--to", target, "--output-dir", out, pdf]
                tools.append(("quendra " + target, argv))
            if mutool:
                tools.append(("mutool draw", lambda round_: [mutool, "draw", "-q", "-r", "100",
                                                             "-F", "pnm", "-o", os.devnull,
                                                             pdf]))
            for label, argv in tools:
                runs = [measure(argv(r)) for r in range(ROUNDS)]
                best = min(t for t, _ in runs) * 1000.0 / pages
                peak = max(m for _, m in runs)
                print("%-20s %-12s %10.2f %10.1f" % (name, label, best, peak))
                if label == "quendra word":
                    worst_word = max(worst_word, best)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("Word: worst %.2f ms per page, goal %.0f: %s"
          % (worst_word, WORD_GOAL_MS, "met" if worst_word <= WORD_GOAL_MS else "NOT met"))


if __name__ == "__main__":
    main()
