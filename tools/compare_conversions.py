#!/usr/bin/env python3
"""Converts every PDF of the shared corpus through every target with a given quendra program,
and compares two such runs.

    python3 tools/compare_conversions.py convert --quendra BUILD/app/quendra --out DIR
        [--targets text,word,...]
    python3 tools/compare_conversions.py compare DIR_A DIR_B [--targets ...]

The targets: text, word, excel-table, excel-page, ppt, html and image (PNG at 72 dpi); all of
them unless --targets names some. `convert` runs the program once per file and target (a child
process with a time limit, its standard input not a terminal) on the PDFs of corpus/pdfjs and
corpus/generated, with the passwords that pdfjs/MANIFEST.tsv and generated/INDEX.tsv give. Each
run has a home and data folder of its own inside DIR, so that no setting of the machine's user
reaches it. Into DIR/<target>/<set>/ go the output ("NAME.txt", "NAME.doc", "NAME.xlsx",
"NAME.pptx", the folders "NAME_html" and "NAME_image") and "NAME.pdf.log": the exit status and
what the program printed.

`compare` compares the two folders file by file: the same names, the same contents. Workbooks
and decks are compared member by member (the zip's own dates aside); before the comparison the
logs have the run folder (DIR) replaced by "<run>", so only the names of the runs' own folders
may differ. A PNG that differs is also given with its PSNR against the other run's. It prints the
counts and every difference, and exits 1 on any.
"""
import argparse
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

CORPUS = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..', 'shared', 'corpus'))
# Target name: the program's options.
TARGETS = {
    'text': ['--to', 'text'],
    'word': ['--to', 'word'],
    'excel-table': ['--to', 'excel', '--excel-mode', 'table'],
    'excel-page': ['--to', 'excel', '--excel-mode', 'page'],
    'ppt': ['--to', 'ppt'],
    'html': ['--to', 'html'],
    'image': ['--to', 'image', '--image-type', 'png', '--dpi', '72'],
}


def corpus_files(corpus):
    """(set, path, user password or None, owner password or None) per PDF, sorted."""
    files = []
    passwords = {}
    manifest = os.path.join(corpus, 'pdfjs', 'MANIFEST.tsv')
    if os.path.exists(manifest):
        with open(manifest, encoding='utf-8') as f:
            next(f, None)
            for line in f:
                fields = line.rstrip('\n').split('\t')
                if len(fields) >= 8 and fields[7]:
                    passwords[('pdfjs', fields[0])] = (fields[7], fields[7])
    index = os.path.join(corpus, 'generated', 'INDEX.tsv')
    if os.path.exists(index):
        with open(index, encoding='utf-8') as f:
            next(f, None)
            for line in f:
                fields = line.rstrip('\n').split('\t')
                if len(fields) < 5 or not fields[4]:
                    continue
                user = owner = None
                for item in fields[4].split():
                    if item.startswith('user=') and len(item) > 5:
                        user = item[5:]
                    elif item.startswith('owner=') and len(item) > 6:
                        owner = item[6:]
                passwords[('generated', fields[0])] = (user, owner)
    for name in ('pdfjs', 'generated'):
        folder = os.path.join(corpus, name)
        if not os.path.isdir(folder):
            continue
        for entry in sorted(os.listdir(folder)):
            if entry.lower().endswith('.pdf'):
                user, owner = passwords.get((name, entry), (None, None))
                files.append((name, os.path.join(folder, entry), user, owner))
    return files


def convert_one(quendra, out, target, set_name, path, user, owner, timeout):
    """Runs one conversion; writes its log next to the output."""
    name = os.path.basename(path)
    folder = os.path.join(out, target, set_name)
    work = tempfile.mkdtemp(prefix='run_', dir=os.path.join(out, 'work'))
    command = [quendra] + TARGETS[target] + ['--output-dir', folder]
    for option, password in (('--user-password-file', user), ('--owner-password-file', owner)):
        if password is not None:
            password_file = os.path.join(work, option.strip('-'))
            with open(password_file, 'w', encoding='utf-8') as f:
                f.write(password + '\n')
            command += [option, password_file]
    command += ['--', path]
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, 'data'),
               XDG_CONFIG_HOME=os.path.join(work, 'config'), LC_ALL='C.UTF-8')
    env.pop('QUENDRA_RESOURCE_DIR', None)
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=timeout, env=env)
        status, stdout, stderr = str(result.returncode), result.stdout, result.stderr
    except subprocess.TimeoutExpired as e:
        status, stdout, stderr = 'timeout', e.stdout or b'', e.stderr or b''
    shutil.rmtree(work)
    with open(os.path.join(folder, name + '.log'), 'wb') as f:
        f.write(b'exit: ' + status.encode() + b'\n--- stdout\n' + stdout + b'\n--- stderr\n' +
                stderr)
    return status


