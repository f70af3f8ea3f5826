#!/usr/bin/env python3
"""Draws the window's icons into resources/: the application icon "velquen.icns" and the file
list's "lock.ico", "normal.ico", "unlock.ico", "refused.ico" (a file no password opens here)
and "set.ico".

    /usr/bin/python3 tools/make_icons.py [--out DIR]
"""
import argparse
import os

import math

from PIL import Image, ImageDraw

SIZE = 64


def page(draw, fill=(255, 255, 255, 255)):
    """A document page with a folded corner and three text lines."""
    draw.polygon([(12, 4), (42, 4), (54, 16), (54, 60), (12, 60)], fill=fill,
                 outline=(90, 90, 90, 255))
    draw.polygon([(42, 4), (42, 16), (54, 16)], fill=(210, 210, 210, 255),
                 outline=(90, 90, 90, 255))
    for y in (24, 32, 40):
        draw.line([(18, y), (46, y)], fill=(150, 150, 150, 255), width=2)


def padlock(draw, colour, open_shackle):
    """A padlock over the lower right of the page."""
    if open_shackle:
        draw.arc([30, 24, 50, 48], 180, 300, fill=colour, width=4)
    else:
        draw.arc([30, 26, 50, 48], 180, 360, fill=colour, width=4)
    draw.rectangle([26, 38, 54, 60], fill=colour)
    draw.ellipse([37, 44, 43, 50], fill=(255, 255, 255, 255))


def no_entry(draw, colour):
    """A barred circle over the lower right of the page."""
    draw.ellipse([26, 32, 56, 62], outline=colour, width=5)
    draw.line([(31, 37), (51, 57)], fill=colour, width=5)


def file_icon(kind):
    image = Image.new('RGBA', (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    page(draw)
    if kind == 'lock':
        padlock(draw, (200, 40, 40, 255), False)
    elif kind == 'unlock':
        padlock(draw, (40, 150, 60, 255), True)
    elif kind == 'refused':
        no_entry(draw, (200, 40, 40, 255))
    return image


def gear_icon():
    image = Image.new('RGBA', (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    colour = (70, 90, 130, 255)
    for i in range(8):
        # Eight teeth around the wheel.
        a = i * math.pi / 4
        cx, cy = 32 + 22 * math.cos(a), 32 + 22 * math.sin(a)
        draw.ellipse([cx - 6, cy - 6, cx + 6, cy + 6], fill=colour)
    draw.ellipse([12, 12, 52, 52], fill=colour)
    draw.ellipse([24, 24, 40, 40], fill=(255, 255, 255, 255))
    return image


def app_icon():
    size = 256
    image = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([8, 8, size - 8, size - 8], radius=48, fill=(30, 90, 160, 255))
    draw.polygon([(60, 40), (160, 40), (200, 80), (200, 216), (60, 216)],
                 fill=(255, 255, 255, 255))
    draw.polygon([(160, 40), (160, 80), (200, 80)], fill=(200, 210, 225, 255))
    # An arrow: the page turns into another format.
    draw.polygon([(84, 120), (150, 120), (150, 100), (184, 140), (150, 180), (150, 160),
                  (84, 160)], fill=(240, 140, 30, 255))
    return image


def main():
    parser = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--out', default=os.path.join(here, '..', 'resources'))
    out = parser.parse_args().out
    for kind in ('lock', 'normal', 'unlock', 'refused'):
        file_icon(kind).save(os.path.join(out, kind + '.ico'), sizes=[(16, 16), (32, 32),
                                                                       (64, 64)])
    gear_icon().save(os.path.join(out, 'set.ico'), sizes=[(16, 16), (32, 32), (64, 64)])
    app_icon().save(os.path.join(out, 'velquen.icns'))


if __name__ == '__main__':
    main()
