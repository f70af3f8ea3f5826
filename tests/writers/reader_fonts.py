#!/usr/bin/python3
"""The font configuration the outside readers of the tests draw with.

Run with the environment of the reader tests (ctest gives FONTCONFIG_FILE), it checks that:
- FONTCONFIG_FILE names the readers' font configuration (tests/data/readers/fonts.conf);
- every font family the reader checks expect is there (tools/setup.sh installs them);
- a font the machine has beyond them (here one in the user's font folder, which the machine's
  own configuration reads) is not;
- the families a Word file names for Chinese, Japanese and Korean text (SimSun, MS Mincho,
  Malgun Gothic) are drawn by AbiWord into a PDF file whose text, as MuPDF reads it, is the text
  of the Word file.

Exit status: 0 passed, 1 failed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
READER_FONTS = os.path.normpath(os.path.join(HERE, "..", "data", "readers", "fonts.conf"))
# A Type 1 font of the test data whose family no installed font has.
FOREIGN_FONT = os.path.normpath(os.path.join(HERE, "..", "data", "fonts", "quendra-test.pfb"))
FOREIGN_FAMILY = "QuendraTest"
SECONDS = 120

# Families the reader checks draw with, and the package that installs each.
EXPECTED_FAMILIES = (
    ("DejaVu Sans", "fonts-dejavu-core"),
    ("Nimbus Sans", "fonts-urw-base35"),
    ("Nimbus Roman", "fonts-urw-base35"),
    ("WenQuanYi Micro Hei", "fonts-wqy-microhei"),
    ("Noto Sans", "fonts-noto-core"),
    ("Noto Sans CJK SC", "fonts-noto-cjk"),
    ("IPAMincho", "fonts-ipafont"),
    ("Loma", "fonts-thai-tlwg"),
    ("Ezra SIL", "fonts-sil-ezra"),
)

# Text of each CJK family of a Word file: (family, RTF character set, text). The Chinese and
# Japanese lines hold ideographs that some CJK fonts map from the Kangxi radicals too (文, 日).
CJK_LINES = (
    ("SimSun", 134, "文件转换器可以读取表格"),
    ("MS Mincho", 128, "日本語の文書を変換します"),
    ("Malgun Gothic", 129, "대한민국 서울 한국어 문서"),
)


def run(argv, env):
    try:
        p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                           timeout=SECONDS, check=False)
        return p.returncode, p.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, ""


def families(env, pattern=":"):
    """The families fontconfig lists under the environment."""
    status, out = run(["fc-list", pattern, "family"], env)
    if status != 0:
        return set()
    return {name for line in out.splitlines() for name in line.split(",") if name}


def rtf_unicode(text):
    """RTF \\uN escapes of the text (N signed 16-bit)."""
    out = []
    for c in text:
        n = ord(c)
        out.append("\\u%d?" % (n - 65536 if n > 32767 else n))
    return "".join(out)


def cjk_document():
    fonts = "".join("{\\f%d\\fcharset%d %s;}" % (k + 1, charset, family)
                    for k, (family, charset, _) in enumerate(CJK_LINES))
    body = "".join("\\pard\\f%d %s\\par\n" % (k + 1, rtf_unicode(text))
                   for k, (_, _, text) in enumerate(CJK_LINES))
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}%s}\n%s}" % (fonts, body)


def check_setting(failures):
    given = os.environ.get("FONTCONFIG_FILE")
    if not given or os.path.realpath(given) != os.path.realpath(READER_FONTS):
        failures.append("FONTCONFIG_FILE is %r, not the readers' font configuration %s"
                        % (given, READER_FONTS))


def check_expected_families(env, failures):
    present = families(env)
    for family, package in EXPECTED_FAMILIES:
        if family not in present:
            failures.append("the font family %s is missing (tools/setup.sh installs %s)"
                            % (family, package))


def check_foreign_font_hidden(env, work, failures):
    data = os.path.join(work, "data")
    os.makedirs(os.path.join(data, "fonts"))
    shutil.copy(FOREIGN_FONT, os.path.join(data, "fonts"))
    with_font = dict(env, XDG_DATA_HOME=data)
    # The machine's own configuration reads the user's font folder: the font is one the
    # machine has.
    machine = dict(with_font, FONTCONFIG_FILE="/etc/fonts/fonts.conf")
    if FOREIGN_FAMILY not in families(machine):
        failures.append("fixture: the machine's configuration does not list %s from %s"
                        % (FOREIGN_FAMILY, FOREIGN_FONT))
    if FOREIGN_FAMILY in families(with_font):
        failures.append("a font of the user's font folder (%s) is one the readers draw with"
                        % FOREIGN_FAMILY)


def check_cjk_drawing(env, work, failures):
    for tool in ("abiword", "mutool"):
        if shutil.which(tool) is None:
            failures.append("%s is not installed (tools/setup.sh installs it)" % tool)
            return
    doc = os.path.join(work, "cjk.rtf")
    with open(doc, "w", encoding="ascii") as f:
        f.write(cjk_document())
    drawn = os.path.join(work, "cjk.pdf")
    status, _ = run(["abiword", "--to=pdf", "--to-name=" + drawn, doc], dict(env, HOME=work))
    if status != 0 or not os.path.exists(drawn):
        failures.append("AbiWord did not draw the CJK document (exit %d)" % status)
        return
    status, text = run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", drawn], env)
    if status != 0:
        failures.append("mutool did not read AbiWord's drawing (exit %d)" % status)
        return
    shown = "".join(text.split())
    for family, _, line in CJK_LINES:
        if "".join(line.split()) not in shown:
            failures.append("%s: AbiWord's drawing reads %r, not %r" % (
                family, [x for x in text.splitlines() if x.strip()], line))


def main():
    failures = []
    check_setting(failures)
    env = dict(os.environ)
    work = tempfile.mkdtemp(prefix="quendra-reader-fonts-")
    # Caches of fonts read outside the system's cache go to the scratch folder.
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    try:
        check_expected_families(env, failures)
        check_foreign_font_hidden(env, work, failures)
        check_cjk_drawing(env, work, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("the readers draw with the fonts of %s" % READER_FONTS)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