def convert(args):
    quendra = os.path.abspath(args.quendra)
    out = os.path.abspath(args.out)
    if os.path.exists(out) and os.listdir(out):
        sys.exit('compare_conversions: %s is not empty' % out)
    files = corpus_files(args.corpus)
    if not files:
        sys.exit('compare_conversions: no PDF files in %s' % args.corpus)
    os.makedirs(os.path.join(out, 'work'), exist_ok=True)
    targets = chosen_targets(args.targets)
    for target in targets:
        for set_name in ('pdfjs', 'generated'):
            os.makedirs(os.path.join(out, target, set_name), exist_ok=True)
    jobs = [(target, f) for target in targets for f in files]
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(convert_one, quendra, out, target, set_name, path, user, owner,
                               args.timeout)
                   for target, (set_name, path, user, owner) in jobs]
        for future in futures:
            status = future.result()
            counts[status] = counts.get(status, 0) + 1
    os.rmdir(os.path.join(out, 'work'))
    print('%d conversions of %d files; exit statuses: %s' %
          (len(jobs), len(files), ', '.join('%s: %d' % kv for kv in sorted(counts.items()))))


def chosen_targets(names):
    if not names:
        return list(TARGETS)
    targets = [t for t in names.split(',') if t]
    unknown = [t for t in targets if t not in TARGETS]
    if unknown:
        sys.exit('compare_conversions: unknown target %s (known: %s)' %
                 (', '.join(unknown), ', '.join(TARGETS)))
    return targets


def read_normalised(path, run):
    """The file's contents as compared: a zip package as its members' names and bytes."""
    if path.endswith(('.xlsx', '.pptx')) and zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            return [(name, z.read(name)) for name in sorted(z.namelist())]
    with open(path, 'rb') as f:
        data = f.read()
    if path.endswith('.log'):
        data = data.replace(run.encode(), b'<run>')
    return data


def png_psnr(path_a, path_b):
    """PSNR in dB of two PNG files of one size, or a note why there is none."""
    try:
        from PIL import Image, ImageChops, ImageStat
    except ImportError:
        return 'no PIL'
    a = Image.open(path_a).convert('RGB')
    b = Image.open(path_b).convert('RGB')
    if a.size != b.size:
        return 'sizes %dx%d and %dx%d' % (a.size + b.size)
    stat = ImageStat.Stat(ImageChops.difference(a, b))
    mse = sum(x * x for x in stat.rms) / 3
    if mse == 0:
        return 'same pixels'
    return '%.1f dB' % (10 * math.log10(255 * 255 / mse))


def listing(root, targets):
    names = set()
    for set_folder in [os.path.join(root, t) for t in targets]:
        for dirpath, _, filenames in os.walk(set_folder):
            for name in filenames:
                names.add(os.path.relpath(os.path.join(dirpath, name), root))
    return names


def compare(args):
    a, b = os.path.abspath(args.a), os.path.abspath(args.b)
    targets = chosen_targets(args.targets)
    names_a, names_b = listing(a, targets), listing(b, targets)
    problems = ['only in %s: %s' % (a, n) for n in sorted(names_a - names_b)]
    problems += ['only in %s: %s' % (b, n) for n in sorted(names_b - names_a)]
    common = sorted(names_a & names_b)
    identical = 0
    for name in common:
        if read_normalised(os.path.join(a, name), a) == read_normalised(os.path.join(b, name), b):
            identical += 1
        elif name.endswith('.png'):
            problems.append('differs: %s (%s)' % (name, png_psnr(os.path.join(a, name),
                                                                 os.path.join(b, name))))
        else:
            problems.append('differs: %s' % name)
    outputs = [n for n in common if not n.endswith('.log')]
    print('%d files compared (%d outputs, %d logs), %d identical' %
          (len(common), len(outputs), len(common) - len(outputs), identical))
    for p in problems:
        print(p)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    sub = parser.add_subparsers(dest='command', required=True)
    c = sub.add_parser('convert', help='convert the corpus with one program')
    c.add_argument('--quendra', required=True, help='the quendra program')
    c.add_argument('--out', required=True, help='empty or new folder for the outputs')
    c.add_argument('--corpus', default=CORPUS, help='corpus folder (default: %(default)s)')
    c.add_argument('--timeout', type=float, default=120, help='seconds per conversion')
    c.add_argument('--jobs', type=int, default=2, help='conversions at a time')
    d = sub.add_parser('compare', help='compare two converted folders')
    d.add_argument('a')
    d.add_argument('b')
    for p in (c, d):
        p.add_argument('--targets', default='',
                       help='comma-separated targets (default: all of %s)' % ', '.join(TARGETS))
    args = parser.parse_args()
    if args.command == 'convert':
        convert(args)
        return 0
    return compare(args)


if __name__ == '__main__':
    sys.exit(main())
