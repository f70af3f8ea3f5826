#!/usr/bin/env python3
"""Checks a written web site with real readers: Python's HTML parser and headless Chromium.

    html_readers.py SITE_FOLDER EXPECT_JSON SCRATCH_FOLDER

EXPECT_JSON (written by the test that built the site) names, in CSS pixels of page 1:
"picture" {x, y, w, h, rgb}, "line" {x0, x1, y, rgb}, "texts" [{x, y, w, h}], "link" {href,
text}, "spans" [[attribute, value], ...] and "pages" (the page count). Exit status 0 when
every check passes, 77 when Chromium is missing, 1 with the failures on standard output.
"""
import html.parser
import json
import os
import shutil
import signal
import subprocess
import sys
import urllib.parse

from PIL import Image

VOID = {"meta", "img", "input", "br", "frame", "hr", "link", "base", "col", "area", "param"}
WEB_SCHEMES = ("http:", "https:", "mailto:", "ftp:")
TIMEOUT = 90
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


class Structure(html.parser.HTMLParser):
    """Open elements, unbalanced end tags and every src, background and href."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.unbalanced = []
        self.refs = []  # (tag, attribute, value)
        self.text = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "background", "href") and value is not None:
                self.refs.append((tag, name, value))
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "background", "href") and value is not None:
                self.refs.append((tag, name, value))

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if self.stack and self.stack[-1] == tag:
            self.stack.pop()
        else:
            self.unbalanced.append(tag)

    def handle_data(self, data):
        self.text.append(data)


def parse(path):
    parser = Structure()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    return parser


def check_files(site, pages):
    names = ["index.html", "top.html"] + ["page%d.html" % n for n in range(1, pages + 1)]
    for name in names:
        p = parse(os.path.join(site, name))
        check(not p.stack and not p.unbalanced,
              "%s: unbalanced tags, open %s, stray %s" % (name, p.stack, p.unbalanced))
        for tag, attribute, value in p.refs:
            if attribute == "href":
                check(value.startswith(WEB_SCHEMES) or
                      os.path.exists(os.path.join(site, value)),
                      "%s: href %r is neither a web link nor a site file" % (name, value))
            else:
                # The toolbar's paths keep their backslash, which browsers read as "/".
                local = urllib.parse.unquote(value.replace("\\", "/"))
                check(os.path.isfile(os.path.join(site, local)),
                      "%s: %s %r is missing" % (name, attribute, value))
    nav = parse(os.path.join(site, "nav.html"))
    # The page list closes a head it never opened; everything else balances.
    check(not nav.stack and nav.unbalanced == ["head"],
          "nav.html: open %s, stray %s" % (nav.stack, nav.unbalanced))
    links = [v for t, a, v in nav.refs if a == "href"]
    check(links == ["page%d.html" % n for n in range(1, pages + 1)], "nav.html links %s" % links)
    for name in ("shrink", "expand", "pre", "pre-dis", "next", "next-dis", "zoomin", "zoomout"):
        path = os.path.join(site, "templateimg", name + ".png")
        try:
            with Image.open(path) as icon:
                check(icon.size == (24, 24), "%s is %s" % (path, icon.size))
        except OSError as error:
            failures.append("toolbar image %s: %s" % (name, error))


def chromium(program, scratch, arguments, url):
    """Runs Chromium in its own session with a time limit; its standard output."""
    argv = [program, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
            "--no-first-run", "--user-data-dir=" + os.path.join(scratch, "profile")]
    argv += arguments + [url]
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        out, _ = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError("chromium timed out on " + url)
    if process.returncode != 0:
        raise RuntimeError("chromium exited with %d on %s" % (process.returncode, url))
    return out.decode("utf-8", "replace")


class Dom(html.parser.HTMLParser):
    """Cells with their spans and anchors with their text, from Chromium's serialised DOM."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells = []
        self.anchors = []
        self.anchor = None
        self.text = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "td":
            self.cells.append(attrs)
        elif tag == "a":
            self.anchor = [attrs.get("href"), ""]

    def handle_endtag(self, tag):
        if tag == "a" and self.anchor:
            self.anchors.append(tuple(self.anchor))
            self.anchor = None

    def handle_data(self, data):
        self.text.append(data)
        if self.anchor:
            self.anchor[1] += data


def check_chromium(program, site, scratch, expect):
    url = "file://" + urllib.parse.quote(os.path.join(site, "page1.html"))
    dom = Dom()
    dom.feed(chromium(program, scratch, ["--dump-dom"], url))
    for attribute, value in expect["spans"]:
        check(any(cell.get(attribute) == value for cell in dom.cells),
              "no cell with %s=%s in %s" % (attribute, value, dom.cells))
    link = expect["link"]
    check((link["href"], link["text"]) in dom.anchors,
          "anchor %s not in %s" % (link, dom.anchors))
    shown = "".join(dom.text)
    for text in expect["words"]:
        check(text in shown, "%r is not in the page's text" % text)

    shot = os.path.join(scratch, "page1.png")
    chromium(program, scratch, ["--window-size=816,1056", "--screenshot=" + shot], url)
    with Image.open(shot) as image:
        image = image.convert("RGB")
        pic = expect["picture"]
        centre = image.getpixel((pic["x"] + pic["w"] // 2, pic["y"] + pic["h"] // 2))
        check(all(abs(a - b) <= 2 for a, b in zip(centre, pic["rgb"])),
              "picture centre is %s, not %s" % (centre, pic["rgb"]))
        line = expect["line"]
        wrong = [(x, image.getpixel((x, line["y"])))
                 for x in range(line["x0"] + 2, line["x1"] - 2, 10)
                 if image.getpixel((x, line["y"])) != tuple(line["rgb"])]
        check(not wrong, "line pixels in row %d (x, colour): %s" % (line["y"], wrong[:3]))
        for box in expect["texts"]:
            inked = any(min(image.getpixel((x, y))) < 160
                        for x in range(box["x"], box["x"] + box["w"])
                        for y in range(box["y"], box["y"] + box["h"]))
            check(inked, "no ink in the text box %s" % box)


def near(pixel, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def check_toolbar(program, site, scratch):
    """The toolbar's images load through their backslash paths, and its start-up script ran:
    on page 1 the previous-page button shows the greyed image."""
    url = "file://" + urllib.parse.quote(os.path.join(site, "top.html"))
    dom = chromium(program, scratch, ["--dump-dom"], url)
    check('id="btnPre" src="templateimg\\pre-dis.png"' in dom,
          "toolbar: the script did not grey the previous-page button")
    shot = os.path.join(scratch, "top.png")
    chromium(program, scratch, ["--window-size=600,60", "--screenshot=" + shot], url)
    with Image.open(shot) as image:
        pixels = list(image.convert("RGB").getdata())
    blue = sum(1 for p in pixels if near(p, (38, 96, 178)))
    check(blue >= 40, "toolbar: %d pixels of the buttons' blue" % blue)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    site, expect_path, scratch = sys.argv[1:]
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)
    check_files(site, expect["pages"])
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not program:
        print("\n".join(failures))
        print("chromium is not installed")
        return 1 if failures else 77
    try:
        check_chromium(program, site, scratch, expect)
        check_toolbar(program, site, scratch)
    except (RuntimeError, OSError) as error:
        failures.append(str(error))
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
