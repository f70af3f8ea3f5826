#!/usr/bin/python3
"""Times the conversion's graphics pass (bench/graphics_pass) against mutool on whole files.

    python3 tools/bench_graphics_pass.py [--runs N] [--program PATH] [FILE.pdf ...]

Both draw every page at 100 dpi into a Netpbm stream written to /dev/null:
    graphics_pass FILE /dev/null
    mutool draw -r 100 -F ppm -o /dev/null FILE
The two alternate within one run; the medians of the wall times, the peak resident memory of
each and the ratio ours / mutool are printed per file (goal: at most 1.0). The program comes
from a Release build with -DQUENDRA_BENCH=ON (default build/bench/bench/graphics_pass). Files
default to i1_long_text.pdf and i2_mixed_30_pages.pdf of ../shared/corpus/generated/, and
soft-masked-image-slow.pdf of ../shared/repro/ when it is there (a small image with a large
soft mask, drawn 40 times).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATED = os.path.join(os.path.dirname(ROOT), "shared", "corpus", "generated")
REPRO = os.path.join(os.path.dirname(ROOT), "shared", "repro")


def run(argv):
    """Wall seconds and peak resident kilobytes of one run (measured by GNU time, whose own
    small process is the parent); fails on a non-zero exit."""
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as report:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("%s exited with status %d" % (" ".join(argv), done.returncode))
        lines = report.read().split()
    return elapsed, int(lines[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program",
                        default=os.path.join(ROOT, "build", "bench", "bench", "graphics_pass"))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    files = args.files or [os.path.join(GENERATED, name)
                           for name in ("i1_long_text.pdf", "i2_mixed_30_pages.pdf")]
    soft_mask = os.path.join(REPRO, "soft-masked-image-slow.pdf")
    if not args.files and os.path.exists(soft_mask):
        files.append(soft_mask)
    if not os.access(args.program, os.X_OK):
        sys.exit("no %s: build with -DQUENDRA_BENCH=ON in build/bench (Release)" % args.program)
    worst = 0.0
    for path in files:
        ours = [args.program, path, "/dev/null"]
        peer = ["mutool", "draw", "-r", "100", "-F", "ppm", "-o", "/dev/null", path]
        times = {"ours": [], "mutool": []}
        peaks = {"ours": 0, "mutool": 0}
        run(ours)  # warm the file cache
        run(peer)
        for _ in range(args.runs):
            for name, argv in (("ours", ours), ("mutool", peer)):
                seconds, peak = run(argv)
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
        ours_median = statistics.median(times["ours"])
        peer_median = statistics.median(times["mutool"])
        ratio = ours_median / peer_median
        worst = max(worst, ratio)
        print("%s: graphics pass %.3f s, %d KB peak; mutool %.3f s, %d KB peak; ratio %.2f" %
              (os.path.basename(path), ours_median, peaks["ours"], peer_median,
               peaks["mutool"], ratio))
    print("worst ratio %.2f (goal: at most 1.0)" % worst)


if __name__ == "__main__":
    main()
