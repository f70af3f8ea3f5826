#!/usr/bin/python3
"""Times `quendra --to text` against `mutool draw -F txt` on the large generated documents of
the shared corpus, in one run with the two programs alternating, and prints per document and
overall the ratio of wall times and of processor times (user + system; ours / mutool's, best of
the rounds each) and of peak memory (maximum resident set size). Goal: a time ratio of at most
1. On a busy machine the processor times are the steadier figures.

    bench/text_bench.py [--quendra build/release/app/quendra] [--rounds 5] [PDF...]

Build the program first in a Release build (tools/run-sample.sh does). Without PDF arguments the
documents of kind "performance" in ../shared/corpus/generated/INDEX.tsv are used.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GENERATED = os.path.join(ROOT, "..", "shared", "corpus", "generated")


def large_documents():
    index = os.path.join(GENERATED, "INDEX.tsv")
    docs = []
    with open(index, encoding="utf-8") as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 2 and fields[1] == "performance":
                docs.append(os.path.join(GENERATED, fields[0]))
    return docs


def measure(argv):
    """Runs argv (no shell) with its output discarded; returns (wall seconds, processor
    seconds, peak KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("failed (status %d): %s" % (proc.returncode, " ".join(argv)))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quendra", default=os.path.join(ROOT, "build", "release", "app", "quendra"))
    parser.add_argument("--mutool", default=shutil.which("mutool") or "/usr/bin/mutool")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("pdfs", nargs="*")
    args = parser.parse_args()
    docs = args.pdfs or large_documents()
    for program in (args.quendra, args.mutool):
        if not os.access(program, os.X_OK):
            sys.exit("not found: %s" % program)

    whos = ("ours", "peer")
    total = {(w, k): 0.0 for w in whos for k in ("wall", "cpu")}
    peak = {w: 0 for w in whos}
    row = "%-24s %9s %9s %6s %9s %9s %6s %9s %9s %6s"
    print(row % ("document", "wall q", "wall m", "ratio", "cpu q", "cpu m", "ratio",
                 "KiB q", "KiB m", "ratio"))

    def line(name, wall, cpu, mem):
        print(row % (name, "%.3f" % wall["ours"], "%.3f" % wall["peer"],
                     "%.2f" % (wall["ours"] / wall["peer"]), "%.3f" % cpu["ours"],
                     "%.3f" % cpu["peer"], "%.2f" % (cpu["ours"] / cpu["peer"]),
                     mem["ours"], mem["peer"], "%.2f" % (mem["ours"] / mem["peer"])))

    with tempfile.TemporaryDirectory(prefix="quendra-text-bench-") as work:
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        for doc in docs:
            wall = {w: float("inf") for w in whos}
            cpu = {w: float("inf") for w in whos}
            mem = {w: 0 for w in whos}
            for r in range(args.rounds):
                out_dir = os.path.join(work, "out%d" % r)
                runs = [
                    ("ours", [args.quendra, "--to", "text", "--output-dir", out_dir, doc]),
                    ("peer", [args.mutool, "draw", "-q", "-F", "txt",
                              "-o", os.path.join(work, "mutool.txt"), doc]),
                ]
                if r % 2:
                    runs.reverse()
                for who, argv in runs:
                    seconds, processor, kib = measure(argv)
                    wall[who] = min(wall[who], seconds)
                    cpu[who] = min(cpu[who], processor)
                    mem[who] = max(mem[who], kib)
                shutil.rmtree(out_dir, ignore_errors=True)
            for w in whos:
                total[(w, "wall")] += wall[w]
                total[(w, "cpu")] += cpu[w]
                peak[w] = max(peak[w], mem[w])
            line(os.path.basename(doc), wall, cpu, mem)
    all_wall = {w: total[(w, "wall")] for w in whos}
    all_cpu = {w: total[(w, "cpu")] for w in whos}
    line("all", all_wall, all_cpu, peak)
    print("quendra / mutool: wall time %.2f, processor time %.2f, peak memory %.2f" %
          (all_wall["ours"] / all_wall["peer"], all_cpu["ours"] / all_cpu["peer"],
           peak["ours"] / peak["peer"]))


if __name__ == "__main__":
    main()
