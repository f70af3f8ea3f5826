#!/usr/bin/python3
"""Times `quendra --to text` against `mutool draw -F txt` on the large generated documents of
the shared corpus, in one run with the two programs alternating, and prints per document and
overall the ratio of wall times (ours / mutool's; best of the rounds) and of peak memory
(maximum resident set size). Goal: a time ratio of at most 1.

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
    """Runs argv (no shell) with its output discarded; returns (seconds, peak KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("failed (status %d): %s" % (proc.returncode, " ".join(argv)))
    return elapsed, usage.ru_maxrss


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

    total = {"ours": 0.0, "peer": 0.0}
    peak = {"ours": 0, "peer": 0}
    print("%-28s %10s %10s %7s %10s %10s %7s" %
          ("document", "quendra s", "mutool s", "ratio", "quendra KiB", "mutool KiB", "ratio"))
    with tempfile.TemporaryDirectory(prefix="quendra-text-bench-") as work:
        env_data = os.path.join(work, "data")
        os.environ["XDG_DATA_HOME"] = env_data
        for doc in docs:
            best = {"ours": float("inf"), "peer": float("inf")}
            mem = {"ours": 0, "peer": 0}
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
                    seconds, kib = measure(argv)
                    best[who] = min(best[who], seconds)
                    mem[who] = max(mem[who], kib)
                shutil.rmtree(out_dir, ignore_errors=True)
            for who in best:
                total[who] += best[who]
                peak[who] = max(peak[who], mem[who])
            print("%-28s %10.3f %10.3f %7.2f %10d %10d %7.2f" %
                  (os.path.basename(doc), best["ours"], best["peer"], best["ours"] / best["peer"],
                   mem["ours"], mem["peer"], mem["ours"] / mem["peer"]))
    print("%-28s %10.3f %10.3f %7.2f %10d %10d %7.2f" %
          ("all", total["ours"], total["peer"], total["ours"] / total["peer"],
           peak["ours"], peak["peer"], peak["ours"] / peak["peer"]))
    print("time ratio (quendra / mutool): %.2f; peak memory ratio: %.2f" %
          (total["ours"] / total["peer"], peak["ours"] / peak["peer"]))


if __name__ == "__main__":
    main()
