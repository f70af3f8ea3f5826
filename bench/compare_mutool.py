#!/usr/bin/python3
"""Text and Word conversion of `quendra` beside MuPDF's `mutool convert`, and page images
beside `mutool draw`, in one run.

The two programs alternate on every file for several rounds; per file the median time and the
largest peak memory are kept, and ratios are quendra / mutool. Workloads:
  - i1_long_text and i2_mixed_30_pages of the generated corpus;
  - the generated corpus as a batch (per-file ratios: median, 90th percentile, worst);
  - 30 files of the real-world corpus: every n-th of the sorted list;
  - 30 small files of the real-world corpus: one page, read without a password (MANIFEST.tsv),
    every n-th of the sorted list (the cost of starting a run);
  - 1, 10, 100 and 1000 pages of i1 joined with qpdf (memory growth per page; page images
    up to 100 pages);
  - the one-page soft-mask file (Word, goal under 0.5 s);
  - start-up: `quendra --help` and `quendra --version` against `mutool -v`.
Page images (`--only image`, not run by default) are PNG files at 150 dpi on both sides, and
also:
  - i1 joined to 1000 pages at 10 dpi (goal: at most 1.5 times mutool's time), with the renames
    and flushes per page at 100, 300 and 1000 pages when `strace` is installed (goal: a
    constant per page);
  - one A4 page at 1200 dpi and one A3 page at 600 dpi in each image type, beside mutool's PNG
    (goal: peak memory under 300 MB).
Use the release build:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j3 --target quendra
    bench/compare_mutool.py [--rounds 3] [--only text|word|image]
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REAL_WORLD_FILES = 30
JOINED_PAGES = (1, 10, 100, 1000)
IMAGE_JOINED_PAGES = (1, 10, 100)
IMAGE_DPI = "150"
IMAGE_MANY_PAGES = (100, 300, 1000)
IMAGE_MANY_DPI = "10"
LARGE_PAGES = (("A4", (595.28, 841.89), "1200"), ("A3", (841.89, 1190.55), "600"))
IMAGE_TYPES = ("png", "jpeg", "tiff")
TIME_LIMIT = 120
GNU_TIME = "/usr/bin/time"  # Debian package time


def measure(argv):
    """Runs a program once: (seconds, peak resident memory in MiB, exit status). The peak comes
    from GNU time: a child of this process would count this process's pages in its own peak."""
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as messages:
        start = time.perf_counter()
        child = subprocess.Popen([GNU_TIME, "-q", "-f", "%M", "-o", peak.name] + argv,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=messages)
        # A blocking wait: waiting with a time-out polls with sleeps of up to 50 ms, which
        # rounds short runs up to those steps.
        limit = threading.Timer(TIME_LIMIT, child.kill)
        limit.start()
        status = child.wait()
        seconds = time.perf_counter() - start
        limit.cancel()
        text = peak.read().decode("ascii", "replace").split()
    kib = int(text[-1]) if text and text[-1].isdigit() else 0
    return seconds, kib / 1024.0, status


