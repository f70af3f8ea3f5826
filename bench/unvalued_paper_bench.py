#!/usr/bin/python3
"""Times the deck and the site of a paper whose body font has no Unicode values, and weighs them.

    unvalued_paper_bench.py PROGRAM [PROGRAM ...] [--runs N] [--keep DIR]

The paper (made here with pdfLaTeX) has 23 A4 pages of about 50,000 characters of 12-point
Times, set in a copy of URW's Nimbus Roman (utmr8a.pfb of texlive-fonts-recommended) whose
glyphs are renamed to names no glyph list holds (zqbbc, zqbbd, ...) through a copy of TeX's 8r
encoding, without ToUnicode maps; headings are in Nimbus Roman Bold with its own names, and a
few displayed equations in Computer Modern. Each program converts it with `--to ppt` and `--to
html` (runs of each, 5 by default, one after the other), and for each the median of the wall
times, of the processor times (user and system, the zip program's included) and of the peak
resident memory (GNU time) is printed with the output's size, and each later program's ratio to
the first program's.

Needs pdflatex, kpsewhich, t1disasm and t1asm (texlive-binaries, t1utils), and GNU time.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = ("the of and a to in is that for it as with was on be by this are which from at or an "
         "have not were but all their has been one more they can its also will these other when "
         "there into than only some would such two first new between after over most used each "
         "may under system model results method analysis data measurement theory structure "
         "function value error sample surface process energy field signal linear network "
         "boundary transport density temperature pressure spectrum region experiment estimate "
         "observed parameter distribution").split()
EQUATION = (r"\begin{equation} E = \sum_{i=1}^{n} \frac{a_i}{1+x_i^2} \int_0^\infty f(t)\,dt "
            r"\end{equation}")


def renamed_font(work):
    """Writes qzmr8a.pfb (Nimbus Roman, its glyphs renamed) and qz8r.enc (8r in those names)."""
    source = subprocess.run(["kpsewhich", "utmr8a.pfb"], capture_output=True, text=True,
                            check=True).stdout.strip()
    raw = subprocess.run(["t1disasm", source], capture_output=True, text=True,
                         check=True).stdout
    start = raw.index("/CharStrings")
    names = re.findall(r"^/([A-Za-z0-9_.]+) \{", raw[start:], re.M)

    def made_up(i):
        s, i = "", i + 26 * 27
        while i:
            s, i = chr(97 + i % 26) + s, i // 26
        return "zq" + s

    renamed = {n: made_up(i) for i, n in enumerate(names) if n != ".notdef"}
    font = raw[:start] + re.sub(r"^/([A-Za-z0-9_.]+) \{",
                                lambda m: "/" + renamed.get(m.group(1), m.group(1)) + " {",
                                raw[start:], flags=re.M)
    font = font.replace("/FontName /NimbusRomNo9L-Regu", "/FontName /QzRoman")
    with open(os.path.join(work, "qzmr8a.raw"), "w") as f:
        f.write(font)
    subprocess.run(["t1asm", "-b", "qzmr8a.raw", "qzmr8a.pfb"], cwd=work, check=True)
    encoding_path = subprocess.run(["kpsewhich", "8r.enc"], capture_output=True, text=True,
                                   check=True).stdout.strip()
    with open(encoding_path) as f:
        encoding = f.read()
    at = encoding.index("/TeXBase1Encoding")
    body = re.sub(r"/([A-Za-z0-9_.]+)",
                  lambda m: m.group(0) if m.group(1) == "TeXBase1Encoding"
                  else "/" + renamed.get(m.group(1), m.group(1)), encoding[at:])
    with open(os.path.join(work, "qz8r.enc"), "w") as f:
        f.write(encoding[:at] + body)


def write_paper(work):
    renamed_font(work)
    rng = random.Random(7)

    def sentence():
        words = [rng.choice(WORDS) for _ in range(rng.randint(8, 22))]
        return " ".join(words).capitalize() + "."

    parts = [r"\documentclass[12pt]{article}", r"\usepackage{times}",
             r"\usepackage[margin=1.75in]{geometry}", r"\pdfgentounicode=0",
             r'\pdfmapline{=ptmr8r QzRoman "TeXBase1Encoding ReEncodeFont" <qz8r.enc '
             r'<qzmr8a.pfb}',
             r"\begin{document}", r"\title{On the Transport of Signals in Layered Structures}",
             r"\author{A. Author \and B. Author}\date{}\maketitle"]
    characters, section = 0, 0
    while characters < 50000:
        if characters // 4500 >= section:
            section += 1
            parts.append(r"\section{Section %d on measurement}" % section)
        paragraph = " ".join(sentence() for _ in range(rng.randint(4, 8)))
        characters += len(paragraph)
        parts.append(paragraph + "\n")
        if rng.random() < 0.12:
            parts.append(EQUATION)
    parts.append(r"\end{document}")
    with open(os.path.join(work, "paper.tex"), "w") as f:
        f.write("\n".join(parts))
    env = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1")
    subprocess.run(["pdflatex", "-interaction=batchmode", "-no-shell-escape", "paper.tex"],
                   cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   timeout=600, check=True)
    return os.path.join(work, "paper.pdf")


def size_of(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(root, name))
               for root, _, names in os.walk(path) for name in names)


def measure(program, target, pdf, work, runs):
    """Medians of (wall seconds, processor seconds, peak KiB) and the output's size."""
    walls, cpus, peaks, size = [], [], [], 0
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    for run in range(runs):
        out = os.path.join(work, "out-%s-%d" % (target, run))
        report = os.path.join(work, "time.txt")
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-v", "-o", report, program, "--quiet", "--to", target,
                        "--output-dir", out, pdf], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        walls.append(time.perf_counter() - start)
        with open(report) as f:
            fields = dict(line.strip().rsplit(": ", 1) for line in f if ": " in line)
        cpus.append(float(fields["User time (seconds)"]) + float(fields["System time (seconds)"]))
        peaks.append(int(fields["Maximum resident set size (kbytes)"]))
        size = size_of(out)
        shutil.rmtree(out)
    return statistics.median(walls), statistics.median(cpus), statistics.median(peaks), size


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", help="work in this folder and leave it")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="unvalued-paper-")
    os.makedirs(work, exist_ok=True)
    try:
        pdf = write_paper(work)
        for target in ("ppt", "html"):
            first = None
            for program in args.programs:
                wall, cpu, peak, size = measure(program, target, pdf, work, args.runs)
                line = "%-4s %-50s %6.2f s %6.2f s cpu %7.1f MB peak %7.2f MB" % (
                    target, program, wall, cpu, peak / 1024, size / 1e6)
                if first:
                    line += "   x%.2f x%.2f cpu x%.2f peak" % (
                        wall / first[0], cpu / first[1], peak / first[2])
                else:
                    first = (wall, cpu, peak)
                print(line, flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
