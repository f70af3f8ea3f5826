#!/usr/bin/env python3
"""Draws the toolbar buttons of the web-site target into resources/templateimg.bundle/.

Eight 24 x 24 RGBA PNG files: shrink and expand (hide or show the page list), pre and next
(page turning) with their greyed -dis forms, zoomin and zoomout. Run from the source tree:
    /usr/bin/python3 tools/make_toolbar_images.py
"""
import os
import sys

from PIL import Image, ImageDraw

SIZE = 24
SCALE = 4  # drawn larger, then reduced, for smooth edges
ACTIVE = (38, 96, 178, 255)
DISABLED = (160, 160, 160, 255)
FRAME = (90, 90, 90, 255)


def canvas():
    image = Image.new("RGBA", (SIZE * SCALE, SIZE * SCALE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def scaled(points):
    return [(x * SCALE, y * SCALE) for x, y in points]


def finish(image):
    return image.resize((SIZE, SIZE), Image.LANCZOS)


def triangle(pointing_left, colour):
    image, draw = canvas()
    if pointing_left:
        points = [(16, 5), (16, 19), (6, 12)]
    else:
        points = [(8, 5), (8, 19), (18, 12)]
    draw.polygon(scaled(points), fill=colour)
    return finish(image)


def panel(pointing_left):
    image, draw = canvas()
    draw.rectangle(scaled([(3, 4), (20, 19)]), outline=FRAME, width=2 * SCALE)
    draw.line(scaled([(9, 4), (9, 19)]), fill=FRAME, width=2 * SCALE)
    if pointing_left:
        points = [(17, 8), (17, 16), (12, 12)]
    else:
        points = [(12, 8), (12, 16), (17, 12)]
    draw.polygon(scaled(points), fill=ACTIVE)
    return finish(image)


def magnifier(plus):
    image, draw = canvas()
    draw.ellipse(scaled([(3, 3), (16, 16)]), outline=FRAME, width=2 * SCALE)
    draw.line(scaled([(14, 14), (20, 20)]), fill=FRAME, width=3 * SCALE)
    draw.line(scaled([(6.5, 9.5), (12.5, 9.5)]), fill=ACTIVE, width=2 * SCALE)
    if plus:
        draw.line(scaled([(9.5, 6.5), (9.5, 12.5)]), fill=ACTIVE, width=2 * SCALE)
    return finish(image)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "resources", "templateimg.bundle")
    os.makedirs(out, exist_ok=True)
    images = {
        "shrink.png": panel(True),
        "expand.png": panel(False),
        "pre.png": triangle(True, ACTIVE),
        "pre-dis.png": triangle(True, DISABLED),
        "next.png": triangle(False, ACTIVE),
        "next-dis.png": triangle(False, DISABLED),
        "zoomin.png": magnifier(True),
        "zoomout.png": magnifier(False),
    }
    for name, image in images.items():
        image.save(os.path.join(out, name), optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