def run_pair(ours, peer, rounds):
    """Alternates the two command lines; (median seconds, peak MiB) for each."""
    times = {"q": [], "m": []}
    mems = {"q": 0.0, "m": 0.0}
    for r in range(rounds):
        order = [("q", ours), ("m", peer)]
        if r % 2:
            order.reverse()
        for who, argv in order:
            seconds, mib, _ = measure(argv)
            times[who].append(seconds)
            mems[who] = max(mems[who], mib)
    return (statistics.median(times["q"]), mems["q"]), (statistics.median(times["m"]), mems["m"])


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.out = os.path.join(work, "out")

    def argv(self, target, pdf, dpi=IMAGE_DPI, image_type="png"):
        if os.path.isdir(self.out):
            shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out, exist_ok=True)
        if target == "image":
            ours = [self.args.quendra, "--to", "image", "--image-type", image_type, "--dpi", dpi,
                    "--output-dir", self.out, pdf]
            peer = [self.args.mutool, "draw", "-q", "-r", dpi, "-o",
                    os.path.join(self.out, "peer%d.png"), pdf]
            return ours, peer
        ours = [self.args.quendra, "--to", target, "--output-dir", self.out, pdf]
        fmt, ext = ("text", "txt") if target == "text" else ("docx", "docx")
        peer = [self.args.mutool, "convert", "-F", fmt, "-o",
                os.path.join(self.work, "peer." + ext), pdf]
        return ours, peer

    def pair(self, target, pdf):
        ours, peer = self.argv(target, pdf)
        return run_pair(ours, peer, self.args.rounds)

    def batch(self, target, label, files):
        ratios = []
        mem_ratios = []
        total_q = total_m = 0.0
        for pdf in files:
            (tq, mq), (tm, mm) = self.pair(target, pdf)
            total_q += tq
            total_m += tm
            ratios.append((tq / tm if tm > 0 else float("inf"), os.path.basename(pdf), tq, tm))
            if mm > 0:
                mem_ratios.append(mq / mm)
        values = [r[0] for r in ratios]
        print("%-5s %-22s files %3d  time median %.2f  p90 %.2f  max %.2f  sum %.2f  "
              "memory median %.2f" %
              (target, label, len(files), statistics.median(values), percentile(values, 90),
               max(values), total_q / total_m, statistics.median(mem_ratios)))
        for ratio, name, tq, tm in sorted(ratios, reverse=True)[:3]:
            print("      worst: %-40s %6.2f  (%.3f s / %.3f s)" % (name, ratio, tq, tm))
        return values

    def single(self, target, label, pdf, dpi=IMAGE_DPI, image_type="png"):
        ours, peer = self.argv(target, pdf, dpi, image_type)
        (tq, mq), (tm, mm) = run_pair(ours, peer, self.args.rounds)
        print("%-5s %-22s time %7.3f s / %7.3f s = %5.2f   memory %6.1f / %6.1f MiB = %5.2f" %
              (target, label, tq, tm, tq / tm, mq, mm, mq / mm))
        return tq, mq

    def file_calls(self, pdf, dpi):
        """Renames and flushes of one page-image run, counted by strace; None without strace."""
        strace = shutil.which("strace")
        if not strace:
            return None
        ours, _ = self.argv("image", pdf, dpi)
        with tempfile.NamedTemporaryFile() as counts:
            subprocess.run([strace, "-f", "-c", "-o", counts.name, "-e",
                            "trace=rename,renameat,renameat2,fsync,fdatasync"] + ours,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=TIME_LIMIT, check=False)
            calls = {"rename": 0, "sync": 0}
            for line in counts.read().decode("ascii", "replace").splitlines():
                fields = line.split()
                if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
                    kind = "sync" if "sync" in fields[-1] else "rename"
                    calls[kind] += int(fields[3])
        return calls


def page_pdf(path, size):
    """One page of the size in points: a line of text at the top, a filled box and strokes
    across the page, a filled box in the last rows."""
    from reportlab.pdfgen import canvas
    width, height = size
    c = canvas.Canvas(path, pagesize=size)
    c.setFont("Helvetica", 24)
    c.drawString(72, height - 100, "Large page %.0f x %.0f" % size)
    c.setFillColorRGB(0.2, 0.4, 0.8)
    c.rect(72, height / 3, width - 144, height / 3, fill=1)
    c.setStrokeColorRGB(0.8, 0.1, 0.1)
    c.setLineWidth(3)
    c.line(0, 0, width, height)
    c.setFillColorRGB(0.1, 0.6, 0.1)
    c.rect(0, 0, 100, 100, fill=1, stroke=0)
    c.showPage()
    c.save()
    return path


def small_real_world(pdfjs):
    """One-page files of the real-world corpus that open without a password, from its
    MANIFEST.tsv."""
    manifest = os.path.join(pdfjs, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        return []
    files = []
    with open(manifest, encoding="utf-8") as rows:
        header = rows.readline().rstrip("\n").split("\t")
        for line in rows:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            if (row.get("kind") == "valid" and row.get("pages") == "1" and
                    not row.get("password") and "enc-" not in row.get("features", "")):
                files.append(os.path.join(pdfjs, row["file"]))
    files.sort()
    step = max(1, len(files) // REAL_WORLD_FILES)
    return files[::step][:REAL_WORLD_FILES]


def joined(i1, pages, work):
    """i1 joined with itself until it has `pages` pages."""
    path = os.path.join(work, "i1_%d.pdf" % pages)
    count = int(subprocess.run(["qpdf", "--show-npages", i1], stdout=subprocess.PIPE,
                               check=True).stdout)
    spec = []
    left = pages
    while left > 0:
        take = min(left, count)
        spec += [i1, "1-%d" % take]
        left -= take
    subprocess.run(["qpdf", "--empty", "--pages"] + spec + ["--", path], check=True)
    return path


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    shared = os.path.join(here, "..", "..", "shared")
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", default=os.path.join(here, "..", "build", "release", "app",
                                                      "quendra"))
    ap.add_argument("--mutool", default=shutil.which("mutool") or "/usr/bin/mutool")
    ap.add_argument("--shared", default=shared)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", choices=("text", "word", "image"))
    args = ap.parse_args()
    for program in (args.quendra, args.mutool, GNU_TIME):
        if not os.access(program, os.X_OK):
            sys.exit("not found: %s (build the release build first)" % program)
    generated = os.path.join(args.shared, "corpus", "generated")
    i1 = os.path.join(generated, "i1_long_text.pdf")
    i2 = os.path.join(generated, "i2_mixed_30_pages.pdf")
    if not os.path.exists(i1):
        sys.exit("no corpus at %s" % generated)
    batch = sorted(glob.glob(os.path.join(generated, "*.pdf")))
    pdfjs = os.path.join(args.shared, "corpus", "pdfjs")
    real = sorted(glob.glob(os.path.join(pdfjs, "*.pdf")))
    step = max(1, len(real) // REAL_WORLD_FILES)
    real = real[::step][:REAL_WORLD_FILES]
    small = small_real_world(pdfjs)
    mask = os.path.join(args.shared, "repro", "soft-masked-image-slow.pdf")
    targets = [args.only] if args.only else ["text", "word"]

    with tempfile.TemporaryDirectory(prefix="quendra-compare-") as work:
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        bench = Bench(args, work)
        if args.only == "image":
            many = {n: joined(i1, n, work) for n in IMAGE_MANY_PAGES}
            most = IMAGE_MANY_PAGES[-1]
            tq, _ = bench.single("image", "i1 x %d at %s dpi" % (most, IMAGE_MANY_DPI),
                                 many[most], IMAGE_MANY_DPI)
            for n in IMAGE_MANY_PAGES:
                calls = bench.file_calls(many[n], IMAGE_MANY_DPI)
                if calls is None:
                    print("image renames and flushes: strace not installed")
                    break
                print("image i1 x %-5d renames %6d (%.3f a page)  flushes %6d (%.3f a page)" %
                      (n, calls["rename"], calls["rename"] / n, calls["sync"], calls["sync"] / n))
            for name, size, dpi in LARGE_PAGES:
                pdf = page_pdf(os.path.join(work, name + ".pdf"), size)
                for image_type in IMAGE_TYPES:
                    _, mq = bench.single("image", "%s at %s dpi, %s" % (name, dpi, image_type), pdf,
                                         dpi, image_type)
                    print("      peak memory %.1f MiB (goal < 300 MB)" % mq)
        (tq, mq), (tm, mm) = run_pair([args.quendra, "--help"], [args.mutool, "-v"],
                                      max(args.rounds, 5))
        print("start-up: quendra --help %.1f ms / mutool -v %.1f ms = %.2f (goal <= 1.2)" %
              (tq * 1000, tm * 1000, tq / tm))
        (tq, mq), (tm, mm) = run_pair([args.quendra, "--version"], [args.mutool, "-v"],
                                      max(args.rounds, 5))
        print("start-up: quendra --version %.1f ms / mutool -v %.1f ms = %.2f (goal <= 1.0)" %
              (tq * 1000, tm * 1000, tq / tm))
        pages = {n: joined(i1, n, work) for n in JOINED_PAGES}
        for target in targets:
            bench.single(target, "i1_long_text", i1)
            bench.single(target, "i2_mixed_30_pages", i2)
            bench.batch(target, "generated", batch)
            bench.batch(target, "real-world", real)
            if small:
                bench.batch(target, "small real-world", small)
            mem = {}
            counts = IMAGE_JOINED_PAGES if target == "image" else JOINED_PAGES
            for n in counts:
                _, mem[n] = bench.single(target, "i1 x %d pages" % n, pages[n])
            most = counts[-1]
            print("%-5s memory %d / 10 pages %.2f, growth %.3f MiB per page" %
                  (target, most, mem[most] / mem[10], (mem[most] - mem[10]) / (most - 10.0)))
        if os.path.exists(mask) and "word" in targets:
            ours, _ = bench.argv("word", mask)
            seconds = statistics.median(measure(ours)[0] for _ in range(args.rounds))
            print("word  soft-mask repro %.3f s (goal < 0.5 s)" % seconds)


if __name__ == "__main__":
    main()
